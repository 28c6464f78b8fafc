-- The file-area manager's batch commands, for BBS events and scripts:
--
--   doslayer run --frontend=headless --drive=C:FOLDER manager/main.lua CONFIG COMMAND ...
--
-- CONFIG is the DOS path of the configuration (add-area makes it when missing). Each command
-- prints plain lines (fields separated by tabs) and the run exits 0; a failure exits 1 with a
-- one-line reason on standard error, and is written to the error log. docs/manager.md describes
-- every command with an example.
local archive = require("archive")
local callers_lists = require("callers_lists")
local convert = require("convert")
local config = require("config")
local dosfile = require("dosfile")
local filelist = require("filelist")
local maintenance = require("maintenance")
local manager = require("manager")
local statistics = require("statistics")
local uploads = require("uploads")

local commands = {}

-- One line of output: the fields separated by tabs (a tab or line end inside a field, as a
-- description may hold, is printed as a blank).
local function say(...)
  local fields = { ... }
  for index, field in ipairs(fields) do fields[index] = field:gsub("[\t\r\n]", " ") end
  io.write(table.concat(fields, "\t"), "\n")
end

-- A failure's one line.
local function ui_message(failure)
  return type(failure) == "table" and failure.message or tostring(failure)
end

local function need(words, count, usage)
  if #words ~= count then dosfile.refuse("usage: " .. usage) end
end

local function iso_date(date)
  if not date or date == "" then return "-" end
  return date:sub(1, 4) .. "-" .. date:sub(5, 6) .. "-" .. date:sub(7, 8)
end

local function record_date(record)
  if not record or not record.date then return nil end
  local date = record.date
  return string.format("%04d%02d%02d", date.year, date.month, date.day)
end

-- The words of a command split into its options (--name=value, or --name alone, whose value is
-- "") and the rest, in order.
local function options_of(words, known, usage)
  local options, rest = {}, {}
  for _, word in ipairs(words) do
    local name, value = word:match("^%-%-([%w-]+)=(.*)$")
    if not name then
      name = word:match("^%-%-([%w-]+)$")
      value = ""
    end
    if name then
      if not known[name] then
        dosfile.refuse("unknown option --" .. name .. "; usage: " .. usage)
      end
      options[name] = value
    else
      rest[#rest + 1] = word
    end
  end
  return options, rest
end

local add_area_usage = "add-area NUMBER NAME DOSFOLDER [--form=plain|sized] " ..
                       "[--upload=DOSFOLDER] [--level=0-255] [--description=TEXT] " ..
                       "[--cdrom-list=DOSFOLDER]"

commands["add-area"] = function(self, words)
  local options, rest = options_of(words, { form = true, upload = true, level = true,
                                            description = true, ["cdrom-list"] = true },
                                   add_area_usage)
  need(rest, 3, add_area_usage)
  local number = tonumber(rest[1])
  if not number or math.type(number) ~= "integer" then
    dosfile.refuse("the area number must be a whole number")
  end
  local form = (options.form or "plain"):lower()
  if form ~= "plain" and form ~= "sized" then dosfile.refuse("the form must be plain or sized") end
  local level = tonumber(options.level or "0")
  if not level or math.type(level) ~= "integer" or level < 0 or level > 255 then
    dosfile.refuse("the level must be a whole number from 0 to 255")
  end
  local area = { number = number, name = rest[2], folder = rest[3], format = form, level = level,
                 description = options.description or "" }
  if options.upload and options.upload ~= "" then
    area.upload = config.canonical_folder(options.upload)
    if not ISDIR(area.upload) then dosfile.refuse("there is no folder " .. area.upload) end
  end
  local list_folder = options["cdrom-list"]
  if list_folder and list_folder ~= "" then
    area.list_folder = config.canonical_folder(list_folder)
    if not ISDIR(area.list_folder) then
      dosfile.refuse("there is no folder " .. area.list_folder)
    end
    if area.upload then dosfile.refuse("a read-only CD-ROM area takes no uploads") end
    area.read_only = true
  end
  self:add_area(area)
  say("added", tostring(number), rest[2], area.folder)
end

commands.areas = function(self, words)
  need(words, 0, "areas")
  for _, area in ipairs(self:areas()) do
    local _, counts = self:entries(area)
    say(tostring(area.number), area.name, area.folder, tostring(counts.listed),
        tostring(counts.new), tostring(counts.offline))
  end
end

-- A size as the list shows it: the file's, else an offline record's own.
local function size_text(file, record)
  if file then return manager.size_text(file) end
  return record and record.size and string.format("%d", record.size) or "-"
end

commands.list = function(self, words)
  need(words, 1, "list NUMBER")
  local entries = self:entries(self:area(words[1]))
  for _, entry in ipairs(entries) do
    local file, record = entry.file, entry.record
    local date = file and file.date or record_date(record)
    local description = record and record.description[1] or ""
    say(entry.name, size_text(file, record), iso_date(date), entry.flag,
        (description:gsub("[ \t]+$", "")))
  end
end

local import_usage = "import NUMBER [UPLOADER] [--accept|--hold]"

-- import: the area's uploads, each checked first (uploads.lua): one with a problem (a name
-- another area has, the same bytes as a file of an area, an archive that fails its test) is
-- refused, or held with --hold, or imported all the same with --accept. The uploader is the
-- one given, else the upload log's for the file, else Sysop. A line for each file imported,
-- held or refused; any refused makes the command fail, naming them.
commands.import = function(self, words)
  local options, rest = options_of(words, { accept = true, hold = true }, import_usage)
  if #rest ~= 1 and #rest ~= 2 then dosfile.refuse("usage: " .. import_usage) end
  if options.accept and options.hold then
    dosfile.refuse("--accept and --hold exclude each other")
  end
  local area = self:area(rest[1])
  local choices, refused = {}, {}
  for _, candidate in ipairs(uploads.candidates(self, area)) do
    local action = "accept"
    if #candidate.problems > 0 then
      action = options.accept and "accept" or options.hold and "hold" or "skip"
    end
    choices[#choices + 1] = { candidate = candidate, action = action, uploader = rest[2] }
    if action == "skip" then refused[#refused + 1] = candidate end
  end
  local added, held = uploads.import(self, area, choices)
  for _, record in ipairs(added) do
    if record.problem then
      say(record.name, tostring(record.size), record.description[1] or "",
          "the description cannot be read: " .. record.problem)
    else
      say(record.name, tostring(record.size), record.description[1] or "")
    end
  end
  for _, candidate in ipairs(held) do
    say("held", candidate.name, dosfile.join(uploads.hold_folder(self), candidate.name),
        uploads.reasons(candidate.problems))
  end
  for _, candidate in ipairs(refused) do
    say("refused", candidate.name, uploads.reasons(candidate.problems))
  end
  if #refused > 0 then
    local parts = {}
    for _, candidate in ipairs(refused) do
      parts[#parts + 1] = candidate.name .. ": " .. uploads.reasons(candidate.problems)
    end
    local failure = dosfile.failure(string.format("%s refused (--accept takes %s, --hold " ..
                                                  "holds %s): %s",
                                                  manager.count(#refused, "upload"),
                                                  #refused == 1 and "it" or "them",
                                                  #refused == 1 and "it" or "them",
                                                  table.concat(parts, "; ")))
    failure.logged = true
    error(failure, 0)
  end
end

-- Ends a bulk command: a line for each file done (made by `line`), and when some failed a
-- failure naming them (each is in the error log already).
local function report(outcome, line)
  for _, name in ipairs(outcome.done) do line(name) end
  local failures = outcome.failures
  if #failures == 0 then return end
  local parts = {}
  for _, failure in ipairs(failures) do
    local reason = type(failure[2]) == "table" and failure[2].message or tostring(failure[2])
    parts[#parts + 1] = failure[1] .. ": " .. reason
  end
  local failure = dosfile.failure(string.format("%d of %d files failed: %s", #failures,
                                                #failures + #outcome.done,
                                                table.concat(parts, "; ")))
  failure.logged = true
  error(failure, 0)
end

local function whole_number(word)
  return word ~= nil and word:match("^%d+$") ~= nil
end

-- move FROM TO NAME|MASK...: every file named or matching, in one pass; the older form
-- move NAME FROM TO (its first word not a number) moves one file.
commands.move = function(self, words)
  local usage = "move FROM TO NAME|MASK... (or move NAME FROM TO)"
  local from, to, masks
  if #words == 3 and not whole_number(words[1]) then
    from, to, masks = words[2], words[3], { words[1] }
  else
    if #words < 3 then dosfile.refuse("usage: " .. usage) end
    from, to, masks = words[1], words[2], { table.unpack(words, 3) }
  end
  local from_area, to_area = self:area(from), self:area(to)
  local names = self:matching(from_area, masks)
  report(self:move_files(names, from_area, to_area), function(name)
    say("moved", name, from, to)
  end)
end

-- rename NUMBER OLD NEW [OLD NEW...]: the pairs in one pass.
commands.rename = function(self, words)
  if #words < 3 or #words % 2 == 0 then
    dosfile.refuse("usage: rename NUMBER OLD NEW [OLD NEW...]")
  end
  local pairs_list, new_of = {}, {}
  for index = 2, #words, 2 do
    pairs_list[#pairs_list + 1] = { words[index], words[index + 1] }
    new_of[words[index]:upper()] = words[index + 1]:upper()
  end
  report(self:rename_files(self:area(words[1]), pairs_list), function(name)
    say("renamed", words[1], name, new_of[name])
  end)
end

-- delete NUMBER NAME|MASK...: every file named or matching, in one pass.
commands.delete = function(self, words)
  if #words < 2 then dosfile.refuse("usage: delete NUMBER NAME|MASK...") end
  local area = self:area(words[1])
  local names = self:matching(area, { table.unpack(words, 2) })
  report(self:delete_files(area, names), function(name) say("deleted", words[1], name) end)
end

commands.download = function(self, words)
  need(words, 3, "download NUMBER NAME USER")
  local record = self:download(self:area(words[1]), words[2], words[3])
  say("downloaded", words[1], record.name, tostring(record.downloads), words[3])
end

commands.archive = function(self, words)
  need(words, 2, "archive NUMBER NAME")
  local area = self:area(words[1])
  local name = words[2]:upper()
  if not filelist.is_dos_name(words[2]) then
    dosfile.refuse(words[2] .. " is not a DOS file name")
  end
  if not manager.folder_files(area.folder)[name] then
    dosfile.refuse(string.format("area %d has no file %s", area.number, name))
  end
  local path = dosfile.join(area.folder, name)
  local members, reason = archive.list(path)
  if not members then dosfile.refuse(path .. ": " .. reason) end
  for _, member in ipairs(members) do
    say(member.name, tostring(member.size), member.packed and tostring(member.packed) or "-",
        iso_date(member.date), member.time, member.method, member.folder and "folder" or "-")
  end
end

-- check: the offline and new files of every area, and each name listed by more than one
-- record ("N records", once, where its first record is).
commands.check = function(self, words)
  need(words, 0, "check")
  for _, area in ipairs(self:areas()) do
    local entries, _, list = self:entries(area)
    local said = {}
    for _, entry in ipairs(entries) do
      if entry.flag ~= "-" then say(tostring(area.number), entry.name, entry.flag) end
      local count = entry.record and #list:find_all(entry.name) or 0
      if count > 1 and not said[entry.name] then
        said[entry.name] = true
        say(tostring(area.number), entry.name, count .. " records")
      end
    end
  end
end

-- The areas an option names: "1,3,7" as a list of numbers; nil for none given.
local function area_numbers(text)
  if not text or text == "" then return nil end
  local numbers = {}
  for word in text:gmatch("[^,]+") do
    if not word:match("^%d+$") then dosfile.refuse("--areas takes area numbers: " .. text) end
    numbers[#numbers + 1] = tonumber(word)
  end
  return numbers
end

local function width_option(text)
  if not text then return nil end
  if not text:match("^%d+$") then dosfile.refuse("--width takes a number of columns") end
  return tonumber(text)
end

local function say_list_written(path, totals)
  say("written", path, manager.count(totals.files, "file"), tostring(totals.bytes) .. " bytes",
      manager.count(totals.areas, "area"))
end

local newfiles_usage = "newfiles DOSFILE [--since=YYYY-MM-DD|--days=N] [--areas=N,N...] " ..
                       "[--width=COLUMNS]"

-- newfiles: the list of the files new since a date (default: seven days ago) for callers.
commands.newfiles = function(self, words)
  local options, rest = options_of(words, { since = true, days = true, areas = true,
                                            width = true }, newfiles_usage)
  need(rest, 1, newfiles_usage)
  local since
  if options.since then
    since = callers_lists.date(options.since)
  else
    local days = options.days or "7"
    if not days:match("^%d+$") then dosfile.refuse("--days takes a number of days") end
    since = callers_lists.days_ago(tonumber(days))
  end
  say_list_written(rest[1], callers_lists.write(self, rest[1], {
    kind = "new", since = since, areas = area_numbers(options.areas),
    width = width_option(options.width) }))
end

local allfiles_usage = "allfiles DOSFILE [--areas=N,N...] [--width=COLUMNS]"

-- allfiles: the list of every file for callers.
commands.allfiles = function(self, words)
  local options, rest = options_of(words, { areas = true, width = true }, allfiles_usage)
  need(rest, 1, allfiles_usage)
  say_list_written(rest[1], callers_lists.write(self, rest[1], {
    kind = "all", areas = area_numbers(options.areas), width = width_option(options.width) }))
end

-- stats: a line per area (number, name, files, bytes, downloads, the record downloaded most
-- with its count or "-"), then the board's totals.
commands.stats = function(self, words)
  need(words, 0, "stats")
  local rows, total = statistics.areas(self)
  for _, row in ipairs(rows) do
    if row.problem then dosfile.refuse(ui_message(row.problem)) end
    say(tostring(row.area.number), row.area.name, tostring(row.files), tostring(row.bytes),
        tostring(row.downloads),
        row.top and string.format("%s %d", row.top.name, row.top.downloads) or "-")
  end
  say("all", "", tostring(total.files), tostring(total.bytes), tostring(total.downloads), "")
end

local top_usage = "top [COUNT] [--area=NUMBER]"

-- top: the records downloaded most (of the board, or of one area): rank, area, name, count,
-- first description line.
commands.top = function(self, words)
  local options, rest = options_of(words, { area = true }, top_usage)
  if #rest > 1 or (rest[1] and not rest[1]:match("^%d+$")) then
    dosfile.refuse("usage: " .. top_usage)
  end
  local number = options.area and self:area(options.area).number
  for rank, top in ipairs(statistics.top(self, tonumber(rest[1] or "10"), number)) do
    say(tostring(rank), tostring(top.area.number), top.name, tostring(top.downloads),
        (top.description:gsub("[ \t]+$", "")))
  end
end

-- sort NUMBER name|date|size: the list written back in that order.
commands.sort = function(self, words)
  need(words, 2, "sort NUMBER name|date|size")
  local changed = maintenance.sort(self, self:area(words[1]), words[2]:lower())
  say(changed and "sorted" or "in order", words[1], words[2]:lower())
end

-- clean NUMBER [--mark]: the offline records removed (or marked); a line for each.
commands.clean = function(self, words)
  local options, rest = options_of(words, { mark = true }, "clean NUMBER [--mark]")
  need(rest, 1, "clean NUMBER [--mark]")
  for _, name in ipairs(maintenance.clean(self, self:area(rest[1]), options.mark ~= nil)) do
    say(options.mark and "marked" or "removed", rest[1], name)
  end
end

-- reread NUMBER NAME|MASK...: the descriptions read again from the archives.
commands.reread = function(self, words)
  if #words < 2 then dosfile.refuse("usage: reread NUMBER NAME|MASK...") end
  local area = self:area(words[1])
  local changed, problems = maintenance.reread(self, area,
                                               self:matching(area, { table.unpack(words, 2) }))
  for _, name in ipairs(changed) do say("reread", words[1], name) end
  for _, problem in ipairs(problems) do say("unchanged", words[1], problem[1], problem[2]) end
end

-- reformat NUMBER WIDTH [NAME|MASK...]: the descriptions wrapped again at the width.
commands.reformat = function(self, words)
  if #words < 2 or not words[2]:match("^%d+$") then
    dosfile.refuse("usage: reformat NUMBER WIDTH [NAME|MASK...]")
  end
  local area = self:area(words[1])
  local names = #words > 2 and self:matching(area, { table.unpack(words, 3) }) or nil
  for _, name in ipairs(maintenance.reformat(self, area, tonumber(words[2]), names)) do
    say("reformatted", words[1], name)
  end
end

-- copy FROM TO NAME|MASK...: the files and their records copied in one pass.
commands.copy = function(self, words)
  if #words < 3 then dosfile.refuse("usage: copy FROM TO NAME|MASK...") end
  local from, to = self:area(words[1]), self:area(words[2])
  local names = self:matching(from, { table.unpack(words, 3) })
  report(maintenance.copy_files(self, names, from, to), function(name)
    say("copied", name, words[1], words[2])
  end)
end

local age_usage = "age NUMBER DAYS list|delete|move TO"

-- age NUMBER DAYS list|delete|move TO: the files older than DAYS days, listed, deleted with
-- their records, or moved to another area.
commands.age = function(self, words)
  if #words < 3 or not words[2]:match("^%d+$") then dosfile.refuse("usage: " .. age_usage) end
  local area = self:area(words[1])
  local names = maintenance.older_than(self, area, tonumber(words[2]))
  local action = words[3]:lower()
  if action == "list" and #words == 3 then
    for _, name in ipairs(names) do say("older", words[1], name) end
  elseif action == "delete" and #words == 3 then
    report(self:delete_files(area, names), function(name) say("deleted", words[1], name) end)
  elseif action == "move" and #words == 4 then
    report(self:move_files(names, area, self:area(words[4])), function(name)
      say("moved", name, words[1], words[4])
    end)
  else
    dosfile.refuse("usage: " .. age_usage)
  end
end

local zip_usage = "zip NUMBER NAME|MASK... [--no-advert]"

-- zip NUMBER NAME|MASK...: the archives repacked as ZIP (with the board's advert file, when it
-- has one, unless --no-advert); a line for each: number, old name, new name, members.
commands.zip = function(self, words)
  local options, rest = options_of(words, { ["no-advert"] = true }, zip_usage)
  if #rest < 2 then dosfile.refuse("usage: " .. zip_usage) end
  local area = self:area(rest[1])
  for _, name in ipairs(self:matching(area, { table.unpack(rest, 2) })) do
    local new, members = convert.to_zip(self, area, name, not options["no-advert"])
    say("converted", rest[1], name, new, tostring(members))
  end
end

-- print-list NUMBER|all [new]: the file list of an area, or of every area (ALLFILES), or only
-- their new files (NEWFILES), as a report on the printer: a title with the date, each area's
-- number and name, a line per entry (name, size, date, first description line), a form feed.
commands["print-list"] = function(self, words)
  if #words < 1 or #words > 2 or (words[2] and words[2]:lower() ~= "new") then
    dosfile.refuse("usage: print-list NUMBER|all [new]")
  end
  local only_new = words[2] ~= nil
  local areas = words[1]:lower() == "all" and self:areas() or { self:area(words[1]) }
  if not ISPRINTER() then
    dosfile.refuse("the printer is not ready (doslayer run --printer=FILE gives it one)")
  end
  local printed = 0
  SET(_SET_DEVICE, "PRINTER")
  SAY(0, 0, (only_new and "New files" or "All files") .. "  " .. DTOC(DATE()))
  for _, area in ipairs(areas) do
    SAY(PROW() + 2, 0, tostring(area.number) .. "  " .. area.name)
    for _, entry in ipairs((self:entries(area))) do
      if not only_new or entry.flag == "new" then
        local file, record = entry.file, entry.record
        local size = file and file.size or (record and record.size) or nil
        local date = file and file.date or record_date(record)
        SAY(PROW() + 1, 0, PADR(entry.name, 13) .. PADL(size and tostring(size) or "-", 9) ..
                           "  " .. PADR(iso_date(date), 10) .. "  " ..
                           (record and record.description[1] or ""))
        printed = printed + 1
      end
    end
  end
  EJECT()
  SET(_SET_DEVICE, "SCREEN")
  say("printed", tostring(printed))
end

commands.users = function(self, words)
  need(words, 0, "users")
  for _, user in ipairs(self:users():all()) do
    say(user.name, tostring(user.level), tostring(user.uploads), tostring(user.upbytes),
        tostring(user.downloads), tostring(user.dnbytes), iso_date(user.lastupload))
  end
end

commands.errors = function(self, words)
  need(words, 0, "errors")
  for _, line in ipairs(self.logs:errors()) do say(line) end
end

-- The words of a batch line: blanks separate them, "double quotes" keep blanks inside one.
local function split_words(line)
  local words = {}
  local position = 1
  while true do
    local start = line:find("%S", position)
    if not start then break end
    if line:sub(start, start) == '"' then
      local stop = line:find('"', start + 1, true)
      if not stop then dosfile.refuse("a quote is not closed: " .. line) end
      words[#words + 1] = line:sub(start + 1, stop - 1)
      position = stop + 1
    else
      local stop = line:find("%s", start) or #line + 1
      words[#words + 1] = line:sub(start, stop - 1)
      position = stop
    end
  end
  return words
end

local function run_command(self, name, words)
  local command = commands[name]
  if not command or name == "batch" then dosfile.refuse("unknown command " .. tostring(name)) end
  command(self, words)
end

commands.batch = function(self, words)
  need(words, 1, "batch DOSFILE")
  local bytes, code = dosfile.read(words[1])
  if not bytes then dosfile.fail("reading " .. words[1], code) end
  for line in bytes:gmatch("[^\r\n]+") do
    local parts = split_words(line)
    if #parts > 0 and not parts[1]:match("^;") then
      local name = table.remove(parts, 1)
      run_command(self, name, parts)
    end
  end
end

local function main(...)
  -- The DOS clock of a BBS machine is the real date and time: the batch commands take the
  -- host's local time, so upload dates, the logs and the user table carry today's date.
  local now = os.date("*t")
  dosfile.set_clock(now.year, now.month, now.day, now.hour, now.min, now.sec)
  local words = { ... }
  if #words < 2 then
    local names = {}
    for name in pairs(commands) do names[#names + 1] = name end
    table.sort(names)
    dosfile.refuse("usage: main.lua CONFIG COMMAND ... (commands: " .. table.concat(names, ", ") ..
                   ")")
  end
  local config_path = table.remove(words, 1)
  local name = table.remove(words, 1)
  if not commands[name] then dosfile.refuse("unknown command " .. name) end
  local self = manager.open(config_path, name == "add-area")
  local ok, failure = pcall(commands[name], self, words)
  if not ok and not (type(failure) == "table" and failure.logged) then
    self.logs:failure(name, failure)
  end
  self:close()
  if not ok then error(failure, 0) end
end

local ok, failure = pcall(main, ...)
if not ok then
  io.stdout:flush()
  io.stderr:write(tostring(failure):gsub("[\r\n]+", " "), "\n")
  os.exit(1)
end
