-- The user table: a dBASE III table (USERS.DBF) as the host language writes it, so other tools
-- read it. One record per user:
--
--   NAME       C 30   the user's name (compared without regard to case and trailing blanks)
--   LEVEL      N 3    access level 0-255
--   UPLOADS    N 7    files uploaded
--   UPBYTES    N 12   bytes uploaded
--   DOWNLOADS  N 7    files downloaded
--   DNBYTES    N 12   bytes downloaded
--   LASTUPLOAD D 8    date of the last upload (YYYYMMDD, blank when none)
--
-- Several programs share it as a multi-user program of the host language does: a record is
-- changed under a lock of its byte 1,000,000,000 + record number, and a record is appended
-- under a lock of byte 1,000,000,000 (the header), after the header has been read again.
local dosfile = require("dosfile")

local users = {}

local fields = {
  { name = "NAME", type = "C", length = 30 },
  { name = "LEVEL", type = "N", length = 3 },
  { name = "UPLOADS", type = "N", length = 7 },
  { name = "UPBYTES", type = "N", length = 12 },
  { name = "DOWNLOADS", type = "N", length = 7 },
  { name = "DNBYTES", type = "N", length = 12 },
  { name = "LASTUPLOAD", type = "D", length = 8 },
}
local header_bytes = 32 + 32 * #fields + 1
local record_bytes = 1
for _, field in ipairs(fields) do record_bytes = record_bytes + field.length end

users.lock_base = 1000000000
local end_of_file = "\26"

local function le16(number) return string.pack("<I2", number) end

-- A header for `count` records, dated today.
local function header(count)
  local year, month, day = dosfile.now()
  local parts = { string.char(3, year - 1900, month, day), string.pack("<I4", count),
                  le16(header_bytes), le16(record_bytes), string.rep("\0", 20) }
  for _, field in ipairs(fields) do
    parts[#parts + 1] = field.name .. string.rep("\0", 11 - #field.name) .. field.type ..
      string.rep("\0", 4) .. string.char(field.length, 0) .. string.rep("\0", 14)
  end
  parts[#parts + 1] = "\13"
  return table.concat(parts)
end

-- A record's bytes from a user table entry.
local function encode(user)
  local parts = { user.deleted and "*" or " " }
  for _, field in ipairs(fields) do
    local value = user[field.name:lower()]
    if field.type == "C" then
      local text = (value or ""):sub(1, field.length)
      parts[#parts + 1] = text .. string.rep(" ", field.length - #text)
    elseif field.type == "N" then
      local text = tostring(math.tointeger(value or 0) or 0)
      if #text > field.length then dosfile.refuse(field.name .. " " .. text .. " does not fit") end
      parts[#parts + 1] = string.rep(" ", field.length - #text) .. text
    else
      parts[#parts + 1] = value or string.rep(" ", 8)
    end
  end
  return table.concat(parts)
end

local function decode(bytes, number)
  local user = { number = number, deleted = bytes:sub(1, 1) == "*" }
  local at = 2
  for _, field in ipairs(fields) do
    local text = bytes:sub(at, at + field.length - 1)
    at = at + field.length
    local key = field.name:lower()
    if field.type == "C" then
      user[key] = text:gsub("%s+$", "")
    elseif field.type == "N" then
      user[key] = tonumber(text) or 0
    else
      user[key] = text:match("^%d%d%d%d%d%d%d%d$") and text or nil
    end
  end
  return user
end

local function same_name(a, b)
  return a:gsub("%s+$", ""):upper() == b:gsub("%s+$", ""):upper()
end

local Table = {}
Table.__index = Table

-- Opens the table at `path`, creating it empty when it is missing (under `create_lock`, a
-- function that runs its argument with the lock that keeps two creators apart).
function users.open(path, create_lock)
  local handle = FOPEN(path, dosfile.shared_read_write)
  if handle < 0 then
    create_lock(function()
      if not dosfile.exists(path) then dosfile.create(path, header(0) .. end_of_file) end
    end)
    handle = FOPEN(path, dosfile.shared_read_write)
    if handle < 0 then dosfile.fail("opening the user table " .. path) end
  end
  local self = setmetatable({ path = path, handle = handle }, Table)
  local first = self:read_at(0, 12)
  if #first < 12 or first:byte(1) ~= 3 or string.unpack("<I2", first, 9) ~= header_bytes or
      string.unpack("<I2", first, 11) ~= record_bytes then
    self:close()
    dosfile.refuse(path .. " is not a user table of this manager (dBASE III, " .. record_bytes ..
                   "-byte records)")
  end
  return self
end

function Table:close()
  if self.handle then FCLOSE(self.handle) end
  self.handle = nil
end

-- Up to `count` bytes at `offset`, read in pieces that fit a host string.
function Table:read_at(offset, count)
  FSEEK(self.handle, offset, 0)
  local parts, left = {}, count
  while left > 0 do
    local piece = math.min(left, 32768)
    local buffer = REF(string.rep(" ", piece))
    local read = FREAD(self.handle, buffer, piece)
    if FERROR() ~= 0 then dosfile.fail("reading " .. self.path) end
    parts[#parts + 1] = buffer.value:sub(1, read)
    left = left - piece
    if read < piece then break end
  end
  return table.concat(parts)
end

function Table:write_at(offset, bytes)
  FSEEK(self.handle, offset, 0)
  dosfile.write_handle(self.handle, bytes, self.path)
end

-- The number of records, read from the header now.
function Table:count()
  return string.unpack("<I4", self:read_at(4, 4))
end

-- Every user (deleted ones left out), in record order.
function Table:all()
  local count = self:count()
  local list = {}
  if count == 0 then return list end
  local bytes = self:read_at(header_bytes, count * record_bytes)
  for number = 1, count do
    local record = bytes:sub((number - 1) * record_bytes + 1, number * record_bytes)
    if #record < record_bytes then break end
    local user = decode(record, number)
    if not user.deleted then list[#list + 1] = user end
  end
  return list
end

function Table:find(name)
  name = name:sub(1, fields[1].length)
  for _, user in ipairs(self:all()) do
    if same_name(user.name, name) then return user end
  end
  return nil
end

local function record_offset(number)
  return header_bytes + (number - 1) * record_bytes
end

-- Changes one user under the record's lock: `change(user)` edits the fields of the record as
-- read again under the lock. Adds the user (under the header lock) when the table has none of
-- that name. Returns the user as written.
function Table:update(name, change, defaults)
  name = name:sub(1, fields[1].length)
  local user = self:find(name)
  if not user then
    dosfile.lock(self.handle, users.lock_base, 1, "the header of " .. self.path)
    local ok, result, appended = pcall(function()
      local again = self:find(name)
      if again then return again, false end
      local count = self:count()
      local added = { name = name, level = 0, uploads = 0, upbytes = 0, downloads = 0,
                      dnbytes = 0 }
      for key, value in pairs(defaults or {}) do added[key] = value end
      change(added)
      -- The record and the end mark first, then the count: a reader that sees the new count
      -- finds the record whole.
      self:write_at(record_offset(count + 1), encode(added) .. end_of_file)
      self:write_at(0, header(count + 1):sub(1, 8))
      added.number = count + 1
      return added, true
    end)
    dosfile.unlock(self.handle, users.lock_base, 1)
    if not ok then error(result, 0) end
    if appended then return result end
    user = result
  end
  return self:change_record(user.number, name, change)
end

-- Re-reads record `number` under its lock, applies `change` and writes it back.
function Table:change_record(number, name, change)
  local offset = users.lock_base + number
  dosfile.lock(self.handle, offset, 1, "user record " .. number .. " of " .. self.path)
  local ok, result = pcall(function()
    local user = decode(self:read_at(record_offset(number), record_bytes), number)
    if not same_name(user.name, name) then
      dosfile.refuse("user record " .. number .. " no longer holds " .. name)
    end
    change(user)
    self:write_at(record_offset(number), encode(user))
    self:write_at(1, header(0):sub(2, 4))  -- the date of the last change
    return user
  end)
  dosfile.unlock(self.handle, offset, 1)
  if not ok then error(result, 0) end
  return result
end

users.fields = fields
users.header_bytes = header_bytes
users.record_bytes = record_bytes

return users
