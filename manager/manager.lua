-- The file-area manager's data: the areas of a configuration, their file lists joined with
-- their folders, imports, moves, renames, deletions, the user table and the logs. The batch
-- commands (main.lua) and the screens call this module; every change takes its locks
-- (locks.lua), re-reads what it changes and replaces a list whole (dosfile.replace).
--
-- Failures raise a Failure (dosfile.lua); `Manager:run(doing, work)` runs a change, logs a
-- failure in the error log and raises it again.
local archive = require("archive")
local config = require("config")
local dosfile = require("dosfile")
local filelist = require("filelist")
local locks = require("locks")
local logs = require("logs")
local users = require("users")

local manager = {}

local Manager = {}
Manager.__index = Manager

manager.list_name = "FILES.BBS"

-- The files kept beside a configuration.
function manager.paths(config_path)
  return {
    config = config_path,
    users = config.beside(config_path, "USERS.DBF"),
    errors = config.beside(config_path, "ERRORS.LOG"),
    uploads = config.beside(config_path, "UPLOADS.LOG"),
    locks = config.beside(config_path, "AREAS.LCK"),
  }
end

-- Opens the manager over a configuration. With `allow_missing`, a missing configuration
-- counts as one without areas (add-area makes it); a damaged one always raises.
function manager.open(config_path, allow_missing)
  local self = setmetatable({ paths = manager.paths(config_path) }, Manager)
  self.locks = locks.open(self.paths.locks)
  self.logs = logs.open(self.paths.errors, self.paths.uploads, self.locks)
  local ok, result = pcall(function()
    return self.locks:with({ locks.configuration }, function() return config.load(config_path) end)
  end)
  if ok then
    self.config = result
  elseif allow_missing and dosfile.is_failure(result) and (result.code == 2 or result.code == 3)
      and not dosfile.exists(config_path) then
    self.config = config.parse("", config_path)
  else
    self.logs:failure("reading the configuration " .. config_path, result)
    self.locks:close()
    if type(result) == "table" then result.logged = true end
    error(result, 0)
  end
  return self
end

function Manager:close()
  if self.user_table then self.user_table:close() end
  self.locks:close()
end

-- Runs `work`; a failure is written to the error log (what was being done, the message, the
-- DOS error code and DOS_ERROR) and raised again.
function Manager:run(doing, work)
  -- A change (or a failed one, part done) leaves no reading of an area kept.
  self.kept_entries = nil
  -- Only the outermost change logs: a change made of others (a download edits a record) logs
  -- its failure once, under its own name.
  self.depth = (self.depth or 0) + 1
  local results = table.pack(pcall(work))
  self.depth = self.depth - 1
  if not results[1] then
    self:forget_lists()
    local failure = results[2]
    local logged = type(failure) == "table" and failure.logged
    if self.depth == 0 and not logged then
      self.logs:failure(doing, failure)
      if type(failure) == "table" then failure.logged = true end
    end
    error(failure, 0)
  end
  return table.unpack(results, 2, results.n)
end

function Manager:areas()
  return self.config.areas
end

function Manager:area(number)
  return self.config:area(number)
end

-- Adds an area to the configuration (made when missing); the lines already there are kept.
function Manager:add_area(area)
  area.format = area.format or "plain"
  area.level = area.level or 0
  return self:run("adding area " .. tostring(area.number), function()
    area.folder = config.canonical_folder(area.folder)
    if not ISDIR(area.folder) then dosfile.refuse("there is no folder " .. area.folder) end
    self.locks:with({ locks.configuration }, function()
      dosfile.recover(self.paths.config)
      local current
      if dosfile.exists(self.paths.config) then
        current = config.load(self.paths.config)
      else
        current = config.parse("", self.paths.config)
      end
      dosfile.replace(self.paths.config, current:with_area(area))
      self.config = config.load(self.paths.config)
    end)
  end)
end

-- Makes `areas` (a list of areas with all seven fields) the configuration's areas, in that
-- order (Config:with_areas): the configuration screen's edits, written at once when the user
-- confirms them. Every folder must be there.
function Manager:set_areas(areas)
  return self:run("changing the areas", function()
    for _, area in ipairs(areas) do
      area.folder = config.canonical_folder(area.folder)
      if not ISDIR(area.folder) then dosfile.refuse("there is no folder " .. area.folder) end
    end
    self.locks:with({ locks.configuration }, function()
      dosfile.recover(self.paths.config)
      local current = config.load(self.paths.config)
      dosfile.replace(self.paths.config, current:with_areas(areas))
      self.config = config.load(self.paths.config)
    end)
  end)
end

-- Changes area `number` to the fields of `area` (all seven, as add_area takes them), or takes
-- it out of the configuration when `area` is nil; its folder and files stay as they are.
function Manager:change_area(number, area)
  return self:run("changing area " .. tostring(number), function()
    if area then
      area.folder = config.canonical_folder(area.folder)
      if not ISDIR(area.folder) then dosfile.refuse("there is no folder " .. area.folder) end
    end
    self.locks:with({ locks.configuration }, function()
      local current = config.load(self.paths.config)
      dosfile.replace(self.paths.config, current:with_changed_area(tonumber(number), area))
      self.config = config.load(self.paths.config)
    end)
  end)
end

-- An area's list: in its folder, or, for a read-only (CD-ROM) area, in the folder the
-- configuration names for it.
local function list_path(area)
  return dosfile.join(area.list_folder or area.folder, manager.list_name)
end

-- Refuses a change that would write to a read-only (CD-ROM) area's folder.
function manager.check_writable(area)
  if area.read_only then
    dosfile.refuse(string.format("area %d is read-only (a CD-ROM): nothing is written to its " ..
                                 "folder %s", area.number, area.folder))
  end
end

-- The list's bytes now, or nil when the area has no list yet.
local function list_bytes(area)
  return (dosfile.read(list_path(area)))
end

-- Puts a list back as it was before a change that failed (`before` nil: there was none): a
-- replacement left half-way is removed, and the list is written again only when it differs.
local function restore_list(area, before)
  local path = list_path(area)
  local replacement = dosfile.replacement_name(path)
  if dosfile.exists(replacement) then dosfile.erase(replacement) end
  local now = dosfile.read(path)
  if now == before then return end
  if before == nil then
    dosfile.erase(path)
  else
    dosfile.replace(path, before)
  end
end

-- Puts the area's list back to `before` when it still holds `after`, the bytes a change wrote
-- (a list another program has changed since is left as it is).
function Manager:take_back_list(area, before, after)
  self:forget_lists()
  self.locks:with({ area.number }, function()
    if list_bytes(area) == after then restore_list(area, before) end
  end)
end

-- The lists kept parsed: the last few areas' lists with the bytes they were read from.
local kept_lists = 4

-- Keeps a parsed list of an area (the oldest kept one goes when there are more).
function Manager:keep_list(area, bytes, list)
  local kept = self.kept or {}
  self.kept = kept
  for index, entry in ipairs(kept) do
    if entry.number == area.number then
      table.remove(kept, index)
      break
    end
  end
  table.insert(kept, 1, { number = area.number, bytes = bytes, list = list })
  if #kept > kept_lists then kept[#kept] = nil end
end

-- Forgets the lists kept parsed (a change failed: a list may differ from its file).
function Manager:forget_lists()
  self.kept = nil
end

-- The area's file list as it is now (an empty list when the area has none yet). The list is
-- read every time; when its bytes are the ones a list kept parsed was read from (or written
-- as) and that list has no change pending, the kept list is given again, not parsed anew.
function Manager:read_list(area)
  local path = list_path(area)
  return self.locks:with({ area.number }, function()
    dosfile.recover(path)
    local bytes, code = dosfile.read(path)
    if not bytes and code ~= 2 then dosfile.fail("reading " .. path, code) end
    if not bytes and area.list_folder then
      -- A CD-ROM area without its list yet starts from the list on the disc, if it has one;
      -- the first change writes the list in the list folder.
      local disc = dosfile.read(dosfile.join(area.folder, manager.list_name))
      if disc then
        local list = filelist.parse(disc)
        list.exists = false
        return list
      end
    end
    for _, entry in ipairs(self.kept or {}) do
      if entry.number == area.number and bytes and entry.bytes == bytes and
          entry.list:unchanged() then
        return entry.list
      end
    end
    local list = filelist.parse(bytes or "")
    list.exists = bytes ~= nil
    if bytes then self:keep_list(area, bytes, list) end
    return list
  end)
end

-- The bytes a list had when it was read, nil when the area had no list.
local function bytes_read(list)
  return list.exists and list.original or nil
end

-- Writes a list in place of the area's (the caller holds the area's lock): replaced whole, or,
-- when the one change is a record rewritten to the same length (an edited counter or
-- description, a rename to a name as long), those bytes written over the record's own.
function Manager:write_list(area, list)
  local at, bytes = list:in_place_change()
  local written
  if at and list.exists then
    dosfile.write_at(list_path(area), at - 1, bytes)
    written = list.original:sub(1, at - 1) .. bytes .. list.original:sub(at + #bytes)
  else
    written = list:bytes()
    dosfile.replace(list_path(area), written)
  end
  list.exists = true
  list:rebase(written, at ~= nil)
  self:keep_list(area, written, list)
end

local function is_own_file(name)
  return name == manager.list_name or name == dosfile.replacement_name(manager.list_name)
end

-- The size DOS gives a file of 4 GiB or more.
local largest_dos_size = 4294967295

-- A file's size as the screens and the batch commands show it: the host's, marked with "*",
-- where DOS cannot give it.
function manager.size_text(file)
  return string.format("%d", file.size) .. (file.host_size and "*" or "")
end

-- A file's date as YYYYMMDD, made from DOS's date value when first asked for (joining a big
-- folder needs only the names).
local File = { __index = function(file, key)
  if key ~= "date" then return nil end
  local date = DTOS(rawget(file, "stamp"))
  rawset(file, "date", date)
  return date
end }

-- The files of a folder as DOS lists them: name -> {name, size, date "YYYYMMDD", time}, and
-- the names in order. The list file and its replacement are not files of the area; they come
-- third, by name, for a record that names the list itself.
function manager.folder_files(folder)
  if not ISDIR(folder) then dosfile.refuse("there is no folder " .. folder) end
  local by_name, names, own = {}, {}, {}
  for _, entry in ipairs(DIRECTORY(dosfile.join(folder, "*.*"))) do
    local name = entry[1]
    local size = math.tointeger(entry[2]) or entry[2]
    local file = setmetatable({ name = name, size = size, stamp = entry[3], time = entry[4] },
                              File)
    if size >= largest_dos_size then
      -- DOS keeps sizes in 32 bits: a file of 4 GiB or more has the host's size, marked.
      local host_size = HOST_SIZE(dosfile.join(folder, name))
      if host_size then file.size, file.host_size = math.tointeger(host_size) or host_size, true end
    end
    if is_own_file(name) then
      own[name] = file
    else
      by_name[name] = file
      names[#names + 1] = name
    end
  end
  -- DOS lists a folder in its host names' order, which is the names' own for 8.3 host names:
  -- only a folder with aliases needs sorting.
  for index = 2, #names do
    if names[index - 1] > names[index] then
      table.sort(names)
      break
    end
  end
  return by_name, names, own
end

-- The list joined with the folder: one entry per record ({record, file, flag}) in list order,
-- flag "offline" when its file is missing, then one per file that no record lists (flag
-- "new"), in name order. A record naming the list itself (CD-ROM lists have one) is joined with
-- the list file (`own`, from folder_files), never offline while the list is there. Counts of
-- listed, new and offline come too.
function manager.join(list, files, names, own)
  local entries, listed = {}, {}
  local counts = { listed = 0, new = 0, offline = 0 }
  for _, record in ipairs(list:records()) do
    local file = files[record.name] or own and own[record.name]
    entries[#entries + 1] = { name = record.name, record = record, file = file,
                              flag = file and "-" or "offline" }
    counts.listed = counts.listed + 1
    if not file then counts.offline = counts.offline + 1 end
    listed[record.name] = true
  end
  for _, name in ipairs(names) do
    if not listed[name] then
      entries[#entries + 1] = { name = name, file = files[name], flag = "new" }
      counts.new = counts.new + 1
    end
  end
  return entries, counts
end

-- The area's entries (see join), read now.
-- "YYYYMMDDhh:mm:ss" of a DIRECTORY row's date and time.
local function row_stamp(row)
  return DTOS(row[3]) .. row[4]
end

-- What a reading of the area depends on, as DOS lists it: the list's size, date and time and
-- the folder's own date and time (which move with every file added to or removed from it).
-- Nil when it cannot be told: a folder that is a drive's root has no entry of its own, and a
-- stamp from the last two seconds of the host's clock (DOS keeps times to two seconds, in the
-- host's local time) could hide a change made in the same two seconds.
local function area_stamp(area)
  local parent, folder_name = area.folder:match("^(.*)\\([^\\]+)$")
  if not folder_name then return nil end
  local folder = DIRECTORY(area.folder, "D")[1]
  if not folder then return nil end
  local list = DIRECTORY(list_path(area))[1]
  local stamps = { row_stamp(folder) }
  if list then stamps[2] = row_stamp(list) end
  local settled = os.date("%Y%m%d%H:%M:%S", os.time() - 2)
  for _, stamp in ipairs(stamps) do
    if stamp >= settled then return nil end
  end
  return stamps[1] .. "|" .. (list and (list[2] .. "|" .. stamps[2]) or "no list") .. "|" .. parent
end

-- The area's entries (see join). A reading is kept per area while its stamp holds (area_stamp)
-- and no change of this manager has been made since, so that going back and forth between the
-- areas and an area does not read and join a big list again; each call gets its own table of
-- the entries, in list order.
function Manager:entries(area)
  self.kept_entries = self.kept_entries or {}
  local stamp = area_stamp(area)
  local kept = self.kept_entries[area.number]
  if not (stamp and kept and kept.stamp == stamp and kept.folder == area.folder) then
    local list = self:read_list(area)
    local files, names, own = manager.folder_files(area.folder)
    local entries, counts = manager.join(list, files, names, own)
    kept = { stamp = stamp, folder = area.folder, entries = entries, counts = counts, list = list }
    self.kept_entries[area.number] = stamp and kept or nil
  end
  return table.move(kept.entries, 1, #kept.entries, 1, {}), kept.counts, kept.list
end

-- The user table, opened on first use.
function Manager:users()
  if not self.user_table then
    self.user_table = users.open(self.paths.users, function(work)
      self.locks:with({ locks.user_table }, work)
    end)
  end
  return self.user_table
end

-- A user's name as a download or an upload credits it: some text that is not all blanks.
local function check_user(name)
  if type(name) ~= "string" or not name:find("%S") then
    dosfile.refuse("a download or an upload needs the user's name")
  end
  return name
end

local function today()
  local year, month, day = dosfile.now()
  return string.format("%04d%02d%02d", year, month, day)
end

-- Credits an upload of `files` files (1 when not given) of `bytes` in all to the user (added
-- when missing).
function Manager:credit_upload(name, bytes, files)
  return self:users():update(name, function(user)
    user.uploads = user.uploads + (files or 1)
    user.upbytes = user.upbytes + bytes
    user.lastupload = today()
  end)
end

function Manager:credit_download(name, bytes)
  return self:users():update(name, function(user)
    user.downloads = user.downloads + 1
    user.dnbytes = user.dnbytes + bytes
  end)
end

-- The description an uploader put inside an archive (FILE_ID.DIZ, else DESC.SDI), as lines
-- without trailing blanks or control bytes, at most 10; nil when there is none, and then as a
-- second result the reason when the archive or its description could not be read.
function manager.archive_description(path)
  local text, problem = archive.description(path)
  if not text then return nil, problem end
  local lines = {}
  for line in (text:gsub("\26.*$", "") .. "\n"):gmatch("([^\n]*)\n") do
    line = line:gsub("[%c]", " "):gsub("%s+$", "")
    if line ~= "" or #lines > 0 then lines[#lines + 1] = line end
  end
  while #lines > 0 and lines[#lines] == "" do lines[#lines] = nil end
  while #lines > 10 do lines[#lines] = nil end
  if #lines == 0 then return nil end
  return lines
end

local function file_date(file)
  local date = file.date
  return { year = tonumber(date:sub(1, 4)), month = tonumber(date:sub(5, 6)),
           day = tonumber(date:sub(7, 8)) }
end

-- A record of the area's form for a file of the folder.
local function new_record(area, file, description)
  return {
    name = file.name, name_text = file.name, sized = area.format == "sized", size = file.size,
    date = file_date(file), time = file.time, description = description or { "" },
  }
end

-- Moves a file to another folder keeping its date and time: a DOS rename on one drive, a copy
-- (F_SETDATE and F_SETTIME on the copy) and a deletion across drives. Returns a function that
-- undoes it, and for a copy the function that deletes the original (the last step).
local function move_file(from_path, to_path)
  if dosfile.drive_of(from_path) == dosfile.drive_of(to_path) then
    dosfile.rename(from_path, to_path)
    return function() dosfile.rename(to_path, from_path) end, nil
  end
  dosfile.copy(from_path, to_path)
  return function() dosfile.erase(to_path) end, function() dosfile.erase(from_path) end
end

-- Runs the undo steps of a change that failed, newest first; a failed undo is logged too.
function Manager:undo(doing, steps)
  self:forget_lists()
  for index = #steps, 1, -1 do
    local ok, failure = pcall(steps[index])
    if not ok then self.logs:failure("undoing " .. doing, failure) end
  end
end

-- The steps of one change: `step(work, back)` notes `back` (how to undo the step, noted before
-- it runs, so a step cut off half-way is undone too), runs `work` and notes the function it
-- returns (how to undo it once done). When a step fails, everything noted is undone, newest
-- first, and the failure is raised.
function Manager:steps(doing)
  local undo = {}
  return function(work, back)
    if back then undo[#undo + 1] = back end
    local ok, result = pcall(work)
    if not ok then
      self:undo(doing, undo)
      error(result, 0)
    end
    if type(result) == "function" then undo[#undo + 1] = result end
  end
end

-- What a bulk change reports: the names done, the failures ({name, failure}) and whether the
-- user cancelled it before the end. `progress(index, count, name)`, when given, is called
-- before each file; when it returns false the change stops there (the files done so far stay
-- done, and the lists are written for them).
local function new_outcome()
  return { done = {}, failures = {}, cancelled = false }
end

local function wants_to_go_on(progress, index, count, name)
  return not progress or progress(index, count, name) ~= false
end

-- Notes a failure of one file of a bulk change: in the outcome and in the error log.
function Manager:file_failed(outcome, doing, name, failure)
  outcome.failures[#outcome.failures + 1] = { name, failure }
  self.logs:failure(doing, failure)
  if type(failure) == "table" then failure.logged = true end
end

-- A failure of the whole of a bulk change (its lists could not be written): every file counts
-- as failed, none as done.
function Manager:all_failed(outcome, doing, failure)
  self.logs:failure(doing, failure)
  if type(failure) == "table" then failure.logged = true end
  for _, name in ipairs(outcome.done) do
    outcome.failures[#outcome.failures + 1] = { name, failure }
  end
  outcome.done = {}
end

-- Runs a one-file change made with a bulk function: its failure is raised (it is logged).
local function single(outcome)
  local failure = outcome.failures[1]
  if failure then error(failure[2], 0) end
  return outcome
end

-- Imports the area's new files: those in its upload folder are moved in first (with `only`,
-- those of its names alone; the others wait on), then every file no record lists gets one,
-- with the description from its archive (or none). Once the list is written, `uploader` is
-- credited with them all in one change of the user's record (when that fails the list is
-- taken back) and the upload log gets a line for each. With
-- `only` (a list of names), only those files are imported (a screen imports the one a sysop
-- picked). An archive whose description cannot be read (damaged, or packed in a way that
-- cannot be unpacked here) still gets its record, with an empty description; the reason is
-- in the record's `problem`, and in the error log. `progress` as for the bulk changes.
-- Returns the records added, in name order.
function Manager:import(area, uploader, only, progress)
  uploader = check_user(uploader or "Sysop")
  manager.check_writable(area)
  local doing = "import into area " .. area.number
  local before, after
  local added = self:run(doing, function()
    return self.locks:with({ area.number }, function()
      local list = self:read_list(area)
      -- The folder is listed once: an upload moved in joins it as the upload folder listed it
      -- (a move keeps the file's size, date and time).
      local files, names = manager.folder_files(area.folder)
      if area.upload then
        local waiting, waiting_names = manager.folder_files(area.upload)
        local moved = false
        for _, name in ipairs(waiting_names) do
          local chosen = not only or manager.named_in(only, name)
          if not chosen then
            local _ = name  -- an upload not chosen waits on in the upload folder
          elseif files[name] or list:find(name) then
            self.logs:failure(doing, string.format("%s waits in %s but area %d has a file of " ..
                              "that name already", name, area.upload, area.number))
          else
            local _, finish = move_file(dosfile.join(area.upload, name),
                                        dosfile.join(area.folder, name))
            if finish then finish() end
            files[name] = waiting[name]
            names[#names + 1] = name
            moved = true
          end
        end
        if moved then table.sort(names) end
      end
      local wanted = nil
      if only then
        wanted = {}
        for _, name in ipairs(only) do wanted[name:upper()] = true end
      end
      local chosen = {}
      for _, name in ipairs(names) do
        if not list:find(name) and (not wanted or wanted[name]) then chosen[#chosen + 1] = name end
      end
      local records = {}
      for index, name in ipairs(chosen) do
        if not wants_to_go_on(progress, index, #chosen, name) then break end
        local description, problem = manager.archive_description(dosfile.join(area.folder, name))
        if problem then
          self.logs:failure(string.format("import into area %d %s", area.number, name),
                            "the description cannot be read: " .. problem)
        end
        local record = list:add(new_record(area, files[name], description), area.format)
        record.uploader, record.problem = uploader, problem
        records[#records + 1] = record
      end
      if #records > 0 then
        before = bytes_read(list)
        after = list:bytes()
        self:write_list(area, list)
      end
      return records
    end)
  end)
  if #added > 0 then
    self:run(doing, function()
      local files, bytes = {}, 0
      for _, record in ipairs(added) do
        files[#files + 1] = { name = record.name, size = record.size or 0 }
        bytes = bytes + (record.size or 0)
      end
      -- When the uploader cannot be credited, the records are taken out again (unless another
      -- program changed the list since), so the next import lists and credits them once.
      local credited, failure = pcall(self.credit_upload, self, uploader, bytes, #added)
      if not credited then
        self:undo(doing, { function() self:take_back_list(area, before, after) end })
        error(failure, 0)
      end
      self.logs:uploads(area.number, files, uploader)
    end)
  end
  return added
end

-- The names DOS gives its devices, with any extension: no file can have them.
local device_names = { CON = true, PRN = true, AUX = true, NUL = true, COM1 = true, COM2 = true,
                       COM3 = true, COM4 = true, LPT1 = true, LPT2 = true, LPT3 = true,
                       ["CLOCK$"] = true }

local function check_name(name)
  if not filelist.is_dos_name(name) then dosfile.refuse(name .. " is not a DOS file name") end
  if device_names[name:upper():match("^[^.]*")] then
    dosfile.refuse(name:upper() .. " is the name of a DOS device, not of a file")
  end
  return name:upper()
end

-- True when `names` (a list) holds `name`, compared as DOS compares names.
function manager.named_in(names, name)
  for _, wanted in ipairs(names) do
    if wanted:upper() == name:upper() then return true end
  end
  return false
end

-- A count with its noun, singular or plural as the count needs ("1 file", "2 files").
function manager.count(count, noun)
  return string.format("%d %s%s", count, noun, count == 1 and "" or "s")
end

-- Why `name` cannot be a file's name (it is no DOS name, or a device's), or nil: for a screen
-- to refuse it before asking.
function manager.name_problem(name)
  local ok, failure = pcall(check_name, name)
  if ok then return nil end
  return failure.message or tostring(failure)
end

-- The names of an area's records and files that match any of `masks` (DOS wildcards `*` and
-- `?`, or plain names), in list order and then by name; a plain name is kept even when the
-- area has no such file (the change then names it as missing).
function Manager:matching(area, masks)
  local list = self:read_list(area)
  local _, file_names = manager.folder_files(area.folder)
  local names, seen = {}, {}
  local function take(name)
    if not seen[name] then
      seen[name] = true
      names[#names + 1] = name
    end
  end
  for _, mask in ipairs(masks) do
    if not mask:find("[*?]") then
      take(mask:upper())
    else
      local matches = manager.wildcard_matcher(mask)
      for _, record in ipairs(list:records()) do
        if matches(record.name) then take(record.name) end
      end
      for _, name in ipairs(file_names) do
        if matches(name) then take(name) end
      end
    end
  end
  return names
end

-- A function telling whether a name matches a DOS wildcard pattern (`*` any run, `?` any one
-- character; case not regarded; "*.*" and "*" match every name).
function manager.wildcard_matcher(mask)
  mask = mask:upper()
  if mask == "*.*" or mask == "*" then return function() return true end end
  local escaped = mask:gsub("[%^%$%(%)%%%.%[%]%+%-]", "%%%0")
  local pattern = "^" .. escaped:gsub("%*", ".*"):gsub("%?", ".") .. "$"
  return function(name) return name:upper():find(pattern) ~= nil end
end

-- Renames files of an area with their records, in one pass: the list is read once under the
-- area's lock, each file renamed in turn, and the list written once at the end. `pairs` is a
-- list of {old, new}. A file that is offline has only its records renamed, a new file only
-- itself; every record of the old name is renamed. A name that is no DOS name, that the area
-- has already (or that an earlier pair of this change takes) is refused for that pair. When
-- the list cannot be written, every file renamed is renamed back. Returns the outcome.
function Manager:rename_files(area, pairs_list, progress)
  local outcome = new_outcome()
  local doing_all = string.format("rename of %s in area %d", manager.count(#pairs_list, "file"),
                                  area.number)
  self:run(doing_all, function()
    self.locks:with({ area.number }, function()
      local list = self:read_list(area)
      local files = manager.folder_files(area.folder)
      local before = bytes_read(list)
      local undo, renamed = {}, false
      for index, pair in ipairs(pairs_list) do
        local old_text, new_text = pair[1], pair[2]
        if not wants_to_go_on(progress, index, #pairs_list, old_text:upper()) then
          outcome.cancelled = true
          break
        end
        local doing = string.format("rename in area %d %s to %s", area.number, old_text:upper(),
                                    new_text:upper())
        local ok, failure = pcall(function()
          local old, new = check_name(old_text), check_name(new_text)
          if not list:find(old) and not files[old] then
            dosfile.refuse(string.format("area %d has no file %s", area.number, old))
          end
          if list:find(new) or files[new] then
            dosfile.refuse(string.format("area %d has a file %s already", area.number, new))
          end
          if files[old] then
            manager.check_writable(area)
            local from, to = dosfile.join(area.folder, old), dosfile.join(area.folder, new)
            dosfile.rename(from, to)
            undo[#undo + 1] = function() dosfile.rename(to, from) end
            files[new], files[old] = files[old], nil
          end
          if list:rename(old, new) then renamed = true end
        end)
        if ok then outcome.done[#outcome.done + 1] = old_text:upper() else
          self:file_failed(outcome, doing, old_text:upper(), failure)
        end
      end
      if renamed then
        local ok, failure = pcall(function() self:write_list(area, list) end)
        if not ok then
          self:undo(doing_all, { function() restore_list(area, before) end })
          self:undo(doing_all, undo)
          self:all_failed(outcome, doing_all, failure)
        end
      end
    end)
  end)
  return outcome
end

-- Renames a file of an area and its records together (see rename_files); raises its failure.
function Manager:rename(area, old, new)
  return single(self:rename_files(area, { { old, new } }))
end

-- Deletes files of an area with their records, in one pass: the list is read once under the
-- area's lock and written once without the records of every file, then the files are deleted
-- in turn. The records of a file that cannot be deleted (and of those not reached when the
-- user cancels) are put back with a second write of the list. Returns the outcome.
function Manager:delete_files(area, names, progress)
  local outcome = new_outcome()
  local doing_all = string.format("deletion of %s in area %d", manager.count(#names, "file"),
                                  area.number)
  self:run(doing_all, function()
    manager.check_writable(area)
    self.locks:with({ area.number }, function()
      local list = self:read_list(area)
      local files = manager.folder_files(area.folder)
      local before = bytes_read(list)
      local wanted, order = {}, {}
      for _, name_text in ipairs(names) do
        local ok, failure = pcall(function()
          local name = check_name(name_text)
          if #list:find_all(name) == 0 and not files[name] then
            dosfile.refuse(string.format("area %d has no file %s", area.number, name))
          end
          if not wanted[name] then
            wanted[name] = true
            order[#order + 1] = name
          end
        end)
        if not ok then
          self:file_failed(outcome, string.format("delete in area %d %s", area.number,
                                                  name_text:upper()), name_text:upper(), failure)
        end
      end
      local removed = list:remove_names(wanted)
      if next(removed) then
        local ok, failure = pcall(function() self:write_list(area, list) end)
        if not ok then
          self:undo(doing_all, { function() restore_list(area, before) end })
          for _, name in ipairs(order) do
            self:file_failed(outcome, doing_all, name, failure)
          end
          return
        end
      end
      -- The names whose files stay (a failed deletion, or not reached): their records go back.
      local kept = {}
      for index, name in ipairs(order) do
        if not wants_to_go_on(progress, index, #order, name) then
          outcome.cancelled = true
          for rest = index, #order do kept[order[rest]] = true end
          break
        end
        local doing = string.format("delete in area %d %s", area.number, name)
        local ok, failure = true, nil
        if files[name] then
          ok, failure = pcall(dosfile.erase, dosfile.join(area.folder, name))
        end
        if ok then outcome.done[#outcome.done + 1] = name else
          kept[name] = true
          self:file_failed(outcome, doing, name, failure)
        end
      end
      if next(kept) and next(removed) then
        local ok, failure = pcall(function()
          local again = filelist.parse(before or "")
          local drop = {}
          for name in pairs(wanted) do
            if not kept[name] then drop[name] = true end
          end
          again:remove_names(drop)
          dosfile.replace(list_path(area), again:bytes())
        end)
        if not ok then self.logs:failure("putting back records after " .. doing_all, failure) end
      end
    end)
  end)
  return outcome
end

-- Deletes a file of an area and its records (see delete_files); raises its failure.
function Manager:delete(area, name)
  return single(self:delete_files(area, { name }))
end

-- Moves files and their records from one area to another in one pass, keeping each file's
-- date and time: both lists are read once under both areas' locks; each file goes into the
-- new folder in turn (renamed, or copied across drives) and its records (all of its name) from
-- one list to the other in memory; then the new area's list is written, the old area's, and
-- (across drives) the originals are deleted. A file that cannot be moved is named in the
-- outcome and the others go on; when a list cannot be written, every step is undone, newest
-- first, so both lists and both folders are as they were. Returns the outcome.
function Manager:move_files(names, from, to, progress)
  local outcome = new_outcome()
  local doing_all = string.format("move of %s from area %d to area %d",
                                  manager.count(#names, "file"), from.number, to.number)
  self:run(doing_all, function()
    if from.number == to.number then dosfile.refuse("the areas are the same") end
    manager.check_writable(from)
    manager.check_writable(to)
    self.locks:with({ from.number, to.number }, function()
      local from_list, to_list = self:read_list(from), self:read_list(to)
      local from_files = manager.folder_files(from.folder)
      local to_files = manager.folder_files(to.folder)
      local from_before, to_before = bytes_read(from_list), bytes_read(to_list)
      local step = self:steps(doing_all)
      local finishes, changed, leaving = {}, false, {}
      for index, name_text in ipairs(names) do
        if not wants_to_go_on(progress, index, #names, name_text:upper()) then
          outcome.cancelled = true
          break
        end
        local doing = string.format("move %s from area %d to area %d", name_text:upper(),
                                    from.number, to.number)
        local ok, failure = pcall(function()
          local name = check_name(name_text)
          local records = leaving[name] and {} or from_list:find_all(name)
          local file = from_files[name]
          if #records == 0 and not file then
            dosfile.refuse(string.format("area %d has no file %s", from.number, name))
          end
          if to_list:find(name) or to_files[name] then
            dosfile.refuse(string.format("area %d has a file %s already", to.number, name))
          end
          if file then
            local back, finish = move_file(dosfile.join(from.folder, name),
                                           dosfile.join(to.folder, name))
            step(function() return back end)
            if finish then
              finishes[#finishes + 1] = { name = name, finish = finish, back = back }
            end
            from_files[name], to_files[name] = nil, file
          end
          -- The records go over as they were written when the two lists have the same form;
          -- otherwise they are written in the new list's form, with the file's size and date.
          -- They leave the old list in one pass at the end.
          leaving[name] = true
          if #records == 0 then records = { new_record(to, file, nil) } end
          local form = to_list:form(to.format)
          for _, record in ipairs(records) do
            if file and record.raw and (record.sized and "sized" or "plain") ~= form then
              record.size, record.date, record.time = file.size, file_date(file), file.time
            end
            to_list:add(record, to.format)
          end
          changed = true
        end)
        if ok then outcome.done[#outcome.done + 1] = name_text:upper() else
          self:file_failed(outcome, doing, name_text:upper(), failure)
        end
      end
      if not changed then return end
      from_list:remove_names(leaving)
      local ok, failure = pcall(function()
        step(function() self:write_list(to, to_list) end,
             function() restore_list(to, to_before) end)
        step(function() self:write_list(from, from_list) end,
             function() restore_list(from, from_before) end)
      end)
      if not ok then
        self:all_failed(outcome, doing_all, failure)
        return
      end
      self:finish_copies(outcome, finishes, from, to, from_before, to_before)
    end)
  end)
  return outcome
end

-- The last step of a move across drives: the originals of the files copied are deleted. A file
-- whose original cannot be deleted goes back: its copy is deleted and its records return to
-- the old list where they were (both lists written once more), so it is in one area only.
function Manager:finish_copies(outcome, finishes, from, to, from_before, to_before)
  local failed = {}
  for _, copied in ipairs(finishes) do
    local ok, failure = pcall(copied.finish)
    if not ok then
      failed[copied.name] = true
      self:undo("moving " .. copied.name .. " back", { copied.back })
      self:file_failed(outcome, string.format("move %s from area %d to area %d", copied.name,
                                              from.number, to.number), copied.name, failure)
    end
  end
  if not next(failed) then return end
  local done = {}
  for _, name in ipairs(outcome.done) do
    if not failed[name] then done[#done + 1] = name end
  end
  outcome.done = done
  local ok, failure = pcall(function()
    if #done == 0 then
      restore_list(to, to_before)
      restore_list(from, from_before)
      return
    end
    local to_list = self:read_list(to)
    to_list:remove_names(failed)
    local from_list = filelist.parse(from_before or "")
    local gone = {}
    for _, name in ipairs(done) do gone[name] = true end
    from_list:remove_names(gone)
    self:write_list(to, to_list)
    self:write_list(from, from_list)
  end)
  if not ok then self.logs:failure("putting back the records of files not moved", failure) end
end

-- Moves a file and its records from one area to another (see move_files); raises its failure.
function Manager:move(name, from, to)
  return single(self:move_files({ name }, from, to))
end

-- Records a download of a listed file: the record's "[nn]" counter goes up by one (a record
-- without one gets it) and the user's downloads are credited with the file's size. When the
-- user cannot be credited, the list is put back as it was (unless another program has changed
-- it since), so a failed download counts nowhere.
function Manager:download(area, name, user)
  name = check_name(name)
  check_user(user)
  local doing = string.format("download in area %d %s by %s", area.number, name, user)
  return self:run(doing, function()
    local bytes, before, after = 0, nil, nil
    local record = self.locks:with({ area.number }, function()
      local list = self:read_list(area)
      local record = list:find(name)
      if not record then dosfile.refuse(string.format("area %d lists no %s", area.number, name)) end
      local file = manager.folder_files(area.folder)[name]
      if not file then
        dosfile.refuse(string.format("%s of area %d is offline", name, area.number))
      end
      bytes = file.size
      record.counter_width = record.counter_width or 2
      record.downloads = (record.downloads or 0) + 1
      list:touch(record)
      before = bytes_read(list)
      after = list:bytes()
      self:write_list(area, list)
      return record
    end)
    local credited, failure = pcall(self.credit_download, self, user, bytes)
    if not credited then
      self:undo(doing, { function() self:take_back_list(area, before, after) end })
      error(failure, 0)
    end
    return record
  end)
end

-- Changes a record's description lines and download counter (the screens' edit); only that
-- record's lines of the list change.
function Manager:edit(area, name, change)
  name = check_name(name)
  return self:run(string.format("edit in area %d %s", area.number, name), function()
    return self.locks:with({ area.number }, function()
      local list = self:read_list(area)
      local record = list:find(name)
      if not record then dosfile.refuse(string.format("area %d lists no %s", area.number, name)) end
      change(record)
      list:touch(record)
      self:write_list(area, list)
      return record
    end)
  end)
end

return manager
