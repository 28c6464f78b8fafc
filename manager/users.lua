-- The user table: a dBASE III table (USERS.DBF) kept through the run time's database functions,
-- as a program of the host language keeps it, so other tools read it. One record per user:
--
--   NAME       C 30   the user's name (compared without regard to case and trailing blanks)
--   LEVEL      N 3    access level 0-255
--   UPLOADS    N 7    files uploaded
--   UPBYTES    N 12   bytes uploaded
--   DOWNLOADS  N 7    files downloaded
--   DNBYTES    N 12   bytes downloaded
--   LASTUPLOAD D 8    date of the last upload (blank when none)
--
-- Several programs share it as a multi-user program of the host language does: the table is
-- open SHARED, a record is changed under RLOCK (the table driver's lock of byte 1,000,000,000
-- + the record number), which reads the record again, and a user is added under FLOCK, after
-- the table has been searched again under it.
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

local function structure()
  local rows = {}
  for _, field in ipairs(fields) do
    rows[#rows + 1] = { field.name, field.type, field.length, 0 }
  end
  return rows
end

-- Runs `work()`; a host error of the run time (a damaged table, a value that does not fit)
-- becomes the manager's refusal.
local function refusing(work, ...)
  local results = table.pack(pcall(work, ...))
  if results[1] then return table.unpack(results, 2, results.n) end
  if dosfile.is_failure(results[2]) then error(results[2], 0) end
  dosfile.refuse(tostring(results[2]))
end

-- Takes a lock with `try` (RLOCK, FLOCK) until it holds or the manager's wait for locks is over.
local function wait_for(try, what)
  local deadline = os.time() + dosfile.lock_wait_seconds
  while not try() do
    if os.time() >= deadline then dosfile.fail(what .. " is locked by another program", 33) end
  end
end

-- The current record as a user table entry.
local function decode(number)
  local user = { number = number, deleted = DELETED() }
  for position, field in ipairs(fields) do
    local value = FIELDGET(position)
    local key = field.name:lower()
    if field.type == "C" then
      user[key] = value:gsub("%s+$", "")
    elseif field.type == "N" then
      user[key] = math.tointeger(value) or value
    else
      local text = DTOS(value)
      user[key] = text:match("^%d%d%d%d%d%d%d%d$") and text or nil
    end
  end
  return user
end

-- Checks every value of `user` before any goes into the record, so a change that cannot be
-- stored leaves the record as it was.
local function check(user)
  for _, field in ipairs(fields) do
    if field.type == "N" then
      local text = tostring(math.tointeger(user[field.name:lower()] or 0) or 0)
      if #text > field.length then dosfile.refuse(field.name .. " " .. text .. " does not fit") end
    end
  end
end

local function encode(user)
  check(user)
  for position, field in ipairs(fields) do
    local value = user[field.name:lower()]
    if field.type == "C" then
      FIELDPUT(position, (value or ""):sub(1, field.length))
    elseif field.type == "N" then
      FIELDPUT(position, math.tointeger(value or 0) or 0)
    else
      FIELDPUT(position, STOD(value or ""))
    end
  end
end

local function same_name(a, b)
  return a:gsub("%s+$", ""):upper() == b:gsub("%s+$", ""):upper()
end

local Table = {}
Table.__index = Table

-- Opens the table at `path` SHARED in a work area of its own, creating it empty when it is
-- missing (under `create_lock`, a function that runs its argument with the lock that keeps two
-- creators apart).
function users.open(path, create_lock)
  if not FILE(path) then
    create_lock(function()
      if not FILE(path) then refusing(DBCREATE, path, structure()) end
    end)
  end
  local before = SELECT()
  local alias = SELECT("USERS") == 0 and "USERS" or "USERS" .. SELECT(0)
  refusing(DBUSEAREA, true, nil, path, alias, true)
  local opened = USED()
  local self = setmetatable({ path = path, alias = alias, area = AREA(alias) }, Table)
  if not opened then
    DBSELECTAREA(before)
    dosfile.fail("opening the user table " .. path .. " (another program keeps it)", 32)
  end
  local same = #DBSTRUCT() == #fields
  for position, row in ipairs(DBSTRUCT()) do
    local field = fields[position]
    same = same and field ~= nil and row[1] == field.name and row[2] == field.type and
           row[3] == field.length and row[4] == 0
  end
  DBSELECTAREA(before)
  if not same then
    self:close()
    dosfile.refuse(path .. " is not a user table of this manager (dBASE III, " ..
                   "fields NAME C 30, LEVEL N 3, UPLOADS N 7, UPBYTES N 12, DOWNLOADS N 7, " ..
                   "DNBYTES N 12, LASTUPLOAD D 8)")
  end
  return self
end

function Table:close()
  if self.alias then self.area(DBCLOSEAREA) end
  self.alias = nil
end

-- Every user (deleted ones left out), in record order.
function Table:all()
  return refusing(self.area, function()
    local list = {}
    DBGOTOP()
    while not EOF() do
      if not DELETED() then list[#list + 1] = decode(RECNO()) end
      DBSKIP()
    end
    return list
  end)
end

function Table:find(name)
  name = name:sub(1, fields[1].length)
  for _, user in ipairs(self:all()) do
    if same_name(user.name, name) then return user end
  end
  return nil
end

-- Changes one user under the record's lock: `change(user)` edits the fields of the record as
-- read again under the lock. Adds the user (under the file's lock) when the table has none of
-- that name. Returns the user as written.
function Table:update(name, change, defaults)
  name = name:sub(1, fields[1].length)
  local user = self:find(name)
  if user then return self:change_record(user.number, name, change) end
  return refusing(self.area, function()
    wait_for(FLOCK, "the header of " .. self.path)
    local ok, result, appended = pcall(function()
      local again = self:find(name)
      if again then return again, false end
      local added = { name = name, level = 0, uploads = 0, upbytes = 0, downloads = 0,
                      dnbytes = 0 }
      for key, value in pairs(defaults or {}) do added[key] = value end
      change(added)
      check(added)
      DBAPPEND()
      if NETERR() then
        dosfile.fail("the header of " .. self.path .. " is locked by another program", 33)
      end
      encode(added)
      DBCOMMIT()
      added.number = RECNO()
      return added, true
    end)
    DBUNLOCK()
    if not ok then error(result, 0) end
    if appended then return result end
    return self:change_record(result.number, name, change)
  end)
end

-- Reads record `number` again under its lock, applies `change` and writes it back.
function Table:change_record(number, name, change)
  return refusing(self.area, function()
    DBGOTO(number)
    wait_for(RLOCK, "user record " .. number .. " of " .. self.path)
    local ok, result = pcall(function()
      local user = decode(number)
      if not same_name(user.name, name) then
        dosfile.refuse("user record " .. number .. " no longer holds " .. name)
      end
      change(user)
      encode(user)
      DBCOMMIT()
      return user
    end)
    DBUNLOCK()
    if not ok then error(result, 0) end
    return result
  end)
end

users.fields = fields

return users
