-- The duplicate index: the size, DOS stamp and CRC-32 of every file of every area, kept in
-- FILES.CRC beside the configuration, so that an upload is compared with the whole board
-- without reading the areas' files again. The index is brought up to date from the folders
-- (DOS directory listings, which the host's folder cache makes cheap): a file whose size and
-- stamp are those the index holds keeps its CRC; only new and changed files are read
-- (FILE_CRC); files gone are dropped. It is written back, under its own lock, when it changed.
--
-- FILES.CRC is text, CP437, CR LF: a comment line, then one line a file,
--   AREA|NAME|SIZE|YYYYMMDD|HH:MM:SS|CRC (8 hex digits)
-- in area order and then by name. A line that is not of that shape is dropped (and the file
-- read again), so a damaged index only costs time.
local dosfile = require("dosfile")
local config = require("config")
local locks = require("locks")

local duplicates = {}

duplicates.file_name = "FILES.CRC"
duplicates.lock = locks.duplicate_index

local header = "; area|name|size|date|time|crc-32 of every file of the areas (the manager's)"

function duplicates.path(app)
  return config.beside(app.paths.config, duplicates.file_name)
end

-- The index as read: key "AREA|NAME" -> {area, name, size, date, time, crc}.
local function parse(bytes)
  local entries = {}
  for line in (bytes or ""):gmatch("[^\r\n]+") do
    local area, name, size, date, time, crc =
      line:match("^(%d+)|([^|]+)|(%d+)|(%d%d%d%d%d%d%d%d)|(%d%d:%d%d:%d%d)|(%x%x%x%x%x%x%x%x)$")
    if area then
      entries[area .. "|" .. name] = { area = tonumber(area), name = name, size = tonumber(size),
                                        date = date, time = time, crc = tonumber(crc, 16) }
    end
  end
  return entries
end

local function text_of(entries)
  local sorted = {}
  for _, entry in pairs(entries) do sorted[#sorted + 1] = entry end
  table.sort(sorted, function(a, b)
    if a.area ~= b.area then return a.area < b.area end
    return a.name < b.name
  end)
  local lines = { header }
  for _, entry in ipairs(sorted) do
    lines[#lines + 1] = string.format("%d|%s|%d|%s|%s|%08X", entry.area, entry.name, entry.size,
                                      entry.date, entry.time, entry.crc)
  end
  return table.concat(lines, "\r\n") .. "\r\n"
end

-- The CRC-32 of a file through DOS; raises naming the file when it cannot be read.
function duplicates.crc(path)
  local crc = FILE_CRC(path)
  if not crc then dosfile.refuse("cannot read " .. path .. ": " .. ARC_ERROR()) end
  return math.tointeger(crc) or crc
end

-- Brings the index up to date with every area's folder and returns it: a list of entries.
-- `folder_files(area)` gives an area's files as manager.folder_files does.
function duplicates.refresh(app, folder_files)
  local path = duplicates.path(app)
  return app.locks:with({ duplicates.lock }, function()
    local bytes = dosfile.read(path)
    local kept = parse(bytes)
    local fresh, changed = {}, false
    for _, area in ipairs(app:areas()) do
      local ok, files = pcall(folder_files, area)
      if ok then
        for name, file in pairs(files) do
          local key = area.number .. "|" .. name
          local old = kept[key]
          if old and old.size == file.size and old.date == file.date and old.time == file.time then
            fresh[key] = old
          else
            -- Another node may move or delete the file between the listing and the reading: a
            -- file that cannot be read now is left out until the next refresh.
            local read, crc = pcall(duplicates.crc, dosfile.join(area.folder, name))
            if read then
              fresh[key] = { area = area.number, name = name, size = file.size, date = file.date,
                             time = file.time, crc = crc }
            end
            changed = true
          end
        end
      end
    end
    for key in pairs(kept) do
      if not fresh[key] then changed = true end
    end
    if changed or not bytes then dosfile.replace(path, text_of(fresh)) end
    local list = {}
    for _, entry in pairs(fresh) do list[#list + 1] = entry end
    table.sort(list, function(a, b)
      if a.area ~= b.area then return a.area < b.area end
      return a.name < b.name
    end)
    return list
  end)
end

-- The entries of the index with the same size and CRC as the file at `path` (size `size`),
-- other than `except` ({area, name}, the file itself when it is in an area).
function duplicates.same_bytes(index, path, size, except)
  local crc
  local found = {}
  for _, entry in ipairs(index) do
    if entry.size == size and not (except and entry.area == except.area and
                                   entry.name == except.name) then
      crc = crc or duplicates.crc(path)
      if entry.crc == crc then found[#found + 1] = entry end
    end
  end
  return found
end

return duplicates
