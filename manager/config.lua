-- The configuration: the file areas, one line each, in a text file (CP437, CR LF) that the
-- sysop may also edit by hand. Lines starting with ";" and blank lines are comments, kept as
-- they are. An area line has seven fields separated by "|":
--
--   number|name|folder|format|upload folder|level|description
--   1|Utilities|C:\FILES\UTIL|plain|C:\UPLOAD|10|Disk and file utilities
--
-- number 1 to 65535, unique; name and folder not empty; format `plain` (name, description)
-- or `sized` (name, size, date, description) for the records the manager writes; the upload
-- folder may be empty; level 0 to 255. An eighth field makes the area read-only, a CD-ROM: the
-- folder its list is kept in (the disc holds the files; FILES.BBS is written there instead),
--
--   7|Shareware CD|E:\UTILS|plain||0|From the disc|C:\CDLISTS\7
--
-- and nothing is ever written to its folder. The files the manager keeps beside the configuration
-- (same folder, fixed names) are the user table USERS.DBF, the error log ERRORS.LOG, the upload
-- log UPLOADS.LOG and the lock file of the file lists, AREAS.LCK (docs/manager.md).
local dosfile = require("dosfile")
local filelist = require("filelist")

local config = {}

local Config = {}
Config.__index = Config

local formats = { plain = true, sized = true }

-- The folder part of a DOS path, with its last backslash (C:\BBS\AREAS.CFG gives C:\BBS\,
-- D:AREAS.CFG gives D:, AREAS.CFG gives the empty text).
local function folder_of(path)
  return path:match("^(.*\\)[^\\]*$") or path:match("^(%a:)") or ""
end

-- Splits a line into its fields at "|".
local function fields_of(line)
  local fields = {}
  for field in (line .. "|"):gmatch("([^|]*)|") do fields[#fields + 1] = field end
  return fields
end

-- An area's line as its fields; a fault raises a Failure that starts with `where` (the file
-- and the line, or the area being added or changed).
local function parse_area(line, where)
  local fields = fields_of(line)
  local function damaged(reason)
    dosfile.refuse(where .. ": " .. reason)
  end
  if #fields ~= 7 and #fields ~= 8 then
    damaged("an area needs 7 fields separated by | (8 for a read-only CD-ROM area), this " ..
            "line has " .. #fields)
  end
  local number = tonumber(fields[1]:match("^%s*(%d+)%s*$"))
  if not number or number < 1 or number > 65535 then
    damaged("the area number must be 1 to 65535")
  end
  if fields[2] == "" then damaged("the area has no name") end
  if fields[3] == "" then damaged("the area has no folder") end
  if not formats[fields[4]] then damaged("the list format must be plain or sized") end
  local level = tonumber(fields[6]:match("^%s*(%d+)%s*$"))
  if not level or level > 255 then damaged("the access level must be 0 to 255") end
  local list_folder = fields[8] ~= "" and fields[8] or nil
  if list_folder and fields[5] ~= "" then
    damaged("a read-only CD-ROM area takes no uploads (its upload folder must be empty)")
  end
  return {
    number = number, name = fields[2], folder = fields[3], format = fields[4],
    upload = fields[5] ~= "" and fields[5] or nil, level = level, description = fields[7],
    list_folder = list_folder, read_only = list_folder ~= nil,
  }
end

-- Parses the configuration's bytes; raises a Failure naming the line of the first fault.
function config.parse(bytes, path)
  local self = setmetatable({ path = path, lines = {}, areas = {}, by_number = {} }, Config)
  local number_line = 0
  for line, ending in bytes:gmatch("([^\r\n]*)(\r?\n?)") do
    if line == "" and ending == "" then break end
    number_line = number_line + 1
    self.lines[#self.lines + 1] = line .. ending
    if line ~= "" and not line:match("^%s*;") and not line:match("^%s*$") then
      local area = parse_area(line, string.format("%s line %d", path, number_line))
      area.line_index = #self.lines
      if self.by_number[area.number] then
        dosfile.refuse(string.format("%s line %d: area %d is there twice", path, number_line,
                                     area.number))
      end
      self.areas[#self.areas + 1] = area
      self.by_number[area.number] = area
    end
  end
  return self
end

-- An area's folder as the configuration keeps it: the drive, the path from the root with "."
-- and ".." resolved, "/" as "\", in capitals, no "\" at the end but the root's
-- (c:\files\util\..\games\ gives C:\FILES\GAMES). A path from the root without a drive is on
-- the current drive, as DOS takes it (\FILES on C: gives C:\FILES). Raises a Failure naming the
-- folder when it does not start at the root, climbs above the root or has a part that is no
-- DOS name.
function config.canonical_folder(folder)
  local text = tostring(folder or ""):gsub("/", "\\"):upper()
  if text:sub(1, 1) == "\\" then text = CUR_DRIVE():sub(1, 2):upper() .. text end
  local drive, rest = text:match("^(%a:)(.*)$")
  if not drive or rest:sub(1, 1) ~= "\\" then
    dosfile.refuse("the folder " .. tostring(folder) ..
                   " is not a full DOS path (the path from the root, like C:\\FILES or \\FILES)")
  end
  local parts = {}
  for part in rest:gmatch("[^\\]+") do
    if part == ".." then
      if #parts == 0 then dosfile.refuse("the folder " .. folder .. " climbs above the root") end
      parts[#parts] = nil
    elseif part ~= "." then
      if not filelist.is_dos_name(part) then
        dosfile.refuse("the folder " .. folder .. " is not a DOS path")
      end
      parts[#parts + 1] = part
    end
  end
  return drive .. "\\" .. table.concat(parts, "\\")
end

-- The folder of an area for comparing: its canonical form, or, for a line written by hand
-- that has none, the folder in capitals.
local function folder_key(folder)
  local ok, canonical = pcall(config.canonical_folder, folder)
  return ok and canonical or tostring(folder):upper()
end

-- Refuses `area`'s folder when one of `others` (areas, `area` itself left out by number
-- `except`) has the same folder: two areas on one folder would list each other's files.
local function refuse_shared_folder(area, others, except)
  local key = folder_key(area.folder)
  for _, other in ipairs(others) do
    if other.number ~= except and other ~= area and folder_key(other.folder) == key then
      dosfile.refuse(string.format("the folder %s is area %d's (%s) already", area.folder,
                                   other.number, other.name))
    end
  end
end

function config.folder(path)
  return folder_of(path)
end

-- The path of a file kept beside the configuration.
function config.beside(path, name)
  local folder = folder_of(path)
  if folder == "" then return name end
  return dosfile.join(folder, name)
end

-- Reads the configuration; raises when it is missing ("no configuration ...") or damaged.
function config.load(path)
  dosfile.recover(path)
  local bytes, code = dosfile.read(path)
  if not bytes then
    dosfile.fail("no configuration " .. path .. " (add-area makes one)", code)
  end
  return config.parse(bytes, path)
end

function Config:area(number)
  local area = self.by_number[tonumber(number) or -1]
  if not area then
    dosfile.refuse("there is no area " .. tostring(number) .. " in " .. self.path)
  end
  return area
end

local header = "; number|name|folder|format|upload folder|level|description\r\n"

-- The line of an area as the configuration holds it.
function config.area_line(area)
  for _, field in ipairs({ area.name, area.folder, area.upload or "", area.description or "",
                           area.list_folder or "" }) do
    if field:find("[|\r\n]") then dosfile.refuse("an area's fields cannot hold | or line ends") end
  end
  local line = string.format("%d|%s|%s|%s|%s|%d|%s", area.number, area.name, area.folder,
                             area.format, area.upload or "", area.level or 0,
                             area.description or "")
  if area.list_folder and area.list_folder ~= "" then line = line .. "|" .. area.list_folder end
  return line
end

-- The configuration's bytes with one more area line at the end; the lines before it are kept
-- byte for byte (a last line without an ending gets CR LF first).
function Config:with_area(area)
  if self.by_number[area.number] then
    dosfile.refuse("area " .. area.number .. " exists already")
  end
  local line = config.area_line(area)
  parse_area(line, "the new area")
  refuse_shared_folder(area, self.areas)
  local text = table.concat(self.lines)
  if #self.lines == 0 then text = header end
  if text ~= "" and not text:match("\n$") then text = text .. "\r\n" end
  return text .. line .. "\r\n"
end

-- The configuration's bytes with area `number`'s line replaced by `area`'s (or taken out when
-- `area` is nil); every other line is kept byte for byte, the changed one keeps its line end.
function Config:with_changed_area(number, area)
  local old = self:area(number)
  local lines = table.move(self.lines, 1, #self.lines, 1, {})
  if area then
    if area.number ~= number and self.by_number[area.number] then
      dosfile.refuse("area " .. area.number .. " exists already")
    end
    local line = config.area_line(area)
    parse_area(line, "the changed area " .. number)
    refuse_shared_folder(area, self.areas, number)
    lines[old.line_index] = line .. (lines[old.line_index]:match("\r?\n$") or "")
  else
    table.remove(lines, old.line_index)
  end
  return table.concat(lines)
end

-- The configuration's bytes with `areas` (a list of areas with all seven fields) as its area
-- lines, in that order: the area lines' places are filled in turn, further areas go after the
-- last of them, places left over are taken out. Comment lines stay where they are; an area
-- whose fields are unchanged keeps its line's bytes, and every line keeps its line end.
function Config:with_areas(areas)
  local seen = {}
  for _, area in ipairs(areas) do
    if seen[area.number] then dosfile.refuse("area " .. area.number .. " is there twice") end
    seen[area.number] = true
  end
  for _, area in ipairs(areas) do refuse_shared_folder(area, areas) end
  local places = {}
  for index, area in ipairs(self.areas) do places[index] = area.line_index end
  table.sort(places)
  local lines = table.move(self.lines, 1, #self.lines, 1, {})
  local function text_of(area, index)
    local line = config.area_line(area)
    parse_area(line, index, self.path)
    local old = self.by_number[area.number]
    if old and config.area_line(old) == line then
      return (self.lines[old.line_index]:gsub("\r?\n$", ""))
    end
    return line
  end
  local extra = {}
  for index, area in ipairs(areas) do
    local place = places[index]
    if place then
      lines[place] = text_of(area, place) .. (lines[place]:match("\r?\n$") or "\r\n")
    else
      extra[#extra + 1] = text_of(area, #lines + #extra + 1) .. "\r\n"
    end
  end
  for index = #places, #areas + 1, -1 do table.remove(lines, places[index]) end
  if #lines == 0 and #extra > 0 then lines[1] = header end
  local text = table.concat(lines)
  if #extra > 0 and text ~= "" and not text:match("\n$") then text = text .. "\r\n" end
  return text .. table.concat(extra)
end

return config
