-- FILES.BBS, the list of an area's files, in the styles BBS software and CD-ROM lists wrote.
-- Lines are kept as their bytes (CP437, each with its own line end). A change rewrites only
-- the field it changes (the name, the counter, the size or date column, one description
-- line), in the record's own columns; every other byte stays. docs/app.md describes every
-- style read and the decisions on ambiguous lines.
--
-- Kinds of line:
--   record        a DOS file name at the start of the line (1-8 name characters, optionally a
--                 dot and 1-3 more, with at least one letter or digit, so "----" and "==" rules
--                 are not records), then blanks and the fields: in the sized form a size and a
--                 date in either order (with a time, "Bytes"), a download counter "[nn]", the
--                 description. A name without an extension is a record only where the list's
--                 layout says so (see resolve_bare_names).
--   folder        a name followed by "<DIR>": a subfolder in a CD-ROM list, kept as text.
--   continuation  a line after a record (or its continuations) that starts with a blank, a tab,
--                 "|" or "+" and is not blank: one more line of that record's description. Its
--                 marker (the indent, or a "|" or "+" in the margin) is told from its text by
--                 the list's continuation column (see Layout).
--   text          anything else (headers, comments, blank lines, a final ^Z): kept where it is.
local filelist = {}

local List = {}
List.__index = List

local byte, find, match, sub, rep = string.byte, string.find, string.match, string.sub,
                                    string.rep
local space, tab, bar, plus, line_feed, carriage_return = 32, 9, 124, 43, 10, 13

local name_characters = "[%w!#%$%%&'%(%)%-@%^_`{}~]"

local dos_name_pattern = "^(" .. name_characters .. "+)(%.?)(" .. name_characters .. "*)$"

-- True when `word` is a DOS 8.3 name.
function filelist.is_dos_name(word)
  local base, dot, extension = word:match(dos_name_pattern)
  if not base or #base > 8 then return false end
  if dot == "." and (#extension < 1 or #extension > 3) then return false end
  return word:find("%w") ~= nil
end

-- True when a line's first word names a record on its own, whatever the list around it: a
-- DOS name with an extension, or one without in capitals. (A name without an extension is
-- further checked against the list's layout when the list is read.)
function filelist.is_record_name(word)
  return filelist.is_dos_name(word) and (word:find(".", 1, true) ~= nil or not word:find("%l"))
end

local function trim_end(text)
  return (text:gsub("[ \t]+$", ""))
end

-- The display column (from 0) of byte `index` of `line`, tabs going to multiples of 8.
local function column_of(line, index)
  local prefix = sub(line, 1, index - 1)
  if not find(prefix, "\t", 1, true) then return #prefix end
  local column = 0
  for position = 1, #prefix do
    column = byte(prefix, position) == tab and column - column % 8 + 8 or column + 1
  end
  return column
end

-- The byte after which the blanks of `line` reach display column `wanted` (a tab that
-- crosses it is taken whole).
local function cut_at_column(line, wanted)
  local column = 0
  for position = 1, #line do
    if column >= wanted then return position - 1 end
    column = byte(line, position) == tab and column - column % 8 + 8 or column + 1
  end
  return #line
end

---------------------------------------------------------------------------------------------
-- Fields of a record's first line.

-- A date in the forms lists use: MM-DD-YY, MM/DD/YY, MM-DD-YYYY, MM/DD/YYYY, MM-DD-YYY (a
-- CD-ROM tool's year counted from 1900, 102 for 2002), DD.MM.YY, DD.MM.YYYY, YYYY-MM-DD.
-- Returns {year, month, day} and the form, or nil.
local function parse_date(text)
  local first, separator, second, year = match(text, "^(%d%d?)([-/])(%d%d?)[-/](%d%d%d?%d?)$")
  local month, day, order
  if first and sub(text, #first + #second + 2, #first + #second + 2) == separator then
    month, day, order = first, second, "mdy"
  else
    day, month, year = match(text, "^(%d%d?)%.(%d%d?)%.(%d%d%d?%d?)$")
    separator, order = ".", "dmy"
    if not day then
      year, separator, month, day = match(text, "^(%d%d%d%d)([-/.])(%d%d)[-/.](%d%d)$")
      order = "ymd"
      if not year or sub(text, 8, 8) ~= separator then return nil end
    end
  end
  local digits = #year
  local number = tonumber(year)
  if digits == 2 then
    number = number + (number >= 80 and 1900 or 2000)
  elseif digits == 3 then
    if number < 100 or number > 199 then return nil end
    number = number + 1900
  end
  local month_number, day_number = tonumber(month), tonumber(day)
  if month_number < 1 or month_number > 12 or day_number < 1 or day_number > 31 then return nil end
  local form = { order = order, separator = separator, year_digits = digits,
                 padded = #month == 2 and #day == 2 }
  return { year = number, month = month_number, day = day_number }, form
end

local function format_date(date, form)
  date = date or { year = 1980, month = 1, day = 1 }
  local year
  if form.year_digits == 2 then
    year = string.format("%02d", date.year % 100)
  elseif form.year_digits == 3 then
    year = tostring(date.year - 1900)
  else
    year = string.format("%04d", date.year)
  end
  local number = form.padded and "%02d" or "%d"
  local month, day = string.format(number, date.month), string.format(number, date.day)
  local s = form.separator
  if form.order == "ymd" then return year .. s .. month .. s .. day end
  if form.order == "dmy" then return day .. s .. month .. s .. year end
  return month .. s .. day .. s .. year
end

-- A time, HH:MM or HH:MM:SS, with "a", "p", "am" or "pm" attached; returns "HH:MM:SS" (24
-- hours) and its form, or nil.
local function parse_time(text)
  local hours, minutes, seconds, half = match(text, "^(%d%d?):(%d%d):?(%d?%d?)(%a?%a?)$")
  if not hours or (seconds ~= "" and #seconds ~= 2) then return nil end
  local lower = half:lower()
  if lower ~= "" and lower ~= "a" and lower ~= "p" and lower ~= "am" and lower ~= "pm" then
    return nil
  end
  local hour = tonumber(hours)
  if tonumber(minutes) > 59 or hour > 23 or (lower ~= "" and (hour < 1 or hour > 12)) then
    return nil
  end
  if lower:sub(1, 1) == "p" and hour < 12 then hour = hour + 12 end
  if lower:sub(1, 1) == "a" and hour == 12 then hour = 0 end
  local form = { padded = #hours == 2, seconds = seconds ~= "", half = half }
  return string.format("%02d:%s:%s", hour, minutes, seconds ~= "" and seconds or "00"), form
end

local function half_of_day(hour, model)
  local text = hour >= 12 and "pm" or "am"
  if #model == 1 then text = sub(text, 1, 1) end
  if match(model, "^%u") then text = text:upper() end
  return text
end

local function format_time(time, form, separate_half)
  local hour, minute, second = match(time or "00:00:00", "^(%d+):(%d+):(%d+)$")
  hour = tonumber(hour)
  local shown = hour
  local half = form.half ~= "" and form.half or separate_half
  if half then
    shown = hour % 12
    if shown == 0 then shown = 12 end
  end
  local text = string.format(form.padded and "%02d:%s" or "%d:%s", shown, minute)
  if form.seconds then text = text .. ":" .. second end
  if form.half ~= "" then text = text .. half_of_day(hour, form.half) end
  return text
end

local function parse_size(text)
  if #text > 15 then return nil end
  if match(text, "^%d+$") then return tonumber(text), false end
  if match(text, "^%d%d?%d?,%d%d%d") and text:gsub("^%d%d?%d?", ""):gsub(",%d%d%d", "") == "" then
    return tonumber((text:gsub(",", ""))), true
  end
  return nil
end

local function format_size(size, commas)
  local text = string.format("%d", size or 0)
  if commas then
    local grouped = text:reverse():gsub("(%d%d%d)", "%1,"):reverse()
    text = grouped:gsub("^,", "")
  end
  return text
end

local function is_unit(text)
  return text == "Bytes" or text == "bytes" or text == "BYTES" or text == "Byte" or
         text == "bytes." or text == "Bytes."
end

-- The first `count` blank-separated tokens of `line` from byte `position`: {start, stop, text}.
local function tokens_of(line, position, count)
  local tokens = {}
  while #tokens < count do
    local start, stop = find(line, "[^ \t]+", position)
    if not start then break end
    tokens[#tokens + 1] = { start = start, stop = stop, text = sub(line, start, stop) }
    position = stop + 1
  end
  return tokens
end

-- The sized columns at the start of `tokens`: a list of fields {kind, start, stop, ...} and
-- the values, or nil when the tokens are no sized columns. Forms read: SIZE [Bytes] DATE
-- [TIME [AM|PM]]; DATE [TIME [AM|PM]] SIZE, where the size needs "Bytes" or a time before it
-- (without either, "12-15-93  3 levels" is a date and a description); DATE [TIME] alone when
-- two blanks or the end follow it (a description may begin with a date after one blank).
local function sized_fields(line, tokens)
  local fields, values = {}, {}
  local at = 1
  local function take(kind, extra)
    local token = tokens[at]
    local field = { kind = kind, start = token.start, stop = token.stop }
    for key, value in pairs(extra or {}) do field[key] = value end
    fields[#fields + 1] = field
    at = at + 1
    return field
  end
  local function take_size()
    local token = tokens[at]
    local size, commas = parse_size(token and token.text or "")
    if not size then return false end
    values.size = size
    take("size", { commas = commas })
    if tokens[at] and is_unit(tokens[at].text) then take("unit", { text = tokens[at].text }) end
    return true
  end
  local function take_date()
    local token = tokens[at]
    local date, form = parse_date(token and token.text or "")
    if not date then return false end
    values.date, values.date_text = date, token.text
    take("date", { form = form })
    return true
  end
  local function take_time()
    local token = tokens[at]
    local time, form = parse_time(token and token.text or "")
    if not time then return false end
    take("time", { form = form })
    local half = tokens[at] and tokens[at].text
    if form.half == "" and half and (half:lower() == "am" or half:lower() == "pm") then
      local hour = tonumber(sub(time, 1, 2))
      if hour >= 1 and hour <= 12 then
        if half:lower() == "pm" and hour < 12 then hour = hour + 12 end
        if half:lower() == "am" and hour == 12 then hour = 0 end
        time = string.format("%02d", hour) .. sub(time, 3)
        take("half", { text = half })
        fields[#fields - 1].separate_half = half
      end
    end
    values.time = time
    return true
  end
  if take_size() then
    if not take_date() then return nil end
    take_time()
    return fields, values
  end
  if not take_date() then return nil end
  local timed = take_time()
  local date_end = at
  if take_size() then
    local unit = fields[#fields].kind == "unit"
    if unit or timed then return fields, values end
    -- Not a size after all: back to the date (and time) alone.
    for index = #fields, date_end, -1 do fields[index] = nil end
    values.size = nil
    at = date_end
  end
  local last = fields[#fields]
  local after = sub(line, last.stop + 1, last.stop + 2)
  if after == "" or after == "  " or after:sub(1, 1) == "\t" or #line == last.stop + 1 then
    return fields, values
  end
  return nil
end

-- The fields of a record's first line (without its line end): the shape (where each field
-- is) and the values.
local function parse_first_line(line)
  local name_end = (find(line, "[ \t]") or #line + 1) - 1
  local shape = { name_end = name_end, fields = {} }
  local values = { sized = false }
  shape.gap_end = find(line, "[^ \t]", name_end + 1) or #line + 1
  local position = name_end + 1
  local tokens = tokens_of(line, position, 6)
  local fields, sized_values = sized_fields(line, tokens)
  if fields then
    shape.fields = fields
    for key, value in pairs(sized_values) do values[key] = value end
    values.sized = true
    position = fields[#fields].stop + 1
  end
  local start, digits_start, digits, digits_stop, stop =
      match(line, "^[ \t]*()%[[ \t]*()(%d+)()[ \t]*%]()", position)
  if start then
    shape.fields[#shape.fields + 1] = { kind = "counter", start = start, stop = stop - 1,
                                        digits_start = digits_start, digits_stop = digits_stop - 1 }
    values.downloads = tonumber(digits)
    values.counter_width = #digits
    position = stop
  end
  shape.desc_start = find(line, "[^ \t]", position) or #line + 1
  values.first_text = trim_end(sub(line, shape.desc_start))
  return shape, values
end

local function line_and_ending(raw)
  local length = #raw
  if byte(raw, length) == line_feed then
    if length > 1 and byte(raw, length - 1) == carriage_return then
      return sub(raw, 1, length - 2), "\r\n"
    end
    return sub(raw, 1, length - 1), "\n"
  end
  return raw, nil
end

-- An item read from a list keeps where its lines are in the list's bytes (source, first_at,
-- last_at: the bytes of its lines with their ends) and makes them its `raw` lines, each with
-- its end, when they are first asked for; an untouched list is written back from its bytes.
local function lines_of(item)
  local raw = rawget(item, "raw")
  if raw then return raw end
  local source, at, last = rawget(item, "source"), rawget(item, "first_at"), rawget(item, "last_at")
  raw = {}
  while at <= last do
    local stop = find(source, "\n", at, true)
    if not stop or stop > last then stop = last end
    raw[#raw + 1] = sub(source, at, stop)
    at = stop + 1
  end
  rawset(item, "raw", raw)
  rawset(item, "source", nil)  -- first_at and last_at stay: where its lines were
  return raw
end

local function has_lines(item)
  return rawget(item, "raw") ~= nil or rawget(item, "source") ~= nil
end

-- The first line of an item, without its end.
local function first_line_of(item)
  local raw = rawget(item, "raw")
  if raw then return (line_and_ending(raw[1])) end
  local source, at, last = rawget(item, "source"), rawget(item, "first_at"), rawget(item, "last_at")
  local stop = find(source, "\n", at, true)
  if not stop or stop > last then return sub(source, at, last) end
  if stop > at and byte(source, stop - 1) == carriage_return then
    return sub(source, at, stop - 2)
  end
  return sub(source, at, stop - 1)
end

-- True when an item has more than one line.
local function several_lines(item)
  local raw = rawget(item, "raw")
  if raw then return #raw > 1 end
  local stop = find(rawget(item, "source"), "\n", rawget(item, "first_at"), true)
  return stop ~= nil and stop < rawget(item, "last_at")
end

local Lines = { __index = function(item, key)
  if key == "raw" then return lines_of(item) end
  return nil
end }

---------------------------------------------------------------------------------------------
-- The list's layout: how its continuation lines mark themselves, the column their text
-- starts at, and the form and columns of most of its records (for new records).

-- The continuation column (decision): where continuation text starts in the list's own style.
-- When most continuation lines have "|" or "+" in the margin, the column just after that mark
-- and one blank; otherwise the indent most continuation lines have. Lines drawn as boxes
-- ("+---+", "| text |": the same mark first and last) do not count. A "|" or "+" before the
-- column is a marker; at or after it, text. Ties go to the smaller column.
local function new_layout(list)
  return { list = list, marker_votes = 0, indent_votes = 0, marker_columns = {},
           indent_columns = {}, marker_prefixes = {} }
end

local function most_common(counts)
  local best, best_count = nil, 0
  for key, count in pairs(counts) do
    if count > best_count or (count == best_count and best and key < best) then
      best, best_count = key, count
    end
  end
  return best
end

-- True when a continuation line is drawn as a box edge: the same mark ("|" or "+") first and
-- last, with more after the first (`first` the mark's byte, `stop` the line's last byte).
local function boxed(line, first, mark, stop)
  stop = stop or #line
  while stop > first do
    local last = byte(line, stop)
    if last ~= space and last ~= tab then return last == mark end
    stop = stop - 1
  end
  return false
end

-- Counts one continuation line for the layout: the line at bytes `at` to `stop` of `bytes`,
-- its first byte that is no blank at `first`.
local function vote_at(layout, bytes, at, first, stop)
  local column = first - at
  if find(bytes, "[^ ]", at) ~= first then
    column = column_of(sub(bytes, at, first), first - at + 1)
  end
  local mark = byte(bytes, first)
  if mark == bar or mark == plus then
    if column == 0 or not boxed(bytes, first, mark, stop) then
      layout.marker_votes = layout.marker_votes + 1
      local marker_stop = byte(bytes, first + 1) == space and first + 1 or first
      local text_column = column + marker_stop - first + 1
      layout.marker_columns[text_column] = (layout.marker_columns[text_column] or 0) + 1
      local prefix = sub(bytes, at, marker_stop)
      layout.marker_prefixes[prefix] = (layout.marker_prefixes[prefix] or 0) + 1
    end
  else
    layout.indent_votes = layout.indent_votes + 1
    layout.indent_columns[column] = (layout.indent_columns[column] or 0) + 1
  end
end

-- Counts the continuation lines of a record for the layout, where they are in the list's
-- bytes or in its lines.
local function vote_record(layout, record)
  local raw = rawget(record, "raw")
  if raw then
    for index = 2, #raw do
      local line = line_and_ending(raw[index])
      vote_at(layout, line, 1, find(line, "[^ \t]"), #line)
    end
    return
  end
  local source, last = rawget(record, "source"), rawget(record, "last_at")
  local at = find(source, "\n", rawget(record, "first_at"), true)
  while at and at < last do
    at = at + 1
    local stop = find(source, "\n", at, true) or last
    local line_stop = stop
    if byte(source, stop) == line_feed then
      line_stop = stop - 1
      if byte(source, line_stop) == carriage_return then line_stop = line_stop - 1 end
    end
    vote_at(layout, source, at, find(source, "[^ \t]", at), line_stop)
    at = stop
  end
end

-- The column continuation text starts at (nil when the list has no continuation lines that
-- count) and the marker new continuation lines get (nil: the record's description column).
local function continuation_style(layout)
  if layout.text_column == nil and not layout.decided then
    layout.decided = true
    -- The votes of the continuation lines of at most 2,000 records spread over the list.
    local records = layout.list and layout.list:records() or {}
    local step = math.max(1, #records // 2000)
    for index = 1, #records, step do
      local record = records[index]
      if record.layout == layout and several_lines(record) then vote_record(layout, record) end
    end
    layout.marked = layout.marker_votes > layout.indent_votes
    if layout.marked then
      layout.text_column = most_common(layout.marker_columns)
      layout.new_marker = most_common(layout.marker_prefixes)
    else
      layout.text_column = most_common(layout.indent_columns)
      if layout.text_column then layout.new_marker = rep(" ", layout.text_column) end
    end
  end
  return layout.text_column, layout.new_marker
end

-- The markers and texts of a record's continuation lines (without their ends). A "|" or "+"
-- before the list's continuation column is a marker (with one blank after it), except a box
-- edge in a list whose continuation lines are not marked, which keeps its mark as text. The
-- other lines have their text from the record's own leftmost indent on, so a description
-- indented as a block (a sized record's lines in a list of mostly plain ones) reads as
-- written, and a line centred deeper than the rest keeps the blanks that centre it.
local function split_continuations(lines, layout)
  local text_column = continuation_style(layout)
  local markers, texts, indented = {}, {}, {}
  local leftmost
  for index, line in ipairs(lines) do
    local first = find(line, "[^ \t]")
    local column = column_of(line, first)
    local mark = byte(line, first)
    if (mark == bar or mark == plus) and column < (text_column or 1) and
        (column == 0 or layout.marked or not boxed(line, first, mark)) then
      local stop = byte(line, first + 1) == space and first + 1 or first
      markers[index], texts[index] = sub(line, 1, stop), sub(line, stop + 1)
    else
      indented[index] = column
      if not leftmost or column < leftmost then leftmost = column end
    end
  end
  for index, column in pairs(indented) do
    local line = lines[index]
    local cut = column == leftmost and find(line, "[^ \t]") - 1 or cut_at_column(line, leftmost)
    markers[index], texts[index] = sub(line, 1, cut), sub(line, cut + 1)
  end
  return markers, texts
end

---------------------------------------------------------------------------------------------
-- Records.

-- A record read from a list keeps its lines (raw, with their ends) and parses its fields when
-- one is first asked for: joining a big list with its folder needs only the names.
local details = { sized = true, size = true, date = true, date_text = true, time = true,
                  downloads = true, counter_width = true, description = true, shape = true,
                  markers = true, original = true }

local function snapshot(record)
  local description = {}
  for index, line in ipairs(rawget(record, "description") or {}) do description[index] = line end
  local date = rawget(record, "date")
  return {
    name_text = rawget(record, "name_text"), sized = rawget(record, "sized"),
    size = rawget(record, "size"), downloads = rawget(record, "downloads"),
    date = date and { year = date.year, month = date.month, day = date.day },
    description = description,
  }
end

-- Parses the record's lines into its fields.
local function parse_record(record)
  local raw = lines_of(record)
  local first = line_and_ending(raw[1])
  local shape, values = parse_first_line(first)
  rawset(record, "shape", shape)
  for _, key in ipairs({ "sized", "size", "date", "date_text", "time", "downloads",
                         "counter_width" }) do
    rawset(record, key, values[key])
  end
  local lines = {}
  for index = 2, #raw do lines[index - 1] = (line_and_ending(raw[index])) end
  local found_markers, texts = split_continuations(lines, record.layout)
  local description, markers = { values.first_text }, {}
  for index = 1, #lines do
    markers[index + 1] = found_markers[index]
    description[index + 1] = trim_end(texts[index])
  end
  rawset(record, "description", description)
  rawset(record, "markers", markers)
  rawset(record, "original", snapshot(record))
end


local Record = {}
Record.__index = function(record, key)
  if key == "raw" then return lines_of(record) end
  if not details[key] or rawget(record, "shape") or not has_lines(record) then return nil end
  parse_record(record)
  return rawget(record, key)
end
-- Setting a field first parses the others, so that a later parse cannot overwrite it.
Record.__newindex = function(record, key, value)
  if details[key] and has_lines(record) and not rawget(record, "shape") then
    parse_record(record)
  end
  rawset(record, key, value)
end

---------------------------------------------------------------------------------------------
-- Reading a list.

-- Names without an extension (decision): "README  Read this" is a record, "UTILITIES" or
-- "NEW FILES" alone a header. Such a name is a record when sized columns follow it, or when
-- its case is the case most of the list's records with an extension use and its description
-- starts where theirs do (the column most of them use, or one blank after the name in a list
-- whose records put one blank there, as 4DOS descriptions do). A list with no records with an
-- extension takes every name in capitals, as the list's only evidence.
local function resolve_bare_names(self, candidates)
  local columns, single, lower, upper, dotted = {}, 0, 0, 0, 0
  for _, item in ipairs(self.items) do
    if item.kind == "record" and not item.bare then
      dotted = dotted + 1
      local gap_end = find(first_line_of(item), "[^ \t]", #item.name_text + 1)
      if gap_end then
        columns[gap_end] = (columns[gap_end] or 0) + 1
        if gap_end == #item.name_text + 2 then single = single + 1 end
      end
      if find(item.name_text, "%l") then lower = lower + 1 else upper = upper + 1 end
    end
  end
  local column = most_common(columns)
  local single_style = single * 2 > dotted
  for _, item in ipairs(candidates) do
    local line = first_line_of(item)
    local word = item.name_text
    local gap_end = find(line, "[^ \t]", #word + 1)
    local shape = parse_first_line(line)
    local is_lower = find(word, "%l") ~= nil
    local mixed = is_lower and find(word, "%u") ~= nil
    local keep
    if #shape.fields > 0 and shape.fields[1].kind ~= "counter" then
      keep = true
    elseif dotted == 0 or mixed then
      keep = not is_lower
    else
      keep = gap_end ~= nil and (is_lower and lower > upper or not is_lower and upper >= lower) and
             (gap_end == column or single_style and gap_end == #word + 2)
    end
    item.bare = nil
    if not keep then item.demoted = true end
  end
  -- Demoted candidates become text lines, their continuations with them.
  local items = {}
  for _, item in ipairs(self.items) do
    if item.demoted then
      for _, raw in ipairs(lines_of(item)) do
        items[#items + 1] = { kind = "text", raw = { raw } }
      end
    else
      items[#items + 1] = item
    end
  end
  self.items = items
end

local name_start = "^(" .. name_characters .. "+)(%.?)(" .. name_characters .. "*)()"

-- The DOS name a line of `bytes` starts with at `at` (the line's last byte at `stop`), nil when
-- its first word is none: is_dos_name on the bytes where they are.
local function name_at(bytes, at, stop)
  local base, dot, extension, after = match(bytes, name_start, at)
  if not base or #base > 8 or after > stop + 1 then return nil end
  if dot == "." and (#extension < 1 or #extension > 3) then return nil end
  if after <= stop then
    local next_byte = byte(bytes, after)
    if next_byte ~= space and next_byte ~= tab then return nil end
  end
  local word = sub(bytes, at, after - 1)
  if not find(word, "%w") then return nil end
  return word
end

-- Parses a list's bytes. Never fails: every line is some kind of line. Lines are not copied:
-- each item keeps where its lines are (lines_of); the layout is worked out when a description
-- is first asked for.
function filelist.parse(bytes)
  local self = setmetatable({ items = {}, ending = nil, original = bytes, touched = {} }, List)
  local layout = new_layout(self)
  self.layout = layout
  local items, count = self.items, 0
  local current, candidates = nil, {}
  local at, length = 1, #bytes
  local first_stop = find(bytes, "\n", 1, true)
  if first_stop then
    self.ending = first_stop > 1 and byte(bytes, first_stop - 1) == carriage_return and "\r\n" or
                  "\n"
  end
  while at <= length do
    local stop = find(bytes, "\n", at, true) or length
    -- The line without its end runs to line_stop.
    local line_stop = stop
    if byte(bytes, stop) == line_feed then
      line_stop = stop - 1
      if line_stop >= at and byte(bytes, line_stop) == carriage_return then
        line_stop = line_stop - 1
      end
    end
    local first = byte(bytes, at)
    local continues = first == space or first == tab or first == bar or first == plus
    local word = not continues and line_stop >= at and name_at(bytes, at, line_stop)
    if word then
      if find(bytes, "^[ \t]+<DIR>", at + #word) then
        current = setmetatable({ kind = "folder", name = word:upper(), source = bytes,
                                 first_at = at, last_at = stop }, Lines)
      else
        current = setmetatable({ kind = "record", name_text = word, name = word:upper(),
                                 source = bytes, first_at = at, last_at = stop, layout = layout },
                                 Record)
        if not find(word, ".", 1, true) then
          rawset(current, "bare", true)
          candidates[#candidates + 1] = current
        end
      end
      count = count + 1
      items[count] = current
    else
      local nonblank = continues and current and find(bytes, "[^ \t\26]", at)
      if nonblank and nonblank <= line_stop then
        rawset(current, "last_at", stop)
      else
        current = nil
        count = count + 1
        items[count] = setmetatable({ kind = "text", source = bytes, first_at = at,
                                      last_at = stop }, Lines)
      end
    end
    at = stop + 1
  end
  self.ending = self.ending or "\r\n"
  if #candidates > 0 then resolve_bare_names(self, candidates) end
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

-- The records by name: name -> the records of that name in list order, made when first needed
-- and dropped by every change of the items.
function List:index()
  if not self.by_name then
    local by_name = {}
    for _, item in ipairs(self.items) do
      if item.kind == "record" then
        local records = by_name[item.name]
        if records then records[#records + 1] = item else by_name[item.name] = { item } end
      end
    end
    self.by_name = by_name
  end
  return self.by_name
end

-- The first record of that name (compared as DOS compares names).
function List:find(name)
  local records = self:index()[name:upper()]
  return records and records[1]
end

-- Every record of that name, in list order (an empty table when there is none).
function List:find_all(name)
  return self:index()[name:upper()] or {}
end

-- True when a record of the list counts downloads (worked out once, then kept up by add).
-- Whether a record counts downloads. A record not parsed yet whose first line has no "[" has
-- none and is left unparsed, so that a list of 50,000 records without counters is not parsed
-- whole to find that out.
local function counts_downloads(item)
  if not rawget(item, "shape") and has_lines(item) then
    local source, at = rawget(item, "source"), rawget(item, "first_at")
    if source and at then
      -- A "[" on the first line only: the search stops at the line's end.
      local _, bracket = find(source, "^[^\n]-%[", at)
      if not bracket or bracket > rawget(item, "last_at") then return false end
    elseif not find(first_line_of(item), "[", 1, true) then
      return false
    end
  end
  return item.downloads ~= nil
end

function List:uses_counters()
  if self.counters == nil then
    self.counters = false
    for _, item in ipairs(self.items) do
      if item.kind == "record" and counts_downloads(item) then
        self.counters = true
        break
      end
    end
  end
  return self.counters
end

---------------------------------------------------------------------------------------------
-- Writing records in the list's own columns.

-- The first lines the manager writes when a list has no record to follow: the name padded to
-- 12 columns and a blank; in the sized form the size right-aligned in 8 columns, two blanks,
-- the date MM-DD-YY and two blanks.
local default_models = {
  plain = "FILENAME.EXT Description",
  sized = "FILENAME.EXT        0  01-01-80  Description",
}

-- The form and columns most of the list's records use (read from at most 2,000 records spread
-- over the list): {form "sized"|"plain", line, shape} of the first record of the most common
-- layout of the most common form; nil for a list without records.
function List:model()
  if self.model_line == nil then
    self.model_line = false
    local records = self:records()
    local step = math.max(1, #records // 2000)
    local forms, layouts, first_of = { sized = 0, plain = 0 }, {}, {}
    for index = 1, #records, step do
      local line = first_line_of(records[index])
      local shape, values = parse_first_line(line)
      local form = values.sized and "sized" or "plain"
      forms[form] = forms[form] + 1
      local key = { form, shape.gap_end == shape.name_end + 2 and "single" or shape.gap_end }
      for _, field in ipairs(shape.fields) do
        if field.kind ~= "counter" then key[#key + 1] = field.kind .. field.stop end
      end
      if #shape.fields == 0 or shape.fields[#shape.fields].kind ~= "counter" then
        key[#key + 1] = shape.desc_start
      end
      key = table.concat(key, " ")
      layouts[key] = (layouts[key] or 0) + 1
      first_of[key] = first_of[key] or { form = form, line = line, shape = shape }
    end
    if #records > 0 then
      local form = forms.sized > forms.plain and "sized" or "plain"
      local best, best_count = nil, 0
      for key, count in pairs(layouts) do
        if first_of[key].form == form and (count > best_count or count == best_count and
                                           key < best) then
          best, best_count = key, count
        end
      end
      self.model_line = first_of[best]
    end
  end
  return self.model_line or nil
end

-- The form new records of this list get: the form of most of its records, or `default` (the
-- area's configured form) for a list without records.
function List:form(default)
  local model = self:model()
  return model and model.form or default or "plain"
end

local function model_for(list, form)
  local model = list:model()
  if model and model.form == form then return model end
  local line = default_models[form]
  local shape = parse_first_line(line)
  return { form = form, line = line, shape = shape, default = true }
end

-- The text of one field of a model line for `record`.
local function field_text(field, record)
  local kind = field.kind
  if kind == "size" then return format_size(record.size, field.commas) end
  if kind == "unit" or kind == "half" then
    if kind == "half" then
      local hour = tonumber(match(record.time or "00", "^(%d+)"))
      return half_of_day(hour, field.text)
    end
    return field.text
  end
  if kind == "date" then return format_date(record.date, field.form) end
  if kind == "time" then return format_time(record.time, field.form, field.separate_half) end
  return nil
end

-- A record's first line in the columns of `model`: each field where the model has it (sizes
-- right-aligned to the model's size column), at least one blank between fields, or the
-- model's own gaps when its records put one blank after the name (4DOS descriptions). A
-- counter the model has no column for goes where the model's description starts.
local function render_first_line(model, record)
  local shape, line = model.shape, record.name_text or record.name
  local relative = shape.gap_end == shape.name_end + 2 and not model.default
  local last_stop = shape.name_end
  local function place(start, stop, text, right)
    local gap = start - last_stop - 1
    local target = right and (stop - #text + 1) or start
    local blanks = relative and gap or math.max(target - #line - 1, gap > 0 and 1 or 0)
    line = line .. rep(" ", blanks) .. text
    last_stop = stop
  end
  local counter_done = false
  for _, field in ipairs(shape.fields) do
    if field.kind == "counter" then
      if record.downloads then
        local inner = sub(model.line, field.start, field.stop)
        local width = record.counter_width or (field.digits_stop - field.digits_start + 1)
        local digits = string.format("%0" .. width .. "d", record.downloads)
        place(field.start, field.stop, sub(inner, 1, field.digits_start - field.start) .. digits ..
              sub(inner, field.digits_stop - field.start + 2), false)
      else
        last_stop = field.stop
      end
      counter_done = true
    elseif record.sized then
      place(field.start, field.stop, field_text(field, record), field.kind == "size")
    end
  end
  local desc_start = shape.desc_start
  if not counter_done and record.downloads then
    local counter = string.format("[%0" .. (record.counter_width or 2) .. "d]", record.downloads)
    place(desc_start, desc_start + #counter - 1, counter, false)
    desc_start = desc_start + #counter + 1
  end
  local text = (record.description or {})[1] or ""
  if text ~= "" then
    local gap = desc_start - last_stop - 1
    local blanks = relative and math.max(gap, 1) or math.max(desc_start - #line - 1, 1)
    line = line .. rep(" ", blanks) .. text
  end
  return trim_end(line)
end

-- The marker a new continuation line of `record` gets: the list's own, else the record's
-- description column in blanks.
local function new_marker(record, layout)
  local _, marker = continuation_style(layout)
  if marker then return marker end
  local shape = rawget(record, "shape")
  return rep(" ", shape and shape.desc_start - 1 or 13)
end

-- Replaces bytes `start` to `stop` of the first line, as a field change does.
local function splice(line, start, stop, text)
  return sub(line, 1, start - 1) .. text .. sub(line, stop + 1)
end

-- A number written into its column: right-aligned to where the old one ended, taking blanks
-- before it (keeping one) when it is longer.
local function splice_right(line, start, stop, text, floor)
  local room_start = floor + 2
  if stop - #text + 1 >= room_start then
    return splice(line, room_start, stop, rep(" ", stop - #text + 1 - room_start) .. text)
  end
  return splice(line, start, stop, text)
end

-- A first line that ends after its name or its fields with `text` put after it: at the list's
-- description column after a bare name, two blanks after sized columns, one after a counter.
local function append_field(line, shape, list, text)
  local kept = trim_end(line)
  local last = shape.fields[#shape.fields]
  local blanks = 2
  if not last then
    blanks = math.max(1, model_for(list, "plain").shape.desc_start - 1 - #kept)
  elseif last.kind == "counter" then
    blanks = 1
  end
  return kept .. rep(" ", blanks) .. text
end

-- The changes of the first line's fields since the record was read, each in its own bytes.
local function rewrite_first_line(line, record, original, list)
  local shape = record.shape
  if record.name_text ~= original.name_text then
    local name = record.name_text
    local gap = shape.gap_end - shape.name_end - 1
    if shape.gap_end > #line then
      line = name
    elseif gap == 1 then
      line = name .. " " .. sub(line, shape.gap_end)
    else
      line = name .. rep(" ", math.max(shape.gap_end - 1 - #name, 1)) .. sub(line, shape.gap_end)
    end
    shape = parse_first_line(line)
  end
  local function field_of(kind)
    for index, field in ipairs(shape.fields) do
      if field.kind == kind then return field, shape.fields[index - 1] end
    end
  end
  if record.sized and record.size ~= original.size then
    local field, before = field_of("size")
    if field then
      line = splice_right(line, field.start, field.stop, format_size(record.size, field.commas),
                          before and before.stop or shape.name_end)
      shape = parse_first_line(line)
    end
  end
  local date, old = record.date, original.date
  if record.sized and date and not (old and old.year == date.year and old.month == date.month and
                                    old.day == date.day) then
    local field = field_of("date")
    if field then
      line = splice(line, field.start, field.stop, format_date(date, field.form))
      shape = parse_first_line(line)
    end
  end
  if record.downloads ~= original.downloads then
    local field = field_of("counter")
    if field and record.downloads then
      local width = math.max(record.counter_width or 2, field.digits_stop - field.digits_start + 1)
      line = splice(line, field.digits_start, field.digits_stop,
                    string.format("%0" .. width .. "d", record.downloads))
    elseif field then
      line = trim_end(splice(line, field.start, shape.desc_start - 1, ""))
    elseif record.downloads then
      local counter = string.format("[%0" .. (record.counter_width or 2) .. "d]", record.downloads)
      if shape.desc_start > #line then
        line = append_field(line, shape, list, counter)
      else
        line = splice(line, shape.desc_start, shape.desc_start - 1, counter .. " ")
      end
    end
    shape = parse_first_line(line)
  end
  local text = record.description[1] or ""
  if text ~= original.description[1] then
    if shape.desc_start > #line then
      if text ~= "" then line = append_field(line, shape, list, text) end
    else
      line = trim_end(sub(line, 1, shape.desc_start - 1) .. text)
    end
  end
  return line
end

-- Writes the record's changed fields into its lines: only the fields that differ from what
-- was read change, in the record's own columns; a continuation line whose text is unchanged
-- keeps its bytes, a changed one keeps its marker. A record whose form changed (moved into a
-- list of the other form) gets a first line in the list's columns and the list's marker on
-- its continuation lines, their text unchanged.
local function sync(record, list, relayout)
  local original = record.original
  local raw = record.raw
  local first, first_ending = line_and_ending(raw[1])
  local ending = first_ending or record.ending or list.ending
  local markers = record.markers
  local converted = relayout or record.sized ~= original.sized
  local new_first
  if converted then
    new_first = render_first_line(model_for(list, record.sized and "sized" or "plain"), record)
  else
    new_first = rewrite_first_line(first, record, original, list)
  end
  rawset(record, "shape", parse_first_line(new_first))
  local lines = { new_first .. ending }
  local description = record.description
  -- A new line takes the marker of the record's last continuation line, or the list's.
  local last_marker = not converted and markers[#raw] or new_marker(record, list.layout)
  for index = 2, #description do
    local old_raw = raw[index]
    if old_raw and not converted and description[index] == original.description[index] then
      lines[index] = old_raw
    else
      local marker = not converted and markers[index] or last_marker
      local _, old_ending = line_and_ending(old_raw or "")
      lines[index] = trim_end(marker .. description[index]) .. (old_ending or ending)
      markers[index] = marker
    end
  end
  -- The last line keeps its lack of a line end when it is still the last line.
  local last_raw = raw[#raw]
  local _, last_ending = line_and_ending(last_raw)
  if not last_ending and #lines == #raw and lines[#lines] ~= last_raw then
    lines[#lines] = line_and_ending(lines[#lines])
  end
  for index = #description + 1, #raw do markers[index] = nil end
  rawset(record, "raw", lines)
  rawset(record, "original", snapshot(record))
end

-- The lines of a record that has none yet, in the list's form and columns.
local function render(record, list)
  local model = model_for(list, record.sized and "sized" or "plain")
  local ending = list.ending
  local first = render_first_line(model, record)
  local lines = { first .. ending }
  local shape = parse_first_line(first)
  rawset(record, "shape", shape)
  local marker = new_marker(record, list.layout)
  local markers = {}
  for index = 2, #(record.description or {}) do
    lines[index] = trim_end(marker .. record.description[index]) .. ending
    markers[index] = marker
  end
  rawset(record, "markers", markers)
  rawset(record, "raw", lines)
  rawset(record, "original", snapshot(record))
end

-- Writes the changes of a record's fields into its lines (see sync); a record without lines
-- gets them.
function List:touch(record)
  if has_lines(record) then
    local _ = record.shape
    sync(record, self)
    self.touched[record] = true
  else
    render(record, self)
  end
end

-- When the list's only change since it was read is one record rewritten to the same number of
-- bytes: where those bytes start in the list (from 1) and the record's bytes now; else nil.
function List:in_place_change()
  if self.reshaped then return nil end
  local record = next(self.touched)
  if not record or next(self.touched, record) then return nil end
  local at, length = rawget(record, "offset"), rawget(record, "length")
  if not at then
    at = rawget(record, "first_at")
    if not at then return nil end
    length = rawget(record, "last_at") - at + 1
  end
  local bytes = table.concat(record.raw)
  if #bytes ~= length then return nil end
  return at, bytes
end

-- Takes `bytes` (the list's bytes now written) as what the list was read from: no changes
-- pending, each item's place in the bytes noted for in_place_change (kept as they were when
-- `in_place` says the change kept every item's length).
function List:rebase(bytes, in_place)
  local reshaped = self.reshaped
  self.original, self.touched, self.reshaped = bytes, {}, false
  if in_place and not reshaped then return end
  local at = 1
  for _, item in ipairs(self.items) do
    local raw, length = rawget(item, "raw"), 0
    if raw then
      for _, line in ipairs(raw) do length = length + #line end
    else
      length = rawget(item, "last_at") - rawget(item, "first_at") + 1
    end
    rawset(item, "offset", at)
    rawset(item, "length", length)
    at = at + length
  end
end

-- True when nothing changed since the list was read (or rebased).
function List:unchanged()
  return not self.reshaped and next(self.touched) == nil
end

-- Adds a record after the last record (or at the end, before a final ^Z line). A record
-- without lines is written in the list's form (`default_form`, the area's, when the list has
-- no records) and columns, with "[00]" when the list counts downloads; a record from another
-- list keeps its lines when its form is the list's, else it is written in the list's form
-- (its size and date as the caller set them) with its continuation text unchanged.
function List:add(record, default_form)
  self.reshaped = true
  record.kind = "record"
  record.name = record.name:upper()
  if not record.name_text then record.name_text = record.name end
  local form = self:form(default_form)
  if has_lines(record) then
    local _ = record.shape  -- parsed by the layout of the list it came from
    local raw = lines_of(record)
    rawset(record, "first_at", nil)
    rawset(record, "last_at", nil)
    rawset(record, "offset", nil)
    local last = raw[#raw]
    if not last:match("\n$") then raw[#raw] = last .. self.ending end
    record.layout = self.layout
    -- A name without an extension is a record here only in the list's case and columns
    -- (resolve_bare_names): such a record is written in them.
    local bare = not find(record.name, ".", 1, true)
    if bare then record.name_text = self:bare_name(record.name) end
    if (record.sized and "sized" or "plain") ~= form or bare then
      record.sized = form == "sized"
      sync(record, self, bare)
    end
  else
    if not find(record.name, ".", 1, true) then record.name_text = self:bare_name(record.name) end
    record.layout = self.layout
    record.description = record.description or { "" }
    record.sized = form == "sized"
    if record.downloads == nil and self:uses_counters() then
      record.downloads, record.counter_width = 0, 2
    end
    render(record, self)
  end
  setmetatable(record, Record)
  local at = #self.items + 1
  for index = #self.items, 1, -1 do
    local item = self.items[index]
    if item.kind == "record" then
      at = index + 1
      break
    end
    if index == #self.items and item.raw[1]:match("^\26") then at = index end
  end
  -- A line before the new one that has no line end gets one.
  local before = self.items[at - 1]
  if before then
    local raw = lines_of(before)
    if not raw[#raw]:match("\n$") then raw[#raw] = raw[#raw] .. self.ending end
  end
  table.insert(self.items, at, record)
  if record.downloads then self.counters = true end
  if self.by_name then
    local records = self.by_name[record.name]
    if records then records[#records + 1] = record else self.by_name[record.name] = { record } end
  end
  return record
end

-- A name without an extension as this list writes its names: in lower case when most of its
-- records with an extension are (4DOS descriptions), else in capitals.
function List:bare_name(name)
  if self.lower_names == nil then
    local lower, upper = 0, 0
    local records = self:records()
    local step = math.max(1, #records // 2000)
    for index = 1, #records, step do
      local text = records[index].name_text
      if find(text, ".", 1, true) then
        if find(text, "%l") then lower = lower + 1 else upper = upper + 1 end
      end
    end
    self.lower_names = lower > upper
  end
  return self.lower_names and name:lower() or name:upper()
end

-- Removes the first record of that name; returns it, or nil when there is none.
function List:remove(name)
  self.reshaped = true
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

-- Removes every record of that name in one pass; returns them in list order.
function List:remove_all(name)
  return self:remove_names({ [name:upper()] = true })[name:upper()] or {}
end

-- Removes the records of every name of `names` (a set of names in capitals) in one pass over
-- the list; returns name -> its records in list order.
function List:remove_names(names)
  self.reshaped = true
  local removed, kept = {}, {}
  for _, item in ipairs(self.items) do
    if item.kind == "record" and names[item.name] then
      local records = removed[item.name]
      if records then records[#records + 1] = item else removed[item.name] = { item } end
    else
      kept[#kept + 1] = item
    end
  end
  self.items = kept
  self.by_name = nil
  return removed
end

-- Renames every record of that name; their other fields and lines stay. Returns the records
-- renamed (nil when there is none).
function List:rename(old, new)
  local records = self:find_all(old)
  if #records == 0 then return nil end
  local index = self:index()
  index[old:upper()] = nil
  for _, record in ipairs(records) do
    local _ = record.shape
    record.name = new:upper()
    record.name_text = new:upper()
    self:touch(record)
    local named = index[record.name]
    if named then named[#named + 1] = record else index[record.name] = { record } end
  end
  return records
end

-- The width descriptions are wrapped at in this list (decision): when at least three of its
-- records have more than one line (read from at most 2,000 records spread over the list), the
-- longest description line among them, between 20 and 76 columns; otherwise the list shows no
-- width of its own and `default` (45 when not given) holds.
function List:wrap_width(default)
  if self.wrap == nil then
    self.wrap = false
    local records = self:records()
    local step = math.max(1, #records // 2000)
    local widest, wrapped = 0, 0
    for index = 1, #records, step do
      local record = records[index]
      if several_lines(record) then
        wrapped = wrapped + 1
        for _, line in ipairs(record.description) do widest = math.max(widest, #line) end
      end
    end
    if wrapped >= 3 then self.wrap = math.max(20, math.min(76, widest)) end
  end
  return self.wrap or default or 45
end

-- Puts the records in the order `before(a, b)` gives (a stable sort), each with its own lines,
-- in the places records stand: the text lines (headers, banners, blank lines, a final ^Z) keep
-- their places between them. A record that had no line end (the list's last line) gets the
-- list's when it moves off the end. Returns true when the order changed.
function List:reorder_records(before)
  local places, records = {}, {}
  for index, item in ipairs(self.items) do
    if item.kind == "record" then
      places[#places + 1] = index
      records[#records + 1] = { item = item, order = #records + 1 }
    end
  end
  table.sort(records, function(a, b)
    if before(a.item, b.item) then return true end
    if before(b.item, a.item) then return false end
    return a.order < b.order
  end)
  local changed = false
  for slot, place in ipairs(places) do
    local item = records[slot].item
    if self.items[place] ~= item then changed = true end
    self.items[place] = item
  end
  if not changed then return false end
  self.reshaped = true
  for index = 1, #self.items - 1 do
    local raw = lines_of(self.items[index])
    if not raw[#raw]:match("\n$") then raw[#raw] = raw[#raw] .. self.ending end
  end
  return true
end

-- An independent copy of a record of a list, with its lines as they are: for adding to another
-- list while the first keeps it.
function filelist.copy_of(record)
  local copy = filelist.parse(table.concat(lines_of(record))):records()[1]
  local _ = copy.shape
  return copy
end

-- The list's bytes: every line as it is kept; the items still in the list's bytes as one
-- stretch each where they follow each other (the bytes read, when nothing changed).
function List:bytes()
  if not self.reshaped and not next(self.touched) and self.original then return self.original end
  local parts, count = {}, 0
  local source, from, to = nil, 0, -1
  local function flush()
    if source then
      count = count + 1
      parts[count] = sub(source, from, to)
      source = nil
    end
  end
  for _, item in ipairs(self.items) do
    local raw = rawget(item, "raw")
    if raw then
      flush()
      for _, line in ipairs(raw) do
        count = count + 1
        parts[count] = line
      end
    else
      local item_source, first_at = rawget(item, "source"), rawget(item, "first_at")
      if source == item_source and first_at == to + 1 then
        to = rawget(item, "last_at")
      else
        flush()
        source, from, to = item_source, first_at, rawget(item, "last_at")
      end
    end
  end
  flush()
  return table.concat(parts)
end

return filelist
