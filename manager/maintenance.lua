-- A sysop's upkeep of an area's list, each a change under the area's lock that leaves every
-- line it does not change as its bytes: the records sorted and written back (by name, date or
-- size; the header and banner lines stay where they stand), the list cleaned of offline
-- records (removed, or marked "(offline)"), descriptions read again from the archives, and
-- descriptions wrapped again to a width. Also the files older than a number of days, for a
-- move or a deletion, and copies of files with their records to another area.
local dosfile = require("dosfile")
local filelist = require("filelist")
local manager = require("manager")

local maintenance = {}

maintenance.offline_mark = "(offline) "

-- The date of an entry as YYYYMMDD: the file's, else a sized record's; "" when neither.
local function date_of(file, record)
  if file then return file.date end
  local date = record and record.date
  if not date then return "" end
  return string.format("%04d%02d%02d", date.year, date.month, date.day)
end

local function size_of(file, record)
  if file then return file.size end
  return record and record.size or -1
end

-- The orders a list can be written in: by name; by date, newest first; by size, largest
-- first (then by name).
local orders = {
  name = function(a, b) return a.name < b.name end,
  date = function(a, b)
    if a.date ~= b.date then return a.date > b.date end
    return a.name < b.name
  end,
  size = function(a, b)
    if a.size ~= b.size then return a.size > b.size end
    return a.name < b.name
  end,
}
maintenance.orders = { "name", "date", "size" }

-- Changes the area's list under its lock: `change(list, files)` (files: the folder's, by name)
-- returns true when it changed the list, which is then written. Returns what `change` gave.
local function change_list(app, area, doing, change)
  return app:run(doing, function()
    return app.locks:with({ area.number }, function()
      local list = app:read_list(area)
      local files = manager.folder_files(area.folder)
      local results = table.pack(change(list, files))
      if results[1] then app:write_list(area, list) end
      return table.unpack(results, 1, results.n)
    end)
  end)
end

-- Writes the area's list back with its records in `order` ("name", "date" or "size"); true
-- when the order changed.
function maintenance.sort(app, area, order)
  local compare = orders[order]
  if not compare then dosfile.refuse("the order is name, date or size, not " .. tostring(order)) end
  return change_list(app, area, string.format("sorting the list of area %d by %s", area.number,
                                              order), function(list, files)
    local keys = {}
    for _, record in ipairs(list:records()) do
      local file = files[record.name]
      keys[record] = { name = record.name, date = date_of(file, record),
                       size = size_of(file, record) }
    end
    return list:reorder_records(function(a, b) return compare(keys[a], keys[b]) end)
  end)
end

-- The names of the area's offline records (a record whose file is missing), in list order.
function maintenance.offline(app, area)
  local entries = app:entries(area)
  local names, seen = {}, {}
  for _, entry in ipairs(entries) do
    if entry.flag == "offline" and not seen[entry.name] then
      seen[entry.name] = true
      names[#names + 1] = entry.name
    end
  end
  return names
end

-- Cleans the list of its offline records: removed, or with `mark` their first description
-- line begun with "(offline) " (once). Returns the names cleaned.
function maintenance.clean(app, area, mark)
  local cleaned = {}
  change_list(app, area, string.format("cleaning the list of area %d", area.number),
              function(list, files)
    local offline = {}
    for _, record in ipairs(list:records()) do
      if not files[record.name] and not offline[record.name] then
        offline[record.name] = true
        cleaned[#cleaned + 1] = record.name
      end
    end
    if #cleaned == 0 then return false end
    if not mark then
      list:remove_names(offline)
      return true
    end
    local changed = false
    for _, record in ipairs(list:records()) do
      local first = record.description[1] or ""
      if offline[record.name] and first:sub(1, #maintenance.offline_mark) ~=
         maintenance.offline_mark then
        local lines = { table.unpack(record.description) }
        lines[1] = maintenance.offline_mark .. first
        record.description = lines
        list:touch(record)
        changed = true
      end
    end
    return changed
  end)
  return cleaned
end

-- Reads the descriptions of the records of `names` again from their archives (FILE_ID.DIZ,
-- else DESC.SDI). Returns the names whose description changed and the problems {name, why}
-- (no archive, no description inside, a damaged archive, offline).
function maintenance.reread(app, area, names)
  local changed_names, problems = {}, {}
  change_list(app, area, string.format("reading descriptions again in area %d", area.number),
              function(list, files)
    local changed = false
    for _, name in ipairs(names) do
      local records = list:find_all(name)
      local description, problem
      if #records == 0 then
        problem = "not in the list"
      elseif not files[name:upper()] then
        problem = "offline"
      else
        description, problem = manager.archive_description(dosfile.join(area.folder, name))
        if not description and not problem then problem = "no description inside" end
      end
      if problem then
        problems[#problems + 1] = { name:upper(), problem }
      else
        for _, record in ipairs(records) do
          if table.concat(record.description, "\n") ~= table.concat(description, "\n") then
            record.description = description
            list:touch(record)
            changed = true
            if changed_names[#changed_names] ~= name:upper() then
              changed_names[#changed_names + 1] = name:upper()
            end
          end
        end
      end
    end
    return changed
  end)
  return changed_names, problems
end

-- A description wrapped again at `width`: the lines of a paragraph (up to an empty line) are
-- joined with blanks and broken at the last blank that fits (a longer word is cut).
function maintenance.wrapped(lines, width)
  local result, words = {}, {}
  local function flush()
    if #words == 0 then return end
    local line = ""
    for _, word in ipairs(words) do
      while #word > width do
        if line ~= "" then result[#result + 1] = line end
        result[#result + 1] = word:sub(1, width)
        word, line = word:sub(width + 1), ""
      end
      if line == "" then
        line = word
      elseif #line + 1 + #word <= width then
        line = line .. " " .. word
      else
        result[#result + 1] = line
        line = word
      end
    end
    if line ~= "" then result[#result + 1] = line end
    words = {}
  end
  for _, line in ipairs(lines) do
    if line:match("^%s*$") then
      flush()
      result[#result + 1] = ""
    else
      for word in line:gmatch("%S+") do words[#words + 1] = word end
    end
  end
  flush()
  return result
end

-- Wraps the descriptions of the records of `names` (every record when nil) again at `width`
-- (20 to 76 columns). Returns the names whose description changed.
function maintenance.reformat(app, area, width, names)
  if type(width) ~= "number" or width < 20 or width > 76 then
    dosfile.refuse("the width of a description is 20 to 76 columns")
  end
  local changed_names = {}
  change_list(app, area, string.format("reformatting descriptions in area %d", area.number),
              function(list)
    local wanted
    if names then
      wanted = {}
      for _, name in ipairs(names) do wanted[name:upper()] = true end
    end
    local changed = false
    for _, record in ipairs(list:records()) do
      if not wanted or wanted[record.name] then
        local lines = maintenance.wrapped(record.description, width)
        if table.concat(lines, "\n") ~= table.concat(record.description, "\n") then
          record.description = lines
          list:touch(record)
          changed = true
          changed_names[#changed_names + 1] = record.name
        end
      end
    end
    return changed
  end)
  return changed_names
end

-- The files of the area (their names, in list order and then by name) whose date is more than
-- `days` days before today.
function maintenance.older_than(app, area, days, today)
  local year, month, day = dosfile.now()
  today = today or os.time({ year = year, month = month, day = day, hour = 12 })
  local limit = os.date("%Y%m%d", today - days * 86400)
  local names, seen = {}, {}
  for _, entry in ipairs(app:entries(area)) do
    if entry.file and entry.file.date < limit and not seen[entry.name] then
      seen[entry.name] = true
      names[#names + 1] = entry.name
    end
  end
  return names
end

-- Copies files with their records to another area in one pass, each file's date and time kept
-- (dosfile.copy): both lists are read once under both areas' locks, the copies made, the new
-- area's list written once with the records (in its form). A name the other area has already
-- is refused for that file; when the list cannot be written, the copies are deleted again.
-- Returns the outcome {done, failures, cancelled} as the bulk changes do.
function maintenance.copy_files(app, names, from, to, progress)
  local outcome = { done = {}, failures = {}, cancelled = false }
  local doing_all = string.format("copy of %s from area %d to area %d",
                                  manager.count(#names, "file"), from.number, to.number)
  app:run(doing_all, function()
    if from.number == to.number then dosfile.refuse("the areas are the same") end
    manager.check_writable(to)
    app.locks:with({ from.number, to.number }, function()
      local from_list, to_list = app:read_list(from), app:read_list(to)
      local from_files = manager.folder_files(from.folder)
      local to_files = manager.folder_files(to.folder)
      local made = {}
      for index, name_text in ipairs(names) do
        local name = name_text:upper()
        if progress and progress(index, #names, name) == false then
          outcome.cancelled = true
          break
        end
        local ok, failure = pcall(function()
          local file = from_files[name]
          if not file then dosfile.refuse(string.format("area %d has no file %s", from.number,
                                                        name)) end
          if to_list:find(name) or to_files[name] then
            dosfile.refuse(string.format("area %d has a file %s already", to.number, name))
          end
          local target = dosfile.join(to.folder, name)
          dosfile.copy(dosfile.join(from.folder, name), target)
          made[#made + 1] = target
          to_files[name] = file
          local records = from_list:find_all(name)
          local form = to_list:form(to.format)
          local stamp = file.date
          local date = { year = tonumber(stamp:sub(1, 4)), month = tonumber(stamp:sub(5, 6)),
                         day = tonumber(stamp:sub(7, 8)) }
          if #records == 0 then
            to_list:add({ name = name, name_text = name, sized = form == "sized", size = file.size,
                          date = date, time = file.time, description = { "" } }, to.format)
          end
          for _, record in ipairs(records) do
            local copy = filelist.copy_of(record)
            if (copy.sized and "sized" or "plain") ~= form then
              copy.size, copy.date, copy.time = file.size, date, file.time
            end
            to_list:add(copy, to.format)
          end
        end)
        if ok then outcome.done[#outcome.done + 1] = name else
          app:file_failed(outcome, string.format("copy %s from area %d to area %d", name,
                                                 from.number, to.number), name, failure)
        end
      end
      if #outcome.done == 0 then return end
      local ok, failure = pcall(function() app:write_list(to, to_list) end)
      if not ok then
        app:undo(doing_all, { function()
          for _, path in ipairs(made) do dosfile.erase(path) end
        end })
        app:all_failed(outcome, doing_all, failure)
      end
    end)
  end)
  return outcome
end

return maintenance
