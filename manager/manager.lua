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
  -- Only the outermost change logs: a change made of others (a download edits a record) logs
  -- its failure once, under its own name.
  self.depth = (self.depth or 0) + 1
  local results = table.pack(pcall(work))
  self.depth = self.depth - 1
  if not results[1] then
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

local function list_path(area)
  return dosfile.join(area.folder, manager.list_name)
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
  self.locks:with({ area.number }, function()
    if list_bytes(area) == after then restore_list(area, before) end
  end)
end

-- The area's file list as it is now (an empty list when the area has none yet).
function Manager:read_list(area)
  local path = list_path(area)
  return self.locks:with({ area.number }, function()
    dosfile.recover(path)
    local bytes, code = dosfile.read(path)
    if not bytes and code ~= 2 then dosfile.fail("reading " .. path, code) end
    return filelist.parse(bytes or "")
  end)
end

-- Writes a list in place of the area's (the caller holds the area's lock).
local function write_list(area, list)
  dosfile.replace(list_path(area), list:bytes())
end

local function is_own_file(name)
  return name == manager.list_name or name == dosfile.replacement_name(manager.list_name)
end

-- The files of a folder as DOS lists them: name -> {name, size, date "YYYYMMDD", time}, and
-- the names in order. The list file and its replacement are not files of the area.
function manager.folder_files(folder)
  if not ISDIR(folder) then dosfile.refuse("there is no folder " .. folder) end
  local by_name, names = {}, {}
  for _, entry in ipairs(DIRECTORY(dosfile.join(folder, "*.*"))) do
    local name = entry[1]
    if not is_own_file(name) then
      by_name[name] = { name = name, size = entry[2], date = DTOS(entry[3]), time = entry[4] }
      names[#names + 1] = name
    end
  end
  table.sort(names)
  return by_name, names
end

-- The list joined with the folder: one entry per record ({record, file, flag}) in list order,
-- flag "offline" when its file is missing, then one per file that no record lists (flag
-- "new"), in name order. Counts of listed, new and offline come too.
function manager.join(list, files, names)
  local entries, listed = {}, {}
  local counts = { listed = 0, new = 0, offline = 0 }
  for _, record in ipairs(list:records()) do
    local file = files[record.name]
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
function Manager:entries(area)
  local list = self:read_list(area)
  local files, names = manager.folder_files(area.folder)
  local entries, counts = manager.join(list, files, names)
  return entries, counts, list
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
-- without trailing blanks or control bytes, at most 10; nil when there is none.
function manager.archive_description(path)
  local text = archive.description(path)
  if not text then return nil end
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
    date = file_date(file), description = description or { "" },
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

-- Imports the area's new files: those in its upload folder are moved in first, then every
-- file no record lists gets one, with the description from its archive (or none). Once the
-- list is written, `uploader` is credited with them all in one change of the user's record
-- (when that fails the list is taken back) and the upload log gets a line for each. With `only`
-- (a list of names), only those files are imported (a screen imports the one a sysop picked).
-- Returns the records added, in name order.
function Manager:import(area, uploader, only)
  uploader = check_user(uploader or "Sysop")
  local doing = "import into area " .. area.number
  local before, after
  local added = self:run(doing, function()
    return self.locks:with({ area.number }, function()
      local list = self:read_list(area)
      if area.upload then
        local _, waiting_names = manager.folder_files(area.upload)
        local present = manager.folder_files(area.folder)
        for _, name in ipairs(waiting_names) do
          if present[name] or list:find(name) then
            self.logs:failure(doing, string.format("%s waits in %s but area %d has a file of " ..
                              "that name already", name, area.upload, area.number))
          else
            local _, finish = move_file(dosfile.join(area.upload, name),
                                        dosfile.join(area.folder, name))
            if finish then finish() end
          end
        end
      end
      local files, names = manager.folder_files(area.folder)
      local records = {}
      local wanted = nil
      if only then
        wanted = {}
        for _, name in ipairs(only) do wanted[name:upper()] = true end
      end
      for _, name in ipairs(names) do
        if not list:find(name) and (not wanted or wanted[name]) then
          local file = files[name]
          local description = manager.archive_description(dosfile.join(area.folder, name))
          records[#records + 1] = list:add(new_record(area, file, description))
          records[#records].uploader = uploader
        end
      end
      if #records > 0 then
        before = list_bytes(area)
        after = list:bytes()
        write_list(area, list)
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

-- Renames a file of an area and its record together. A file that is offline has only its
-- record renamed; a new file only itself.
function Manager:rename(area, old, new)
  old, new = check_name(old), check_name(new)
  local doing = string.format("rename in area %d %s to %s", area.number, old, new)
  return self:run(doing, function()
    self.locks:with({ area.number }, function()
      local list = self:read_list(area)
      local files = manager.folder_files(area.folder)
      if not list:find(old) and not files[old] then
        dosfile.refuse(string.format("area %d has no file %s", area.number, old))
      end
      if list:find(new) or files[new] then
        dosfile.refuse(string.format("area %d has a file %s already", area.number, new))
      end
      local step = self:steps(doing)
      if files[old] then
        local from, to = dosfile.join(area.folder, old), dosfile.join(area.folder, new)
        step(function()
          dosfile.rename(from, to)
          return function() dosfile.rename(to, from) end
        end)
      end
      local before = list_bytes(area)
      if list:rename(old, new) then
        step(function() write_list(area, list) end, function() restore_list(area, before) end)
      end
    end)
  end)
end

-- Deletes a file of an area and its record. The list is written first; when the file then
-- cannot be deleted, the list is put back.
function Manager:delete(area, name)
  name = check_name(name)
  local doing = string.format("delete in area %d %s", area.number, name)
  return self:run(doing, function()
    self.locks:with({ area.number }, function()
      local list = self:read_list(area)
      local files = manager.folder_files(area.folder)
      local before = list_bytes(area)
      local record = list:remove(name)
      if not record and not files[name] then
        dosfile.refuse(string.format("area %d has no file %s", area.number, name))
      end
      local step = self:steps(doing)
      if record then
        step(function() write_list(area, list) end, function() restore_list(area, before) end)
      end
      if files[name] then step(function() dosfile.erase(dosfile.join(area.folder, name)) end) end
    end)
  end)
end

-- Moves a file and its record from one area to another, keeping the file's date and time.
-- The steps, each undone when a later one fails: the file goes into the new folder (renamed,
-- or copied across drives), the new area's list gets the record, the old area's list loses
-- it, and (across drives) the original is deleted.
function Manager:move(name, from, to)
  name = check_name(name)
  local doing = string.format("move %s from area %d to area %d", name, from.number, to.number)
  return self:run(doing, function()
    if from.number == to.number then dosfile.refuse("the areas are the same") end
    self.locks:with({ from.number, to.number }, function()
      local from_list, to_list = self:read_list(from), self:read_list(to)
      local from_files = manager.folder_files(from.folder)
      local to_files = manager.folder_files(to.folder)
      local record = from_list:find(name)
      local file = from_files[name]
      if not record and not file then
        dosfile.refuse(string.format("area %d has no file %s", from.number, name))
      end
      if to_list:find(name) or to_files[name] then
        dosfile.refuse(string.format("area %d has a file %s already", to.number, name))
      end
      local from_before, to_before = list_bytes(from), list_bytes(to)
      local step = self:steps(doing)
      local finish
      if file then
        step(function()
          local back
          back, finish = move_file(dosfile.join(from.folder, name), dosfile.join(to.folder, name))
          return back
        end)
      end
      -- The record goes over as it was written when the two lists have the same form;
      -- otherwise it is written in the new area's form.
      local moved
      if record then
        from_list:remove(name)
        moved = record
        local sized = to.format == "sized"
        if moved.sized ~= sized then
          moved.sized = sized
          if file then
            moved.size, moved.date = file.size, file_date(file)
          end
          to_list:touch(moved)
        end
      else
        moved = new_record(to, file, nil)
      end
      to_list:add(moved)
      step(function() write_list(to, to_list) end, function() restore_list(to, to_before) end)
      step(function() write_list(from, from_list) end,
           function() restore_list(from, from_before) end)
      if finish then step(finish) end
    end)
  end)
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
      before = list_bytes(area)
      after = list:bytes()
      write_list(area, list)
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
      write_list(area, list)
      return record
    end)
  end)
end

return manager
