-- FILES.BBS, the list of an area's files, as BBS software writes it. Lines are kept as their
-- bytes (CP437, each with its own line end); saving changes only the lines of the records
-- edited, added or removed, so everything else stays byte for byte.
--
-- Kinds of line:
--   record        a DOS file name at the start of the line (1-8 name characters, optionally a
--                 dot and 1-3 more, with at least one letter or digit, so "----" and "==" rules
--                 are not records; a name without an extension only in capitals, so a header
--                 "Games for DOS" is not one), then blanks and the description. The sized form
--                 has the file's size and date (MM-DD-YY, MM/DD/YY or MM-DD-YYYY) between the
--                 name and the description. A download counter "[nn]" may open the description.
--   continuation  a line after a record (or its continuations) that starts with a blank, a tab,
--                 "|" or "+" and is not blank: one more line of that record's description.
--   text          anything else (headers, comments, blank lines, a final ^Z): kept where it is.
local filelist = {}

local List = {}
List.__index = List

local name_characters = "[%w!#%$%%&'%(%)%-@%^_`{}~]"

local dos_name_pattern = "^(" .. name_characters .. "+)(%.?)(" .. name_characters .. "*)$"

-- True when `word` is a DOS 8.3 name.
function filelist.is_dos_name(word)
  local base, dot, extension = word:match(dos_name_pattern)
  if not base or #base > 8 then return false end
  if dot == "." and (#extension < 1 or #extension > 3) then return false end
  return word:find("%w") ~= nil
end

-- True when a line's first word names a record: a DOS name that has an extension or no
-- lower-case letter, since lists show names as DOS does, in capitals ("Games for DOS" is a
-- header, "README  Read this first" a record).
function filelist.is_record_name(word)
  return filelist.is_dos_name(word) and (word:find(".", 1, true) ~= nil or not word:find("%l"))
end

local function parse_date(text)
  local month, day, year = text:match("^(%d%d)[-/](%d%d)[-/](%d%d%d?%d?)$")
  if not month or (#year ~= 2 and #year ~= 4) then return nil end
  year = tonumber(year)
  if year < 100 then year = year + (year >= 80 and 1900 or 2000) end
  month, day = tonumber(month), tonumber(day)
  if month < 1 or month > 12 or day < 1 or day > 31 then return nil end
  return { year = year, month = month, day = day }
end

-- The fields of a record's first line (without its line end), set into `record`.
local function parse_record_line(record, line, name)
  record.sized = false
  local rest = line:sub(#name + 1)
  -- The sized form: a size and a date before the description.
  local size, date_text, after = rest:match("^%s+(%d+)%s+(%d%d[-/]%d%d[-/]%d+)()")
  local date = size and parse_date(date_text)
  if date then
    record.sized = true
    record.size = tonumber(size)
    record.date = date
    record.date_text = date_text
    rest = rest:sub(after)
  end
  local counter, counter_after = rest:match("^%s*%[%s*(%d+)%s*%]()")
  if counter then
    record.downloads = tonumber(counter)
    record.counter_width = #counter
    rest = rest:sub(counter_after)
  end
  record.description = { (rest:gsub("^%s+", "")) }
end

local function blank(line)
  return line:match("^[ \t\26]*$") ~= nil
end

-- The prefix of a continuation line (blanks, then "|" or "+", then blanks) and its text.
local function split_continuation(line)
  local prefix, text = line:match("^([ \t]*[|+]?[ \t]*)(.*)$")
  return prefix, text
end

local byte = string.byte
local space, tab, bar, plus, line_feed, carriage_return = 32, 9, 124, 43, 10, 13

-- A record read from a list keeps its lines and parses its fields (sized, size, date,
-- downloads, description, continuation prefix) when one of them is first asked for: joining
-- a big list with its folder needs only the names.
local details = { sized = true, size = true, date = true, date_text = true, downloads = true,
                  counter_width = true, description = true, continuation_prefix = true }
local Record = {}
Record.__index = function(record, key)
  if not details[key] then return nil end
  local lines = rawget(record, "parse_lines")
  if not lines then return nil end
  record.parse_lines = nil
  parse_record_line(record, lines[1], record.name_text)
  for index = 2, #lines do
    local prefix, text = split_continuation(lines[index])
    record.description[#record.description + 1] = text
    if index == 2 then record.continuation_prefix = prefix end
  end
  return rawget(record, key)
end
-- Setting a field first parses the others, so that a later parse cannot overwrite it.
Record.__newindex = function(record, key, value)
  if details[key] and rawget(record, "parse_lines") then local _ = record.sized end
  rawset(record, key, value)
end

-- Parses a list's bytes. Never fails: every line is some kind of line.
function filelist.parse(bytes)
  local self = setmetatable({ items = {}, ending = nil }, List)
  local items = self.items
  local current = nil
  for raw in bytes:gmatch("[^\n]*\n?") do
    local length = #raw
    if length == 0 then break end
    local line, ending = raw, nil
    if byte(raw, length) == line_feed then
      if length > 1 and byte(raw, length - 1) == carriage_return then
        line, ending = raw:sub(1, length - 2), "\r\n"
      else
        line, ending = raw:sub(1, length - 1), "\n"
      end
      self.ending = self.ending or ending
    end
    local first = byte(line, 1)
    local continues = first == space or first == tab or first == bar or first == plus
    local first_word = not continues and line:match("^[^ \t]+")
    if first_word and filelist.is_record_name(first_word) then
      current = setmetatable({ kind = "record", name_text = first_word, name = first_word:upper(),
                               raw = { raw }, ending = ending, parse_lines = { line } }, Record)
      items[#items + 1] = current
    elseif current and continues and not blank(line) then
      current.raw[#current.raw + 1] = raw
      current.parse_lines[#current.parse_lines + 1] = line
    else
      current = nil
      items[#items + 1] = { kind = "text", raw = raw }
    end
  end
  self.ending = self.ending or "\r\n"
  return self
end

-- The records in list order.
function List:records()
  local records = {}
  for _, item in ipairs(self.items) do
    if item.kind == "record" then records[#records + 1] = item end
  end
  return records
end

-- The records by name (the first of each name), made when first needed and dropped by every
-- change of the items.
function List:index()
  if not self.by_name then
    local by_name = {}
    for _, item in ipairs(self.items) do
      if item.kind == "record" and not by_name[item.name] then by_name[item.name] = item end
    end
    self.by_name = by_name
  end
  return self.by_name
end

-- The first record of that name (compared as DOS compares names).
function List:find(name)
  return self:index()[name:upper()]
end

-- True when a record of the list counts downloads (worked out once, then kept up by add).
function List:uses_counters()
  if self.counters == nil then
    self.counters = false
    for _, item in ipairs(self.items) do
      if item.kind == "record" and item.downloads then
        self.counters = true
        break
      end
    end
  end
  return self.counters
end

local function two_digit_year(year)
  return string.format("%02d", year % 100)
end

-- The lines of a record as the manager writes them: the name padded to 12 columns (or to
-- the description's column the record had), the size right-aligned in 8 and the date as
-- MM-DD-YY in the sized form, "[nn] " when it counts downloads, then the description, and
-- its further lines indented to the description's column (or with the prefix its first
-- continuation had).
function filelist.render(record, ending)
  local line = string.format("%-12s ", record.name_text or record.name)
  if record.sized then
    local date = record.date or { year = 1980, month = 1, day = 1 }
    line = line .. string.format("%8d  %02d-%02d-%s  ", record.size or 0, date.month, date.day,
                                 two_digit_year(date.year))
  end
  if record.downloads then
    line = line .. string.format("[%0" .. (record.counter_width or 2) .. "d] ", record.downloads)
  end
  local description = record.description or { "" }
  local lines = { (line .. (description[1] or "")):gsub("%s+$", "") .. ending }
  local prefix = record.continuation_prefix or string.rep(" ", #line)
  for index = 2, #description do
    lines[#lines + 1] = (prefix .. description[index]):gsub("%s+$", "") .. ending
  end
  return lines
end

-- Marks a record changed, so that saving writes it anew (a method, as the list's callers call
-- it, though only the record changes).
function List.touch(_, record)
  record.raw = nil
end

-- Adds a record after the last record (or at the end, before a final ^Z line).
function List:add(record)
  record.kind = "record"
  record.name = record.name:upper()
  record.description = record.description or { "" }
  if record.raw and not record.raw[#record.raw]:match("\n$") then
    record.raw[#record.raw] = record.raw[#record.raw] .. self.ending
  end
  if record.downloads == nil and record.raw == nil and self:uses_counters() then
    record.downloads, record.counter_width = 0, 2
  end
  local at = #self.items + 1
  for index = #self.items, 1, -1 do
    local item = self.items[index]
    if item.kind == "record" then
      at = index + 1
      break
    end
    if index == #self.items and item.raw:match("^\26") then at = index end
  end
  -- A line before the new one that has no line end gets one.
  local before = self.items[at - 1]
  if before and before.kind == "text" and not before.raw:match("\n$") then
    before.raw = before.raw .. self.ending
  elseif before and before.kind == "record" and before.raw and
      not before.raw[#before.raw]:match("\n$") then
    before.raw[#before.raw] = before.raw[#before.raw] .. self.ending
  end
  table.insert(self.items, at, record)
  if record.downloads then self.counters = true end
  if self.by_name and not self.by_name[record.name] then self.by_name[record.name] = record end
  return record
end

-- Removes the record of that name; returns it, or nil when there is none.
function List:remove(name)
  local record = self:find(name)
  for index, item in ipairs(self.items) do
    if item == record then
      table.remove(self.items, index)
      break
    end
  end
  self.by_name = nil
  return record
end

-- Renames a record; its other fields stay.
function List:rename(old, new)
  local record = self:find(old)
  if not record then return nil end
  record.name = new:upper()
  record.name_text = new:upper()
  self.by_name = nil
  self:touch(record)
  return record
end

-- The list's bytes: the kept lines as they were, changed records as `render` makes them.
function List:bytes()
  local parts = {}
  for _, item in ipairs(self.items) do
    if item.kind == "text" then
      parts[#parts + 1] = item.raw
    elseif item.raw then
      for _, raw in ipairs(item.raw) do parts[#parts + 1] = raw end
    else
      for _, line in ipairs(filelist.render(item, item.ending or self.ending)) do
        parts[#parts + 1] = line
      end
    end
  end
  return table.concat(parts)
end

return filelist
