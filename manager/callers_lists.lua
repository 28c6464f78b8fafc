-- The lists a board publishes for its callers to download: NEWFILES (the files new since a
-- date) and ALLFILES (every file), of every area or the areas chosen, as CP437 text with CR LF
-- line ends in the layout sysops published: the board's header (LISTHEAD.TXT beside the
-- configuration, when there is one, as it is), a title, then each area with its heading and a
-- line a file (name, size, date MM-DD-YY, the download counter, the description wrapped at
-- the width and its further lines under the description's column), the area's count and bytes,
-- and the board's totals at the end. A list holds the records whose file is in the folder
-- (offline records and files without a record are left out), in list order.
local config = require("config")
local dosfile = require("dosfile")
local manager = require("manager")

local callers_lists = {}

callers_lists.header_name = "LISTHEAD.TXT"

-- The columns before the description (name, size, date, counter: "%-12s %8s  %s  %-5s "), and
-- the narrowest and widest lists.
local description_column = 39
callers_lists.narrowest, callers_lists.widest = 60, 132

local function thousands(number)
  local text = tostring(number)
  while true do
    local changed
    text, changed = text:gsub("^(%d+)(%d%d%d)", "%1,%2")
    if changed == 0 then return text end
  end
end

-- `text` broken at blanks into pieces of at most `width` columns (a longer word is cut).
local function wrap(text, width)
  local pieces = {}
  text = text:gsub("%s+$", "")
  while #text > width do
    local cut = text:sub(1, width + 1):match("^.*()%s")
    if not cut or cut <= 1 then cut = width + 1 end
    pieces[#pieces + 1] = text:sub(1, cut - 1):gsub("%s+$", "")
    text = text:sub(cut):gsub("^%s+", "")
  end
  pieces[#pieces + 1] = text
  return pieces
end

local function short_date(date)
  return string.format("%s-%s-%s", date:sub(5, 6), date:sub(7, 8), date:sub(3, 4))
end

local function iso(date)
  return string.format("%s-%s-%s", date:sub(1, 4), date:sub(5, 6), date:sub(7, 8))
end

-- The lines of one file: the first with the name, size, date and counter, the description
-- wrapped after them.
local function file_lines(entry, width)
  local record, file = entry.record, entry.file
  local counter = record.downloads and string.format("[%d]", record.downloads) or ""
  local lead = string.format("%-12s %8s  %s  %-5s", entry.name, tostring(file.size),
                             short_date(file.date), counter)
  local room = width - description_column
  local lines, first = {}, true
  for _, line in ipairs(record.description) do
    for _, piece in ipairs(wrap(line, room)) do
      if first then
        lines[1] = (lead .. " " .. piece):gsub("%s+$", "")
        first = false
      else
        lines[#lines + 1] = string.rep(" ", description_column) .. piece
      end
    end
  end
  if first then lines[1] = lead:gsub("%s+$", "") end
  return lines
end

-- The list's text. `options`: kind "new" or "all"; since "YYYYMMDD" (the files of that day and
-- later, for "new"); areas (a list of numbers; nil: every area); width (the line's columns,
-- 45 to 132, default 79). Returns the bytes and the counts {files, bytes, areas}.
function callers_lists.text(app, options)
  local width = options.width or 79
  if width < callers_lists.narrowest or width > callers_lists.widest then
    dosfile.refuse(string.format("the width must be %d to %d", callers_lists.narrowest,
                                 callers_lists.widest))
  end
  local chosen
  if options.areas then
    chosen = {}
    for _, number in ipairs(options.areas) do
      app:area(number)  -- refuses an area the configuration has not
      chosen[tonumber(number)] = true
    end
  end
  local lines = {}
  local header = dosfile.read(config.beside(app.paths.config, callers_lists.header_name))
  if header then
    for line in (header:gsub("\26.*$", "") .. "\n"):gmatch("([^\r\n]*)\r?\n") do
      lines[#lines + 1] = line
    end
    if lines[#lines] == "" then lines[#lines] = nil end
  end
  local rule = string.rep("=", width)
  local title = options.kind == "new" and "New files since " .. iso(options.since) or "All files"
  local made = "made " .. iso(string.format("%04d%02d%02d", dosfile.now()))
  lines[#lines + 1] = rule
  lines[#lines + 1] = " " .. title .. string.rep(" ", math.max(1, width - #title - #made - 2)) ..
                      made
  lines[#lines + 1] = rule
  local totals = { files = 0, bytes = 0, areas = 0 }
  for _, area in ipairs(app:areas()) do
    if not chosen or chosen[area.number] then
      local entries = app:entries(area)
      local shown, bytes = {}, 0
      for _, entry in ipairs(entries) do
        if entry.record and entry.file and
           (options.kind ~= "new" or entry.file.date >= options.since) then
          shown[#shown + 1] = entry
          bytes = bytes + entry.file.size
        end
      end
      if #shown > 0 then
        lines[#lines + 1] = ""
        local heading = string.format(" Area %d  %s", area.number, area.name)
        if area.description and area.description ~= "" then
          heading = heading .. " - " .. area.description
        end
        lines[#lines + 1] = heading:sub(1, width)
        lines[#lines + 1] = " " .. string.rep("-", width - 2)
        for _, entry in ipairs(shown) do
          for _, line in ipairs(file_lines(entry, width)) do lines[#lines + 1] = line end
        end
        lines[#lines + 1] = string.format(" %s, %s bytes in this area",
                                          manager.count(#shown, "file"), thousands(bytes))
        totals.files, totals.bytes = totals.files + #shown, totals.bytes + bytes
        totals.areas = totals.areas + 1
      end
    end
  end
  lines[#lines + 1] = ""
  lines[#lines + 1] = rule
  lines[#lines + 1] = string.format(" %s, %s bytes in %s", manager.count(totals.files, "file"),
                                    thousands(totals.bytes), manager.count(totals.areas, "area"))
  lines[#lines + 1] = rule
  return table.concat(lines, "\r\n") .. "\r\n", totals
end

-- Makes the list and writes it to `path` (a DOS path, replaced whole); returns the counts.
function callers_lists.write(app, path, options)
  return app:run("writing the list " .. path, function()
    local bytes, totals = callers_lists.text(app, options)
    dosfile.replace(path, bytes)
    return totals
  end)
end

-- A date given as YYYY-MM-DD, as YYYYMMDD; raises for anything else.
function callers_lists.date(text)
  local year, month, day = tostring(text):match("^(%d%d%d%d)%-(%d%d)%-(%d%d)$")
  if not year or tonumber(month) < 1 or tonumber(month) > 12 or tonumber(day) < 1 or
     tonumber(day) > 31 then
    dosfile.refuse("the date " .. tostring(text) .. " is not YYYY-MM-DD")
  end
  return year .. month .. day
end

-- The date `days` days before today, as YYYYMMDD.
function callers_lists.days_ago(days)
  local year, month, day = dosfile.now()
  local moment = os.time({ year = year, month = month, day = day, hour = 12 }) - days * 86400
  return os.date("%Y%m%d", moment)
end

return callers_lists
