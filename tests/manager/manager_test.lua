-- The manager's data through the emulated DOS: the configuration, the join of a list with its
-- folder, imports with descriptions from real archives, the user table's locks, the
-- replacement of lists, and moves, renames and deletions that a failure at any step leaves
-- consistent.
--
--   doslayer run --frontend=headless --drive=C:EMPTY_FOLDER --drive=D:EMPTY_FOLDER \
--       manager_test.lua HOST_PATH_OF_C HOST_PATH_OF_D
local root = arg[0]:match("^(.*)/tests/manager/[^/]*$") or "."
package.path = root .. "/tests/lua/?.lua;" .. root .. "/manager/?.lua;" .. package.path
local t = require("testing")
local dosfile = require("dosfile")
local filelist = require("filelist")
local manager = require("manager")

local host_c, host_d = arg[1], arg[2]
dosfile.lock_wait_seconds = 0

local function put(path, bytes, stamp)
  dosfile.create(path, bytes)
  if stamp then dosfile.set_stamp(path, stamp) end
end

local function read(path)
  return (dosfile.read(path))
end

local old_stamp = { year = 1994, month = 6, day = 30, hour = 17, minute = 45, second = 10 }

local function same_stamp(path, stamp, what)
  local got = dosfile.stamp(path)
  for _, field in ipairs({ "year", "month", "day", "hour", "minute", "second" }) do
    t.eq(got[field], stamp[field], (what or path) .. " " .. field)
  end
end

-- Every case starts on an empty board at one date and time: both drives emptied, then the
-- configuration's folder and the areas' folders made.
t.setup(function()
  os.execute(string.format("find '%s' '%s' -mindepth 1 -delete", host_c, host_d))
  pc.setdate(2026, 12, 23)
  pc.settime(10, 30, 0, 0)
  MKDIR("C:\\BBS")
  for _, folder in ipairs({ "C:\\A1", "C:\\A2", "C:\\UP", "D:\\A3" }) do MKDIR(folder) end
end)

local config_path = "C:\\BBS\\AREAS.CFG"

-- The manager on a new configuration of three areas: a sized list, a plain one, one on D:.
local function open_board()
  local app = manager.open(config_path, true)
  app:add_area({ number = 1, name = "Utilities", folder = "C:\\A1", format = "sized" })
  app:add_area({ number = 2, name = "Games", folder = "C:\\A2" })
  app:add_area({ number = 3, name = "Other drive", folder = "D:\\A3" })
  return app
end

t.case("a missing configuration is reported, and add-area makes it", function()
  t.fails("no configuration C:\\BBS\\AREAS.CFG", manager.open, config_path)
  local app = open_board()
  t.eq(read(config_path), "; number|name|folder|format|upload folder|level|description\r\n" ..
       "1|Utilities|C:\\A1|sized||0|\r\n2|Games|C:\\A2|plain||0|\r\n" ..
       "3|Other drive|D:\\A3|plain||0|\r\n")
  t.fails("area 2 exists already", app.add_area, app, { number = 2, name = "x", folder = "C:\\A1" })
  t.fails("there is no folder C:\\NOPE", app.add_area, app, { number = 9, name = "x",
                                                              folder = "C:\\NOPE" })
end)

t.case("area folders are full canonical DOS paths, and no two areas share one", function()
  local app = open_board()
  local whole = read(config_path)
  local function area(folder, number)
    return { number = number or 9, name = "x", folder = folder, format = "plain", level = 0 }
  end
  local refused = {
    { "A2", "the folder A2 is not a full DOS path" },
    { "\\A2", "the folder C:\\A2 is area 2's (Games) already" },
    { "C:A2", "the folder C:A2 is not a full DOS path" },
    { "C:\\..\\A2", "the folder C:\\..\\A2 climbs above the root" },
    { "C:\\A*", "the folder C:\\A* is not a DOS path" },
    { "C:\\UP\\..\\A2", "the folder C:\\A2 is area 2's (Games) already" },
    { "c:/a1/./", "the folder C:\\A1 is area 1's (Utilities) already" },
  }
  for _, case in ipairs(refused) do
    local folder, wanted = table.unpack(case)
    t.fails(wanted, app.add_area, app, area(folder))
    t.fails(wanted, app.change_area, app, 3, area(folder, 3))
  end
  t.fails("the folder C:\\UP is area 6's (x) already", app.set_areas, app,
          { app:area(1), area("C:\\UP", 5), area("C:\\A1\\..\\UP", 6) })
  t.eq(read(config_path), whole, "nothing refused was written")
  -- Its own folder is no clash for an area that is changed; a new one is kept canonical.
  app:change_area(2, area("C:\\A1\\..\\A2", 2))
  app:add_area(area("c:/up/./"))
  t.eq(read(config_path), whole:gsub("2|Games|C:\\A2|plain||0|", "2|x|C:\\A2|plain||0|") ..
       "9|x|C:\\UP|plain||0|\r\n")
  -- A folder from the root without a drive is on the current drive, as DOS reads it.
  t.fails("the folder C:\\UP is area 9's (x) already", app.add_area, app, area("\\UP", 10))
  app:change_area(9, nil)
  app:change_area(2, { number = 2, name = "Games", folder = "C:\\A2", format = "plain", level = 0 })
  t.eq(read(config_path), whole)
end)

t.case("a configuration whose replacement was cut off is completed, not made anew", function()
  local app = open_board()
  local whole = read(config_path)
  dosfile.rename(config_path, "C:\\BBS\\AREAS.$$$")
  app:add_area({ number = 4, name = "Fourth", folder = "C:\\UP" })
  t.eq(read(config_path), whole .. "4|Fourth|C:\\UP|plain||0|\r\n")
  app:change_area(4, nil)
  t.eq(read(config_path), whole)
end)

t.case("a damaged configuration is named by line and never written over", function()
  local app = open_board()
  local damaged = {
    { "1|A|C:\\A1|plain||0\r\n", "line 1: an area needs 7 fields" },
    { "; ok\r\nx|A|C:\\A1|plain||0|\r\n", "line 2: the area number must be 1 to 65535" },
    { "1|A|C:\\A1|fancy||0|\r\n", "line 1: the list format must be plain or sized" },
    { "1|A|C:\\A1|plain||300|\r\n", "line 1: the access level must be 0 to 255" },
    { "1|A|C:\\A1|plain||0|\r\n1|B|C:\\A2|plain||0|\r\n", "line 2: area 1 is there twice" },
    { "1||C:\\A1|plain||0|\r\n", "line 1: the area has no name" },
  }
  for _, case in ipairs(damaged) do
    put("C:\\BBS\\BAD.CFG", case[1])
    t.fails(case[2], manager.open, "C:\\BBS\\BAD.CFG")
    t.fails(case[2], manager.open, "C:\\BBS\\BAD.CFG", true)
    t.eq(read("C:\\BBS\\BAD.CFG"), case[1], "the damaged file stays")
  end
  -- A bad new or changed area is named as such, not as a fault of the file's lines.
  local whole = read(config_path)
  local bad = {
    { number = 70000, name = "Big", folder = "C:\\A1" },
    { number = 0, name = "Zero", folder = "C:\\A1" },
    { number = 9, name = "High", folder = "C:\\A1", level = 300 },
    { number = 9, name = "", folder = "C:\\A1" },
  }
  for _, area in ipairs(bad) do
    local ok, failure = pcall(app.add_area, app, area)
    t.eq(ok, false, area.name)
    t.truthy(failure.message:find("^the new area: ") and not failure.message:find(" line "),
             failure.message)
  end
  local ok, failure = pcall(app.change_area, app, 2, { number = 2, name = "Games",
                                                        folder = "C:\\A2", format = "odd",
                                                        level = 0 })
  t.eq(ok, false)
  t.eq(failure.message, "the changed area 2: the list format must be plain or sized")
  t.eq(read(config_path), whole, "the configuration stays")
end)

t.case("an area's line is changed or taken out, every other line kept byte for byte", function()
  local text = "; my areas\r\n1|One|C:\\A1|plain||0|first\n\r\n;; between\r\n" ..
               "2|Two|C:\\A2|sized|C:\\UP|20|second\r\n3|Three|C:\\A2|plain||0|"
  put("C:\\BBS\\OTHER.CFG", text)
  local other = manager.open("C:\\BBS\\OTHER.CFG")
  other:change_area(2, { number = 7, name = "Seven", folder = "C:\\UP", format = "plain",
                         level = 5, description = "renumbered" })
  t.eq(read("C:\\BBS\\OTHER.CFG"),
       "; my areas\r\n1|One|C:\\A1|plain||0|first\n\r\n;; between\r\n" ..
       "7|Seven|C:\\UP|plain||5|renumbered\r\n3|Three|C:\\A2|plain||0|")
  t.eq(other:area(7).level, 5)
  other:change_area(1, nil)
  t.eq(read("C:\\BBS\\OTHER.CFG"), "; my areas\r\n\r\n;; between\r\n" ..
       "7|Seven|C:\\UP|plain||5|renumbered\r\n3|Three|C:\\A2|plain||0|")
  t.fails("area 3 exists already", other.change_area, other, 7, { number = 3, name = "x",
          folder = "C:\\A1", format = "plain", level = 0 })
  t.fails("there is no area 1", other.change_area, other, 1, nil)
  other:close()
end)

t.case("records are joined with the folder: offline and new files both show", function()
  local app = open_board()
  put("C:\\A2\\FILES.BBS", "Games for DOS\r\nTETRIS.ZIP  Falling blocks\r\nGONE.ZIP  Not here\r\n")
  put("C:\\A2\\TETRIS.ZIP", "not really an archive")
  put("C:\\A2\\EXTRA.TXT", "hello")
  local entries, counts = app:entries(app:area(2))
  local flags = {}
  for _, entry in ipairs(entries) do flags[#flags + 1] = entry.name .. "=" .. entry.flag end
  t.eq(table.concat(flags, " "), "TETRIS.ZIP=- GONE.ZIP=offline EXTRA.TXT=new")
  t.eq(counts.listed, 2)
  t.eq(counts.new, 1)
  t.eq(counts.offline, 1)
end)

-- An area's reading is kept while its list's and its folder's stamps hold (and stamps of the
-- last two seconds are never trusted); a file another program adds changes the folder's
-- stamp, and every change of the manager drops what it kept.
t.case("an area's reading is kept while its list and folder stay as they were", function()
  local app = open_board()
  local area = app:area(2)
  put("C:\\A2\\FILES.BBS", "TETRIS.ZIP   Falling blocks\r\n", old_stamp)
  put("C:\\A2\\TETRIS.ZIP", "not really an archive", old_stamp)
  local function age_the_folder()
    os.execute(string.format("touch -d '1994-06-30 17:45:10' '%s/A2'", host_c))
  end
  -- A reading joins anew and makes new counts; a kept one gives its counts again.
  local _, fresh = app:entries(area)
  local _, kept = app:entries(area)
  t.eq(kept == fresh, false, "a folder changed in the last two seconds is read again")
  age_the_folder()
  local entries, first = app:entries(area)
  local again, second = app:entries(area)
  t.eq(second == first, true, "kept while the stamps hold")
  t.eq(again == entries, false, "each call gets its own table of the entries")
  t.eq(second.new, 0)
  os.execute(string.format("printf new > '%s/A2/NEW.ZIP'", host_c))
  local _, added = app:entries(area)
  t.eq(added.new, 1, "a file another program added is seen")
  age_the_folder()
  local _, before = app:entries(area)
  t.eq(select(2, app:entries(area)) == before, true)
  -- An edit that keeps the list's size, its list and folder then stamped as before: only the
  -- change itself tells that the kept reading is stale.
  app:edit(area, "TETRIS.ZIP", function(record) record.description = { "Falling bricks" } end)
  os.execute(string.format("touch -d '1994-06-30 17:45:10' '%s/A2/FILES.BBS'", host_c))
  age_the_folder()
  local edited = app:entries(area)
  t.eq(edited[1].record.description[1], "Falling bricks", "a change of the manager is read again")
end)

t.case("an import describes archives from FILE_ID.DIZ and DESC.SDI and credits the uploader",
       function()
  local app = open_board()
  local work = host_c .. "/UP"
  os.execute(string.format("cd '%s' && %s", work, table.concat({
    "printf 'Best game ever\\r\\nSecond line  \\r\\n' > FILE_ID.DIZ",
    "zip -q GAME.ZIP FILE_ID.DIZ && rm FILE_ID.DIZ",
    "printf 'Packed with lha\\n' > DESC.SDI && lha aq TOOL.LZH DESC.SDI",
    "printf 'Second choice\\n' > SDI && printf 'First choice\\n' > DIZ",
    "mkdir -p x && mv SDI x/DESC.SDI && mv DIZ x/FILE_ID.DIZ",
    "(cd x && zip -q ../BOTH.ZIP DESC.SDI FILE_ID.DIZ) && rm -r x DESC.SDI",
  }, " && ")))
  put("C:\\UP\\PLAIN.TXT", "no description", old_stamp)
  app.config.by_number[1].upload = "C:\\UP"
  local added = app:import(app:area(1), "Jane Doe")
  local seen = {}
  for _, record in ipairs(added) do
    seen[#seen + 1] = record.name .. ":" .. record.description[1]
  end
  t.eq(table.concat(seen, " "), "BOTH.ZIP:First choice GAME.ZIP:Best game ever PLAIN.TXT: " ..
       "TOOL.LZH:Packed with lha")
  t.eq(added[2].description[2], "Second line")
  same_stamp("C:\\A1\\PLAIN.TXT", old_stamp, "the moved upload")
  t.eq(#DIRECTORY("C:\\UP\\*.*"), 0, "the upload folder is empty")
  local list = read("C:\\A1\\FILES.BBS")
  t.truthy(list:find("PLAIN.TXT          14  06-30-94\r\n", 1, true), "sized record: " .. list)
  local user = app:users():find("jane doe")
  t.eq(user.uploads, 4)
  t.eq(user.upbytes, added[1].size + added[2].size + added[3].size + added[4].size)
  t.eq(user.lastupload, "20261223")
  local log = read("C:\\BBS\\UPLOADS.LOG")
  t.truthy(log:find("2026-12-23 10:30:00 area 1 PLAIN.TXT 14 bytes by Jane Doe\r\n", 1, true), log)
  t.eq(#app:import(app:area(1), "Jane Doe"), 0, "a second import finds nothing new")
  put("C:\\A1\\ONE.TXT", "one")
  put("C:\\A1\\TWO.TXT", "two")
  local picked = app:import(app:area(1), "Jane Doe", { "two.txt" })
  t.eq(#picked, 1)
  t.eq(picked[1].name, "TWO.TXT")
  local _, counts = app:entries(app:area(1))
  t.eq(counts.new, 1, "ONE.TXT is still new")
  FERASE("C:\\A1\\ONE.TXT")
end)

t.case("the user table's locks: a held record or header lock stops a change", function()
  local app = open_board()
  t.eq(app:credit_upload("Jane Doe", 10).number, 1, "the table's first user")
  local users_path = "C:\\BBS\\USERS.DBF"
  local other = FOPEN(users_path, 2 + 64)  -- as another node opens it: deny none
  local record_lock = 1000000000 + app:users():find("Jane Doe").number
  t.eq(DOSLOCK(other, 0, record_lock, 1), 0)
  t.fails("is locked by another program", app.credit_upload, app, "Jane Doe", 10)
  DOSLOCK(other, 1, record_lock, 1)
  t.eq(app:credit_download("Jane Doe", 10).downloads, 1)
  t.eq(DOSLOCK(other, 0, 1000000000, 1), 0)
  t.fails("the header of", app.credit_upload, app, "New User", 10)
  t.eq(app:credit_upload("Jane Doe", 1).uploads, 2, "a record change needs no header lock")
  DOSLOCK(other, 1, 1000000000, 1)
  t.eq(app:credit_upload("New User", 5).number, 2)
  FCLOSE(other)
  local long = "A user whose name is longer than the field"
  app:credit_upload(long, 1)
  t.eq(app:credit_upload(long, 1).uploads, 2, "a long name is found again, cut as it is kept")
  t.eq(#app:users():all(), 3)
end)

t.case("a replacement cut off between its delete and its rename is completed by the reader",
       function()
  local app = open_board()
  put("C:\\A2\\FILES.$$$", "WHOLE.ZIP  the new list\r\n")
  FERASE("C:\\A2\\FILES.BBS")
  local list = app:read_list(app:area(2))
  t.eq(list:bytes(), "WHOLE.ZIP  the new list\r\n")
  t.eq(read("C:\\A2\\FILES.BBS"), "WHOLE.ZIP  the new list\r\n")
  put("C:\\A2\\FILES.$$$", "HALF.Z")
  t.eq(app:read_list(app:area(2)):bytes(), "WHOLE.ZIP  the new list\r\n",
       "a half-written replacement beside the list is dropped")
  t.eq(dosfile.exists("C:\\A2\\FILES.$$$"), false)
end)

t.case("file stamps are kept for every year DOS holds", function()
  for _, year in ipairs({ 1980, 1999, 2000, 2005, 2059, 2060, 2107 }) do
    local stamp = { year = year, month = 2, day = 28, hour = 23, minute = 59, second = 58 }
    put("C:\\STAMP.TXT", "x", stamp)
    same_stamp("C:\\STAMP.TXT", stamp, "year " .. year)
  end
end)

-- The state of the areas' lists and folders, for comparing before and after: every file's
-- bytes, and the stamps of the area's files (a list put back is written anew).
local function snapshot(folders)
  local state = {}
  for _, folder in ipairs(folders) do
    for _, entry in ipairs(DIRECTORY(folder .. "\\*.*")) do
      local path = folder .. "\\" .. entry[1]
      state[path] = read(path)
      if entry[1] ~= "FILES.BBS" then
        state[path] = state[path] .. "|" .. DTOS(entry[3]) .. entry[4]
      end
    end
  end
  return state
end

local function same_state(before, after, what)
  for path, value in pairs(before) do t.eq(after[path], value, what .. ": " .. path) end
  for path in pairs(after) do t.truthy(before[path], what .. ": " .. path .. " appeared") end
end

-- Runs `operation` with a failure injected at its first, second, ... changing DOS call until
-- it succeeds without reaching the injected one; after each failure the lists and folders are
-- as they were and app's error log has one more line. Returns the number of steps it took.
local function fails_cleanly_at_every_step(app, folders, operation, what)
  local function error_lines() return #app.logs:errors() end
  local step = 0
  while true do
    step = step + 1
    local before, logged = snapshot(folders), error_lines()
    dosfile.fail_at(step)
    local ok, failure = pcall(operation)
    dosfile.fail_at(nil)
    if ok then return step end
    t.truthy(dosfile.is_failure(failure), what .. " step " .. step .. ": " .. tostring(failure))
    t.truthy(failure.code == 29, what .. " step " .. step .. " failed by itself: " ..
             tostring(failure))
    same_state(before, snapshot(folders), what .. " after a failure at step " .. step)
    t.eq(error_lines(), logged + 1, what .. " step " .. step .. " is logged")
    t.truthy(step < 40, what .. " never succeeds")
  end
end

-- An area's new file, listed by an import.
local function listed_file(app, area, folder, name)
  put(folder .. "\\" .. name, "moving", old_stamp)
  app:import(app:area(area))
end

t.case("a move on one drive fails cleanly at every step and then keeps the record's lines",
       function()
  local app = open_board()
  listed_file(app, 1, "C:\\A1", "MOVE.ZIP")
  local record_lines = filelist.parse(read("C:\\A1\\FILES.BBS")):find("MOVE.ZIP").raw[1]
  local steps = fails_cleanly_at_every_step(app, { "C:\\A1", "C:\\A2" }, function()
    app:move("MOVE.ZIP", app:area(1), app:area(2))
  end, "same-drive move")
  t.truthy(steps >= 5, "the move has its steps")
  t.eq(dosfile.exists("C:\\A1\\MOVE.ZIP"), false)
  same_stamp("C:\\A2\\MOVE.ZIP", old_stamp)
  t.eq(filelist.parse(read("C:\\A1\\FILES.BBS")):find("MOVE.ZIP"), nil)
  local moved = filelist.parse(read("C:\\A2\\FILES.BBS")):find("MOVE.ZIP")
  t.eq(moved.sized, false, "written in the plain form of area 2")
  t.truthy(record_lines:find("06-30-94", 1, true), record_lines)
end)

t.case("a move across drives copies with the stamp and fails cleanly at every step", function()
  local app = open_board()
  listed_file(app, 2, "C:\\A2", "MOVE.ZIP")
  fails_cleanly_at_every_step(app, { "C:\\A2", "D:\\A3" }, function()
    app:move("MOVE.ZIP", app:area(2), app:area(3))
  end, "move across drives")
  t.eq(dosfile.exists("C:\\A2\\MOVE.ZIP"), false)
  t.eq(read("D:\\A3\\MOVE.ZIP"), "moving")
  same_stamp("D:\\A3\\MOVE.ZIP", old_stamp)
  t.truthy(filelist.parse(read("D:\\A3\\FILES.BBS")):find("MOVE.ZIP"), "listed in area 3")
end)

t.case("renames and deletions fail cleanly at every step", function()
  local app = open_board()
  listed_file(app, 3, "D:\\A3", "MOVE.ZIP")
  fails_cleanly_at_every_step(app, { "D:\\A3" }, function()
    app:rename(app:area(3), "MOVE.ZIP", "MOVED.ZIP")
  end, "rename")
  t.eq(read("D:\\A3\\MOVED.ZIP"), "moving")
  t.truthy(filelist.parse(read("D:\\A3\\FILES.BBS")):find("MOVED.ZIP"), "the record is renamed")
  fails_cleanly_at_every_step(app, { "D:\\A3" }, function()
    app:delete(app:area(3), "MOVED.ZIP")
  end, "delete")
  t.eq(dosfile.exists("D:\\A3\\MOVED.ZIP"), false)
  t.eq(filelist.parse(read("D:\\A3\\FILES.BBS")):find("MOVED.ZIP"), nil)
end)

t.case("moves, renames and deletions refuse what cannot be done", function()
  local app = open_board()
  put("C:\\A2\\TETRIS.ZIP", "not really an archive")
  put("C:\\A2\\CLASH.ZIP", "two")
  put("D:\\A3\\CLASH.ZIP", "three")
  t.fails("area 3 has a file CLASH.ZIP already", app.move, app, "CLASH.ZIP", app:area(2),
          app:area(3))
  t.fails("area 2 has no file NONE.ZIP", app.move, app, "NONE.ZIP", app:area(2), app:area(3))
  t.fails("BAD NAME.ZIP is not a DOS file name", app.rename, app, app:area(2), "CLASH.ZIP",
          "BAD NAME.ZIP")
  t.fails("area 2 has a file TETRIS.ZIP already", app.rename, app, app:area(2), "CLASH.ZIP",
          "TETRIS.ZIP")
  t.fails("area 3 has no file NONE.ZIP", app.delete, app, app:area(3), "NONE.ZIP")
  for _, device in ipairs({ "NUL", "con.zip", "Lpt1.txt", "AUX" }) do
    t.fails(device:upper() .. " is the name of a DOS device, not of a file", app.rename, app,
            app:area(2), "CLASH.ZIP", device)
  end
  t.eq(read("C:\\A2\\CLASH.ZIP"), "two")
end)

t.case("every failure is in the error log with the DOS codes", function()
  local app = open_board()
  listed_file(app, 1, "C:\\A1", "MOVE.ZIP")
  -- The import names MOVE.ZIP, which is no archive, in the log; the count starts after it.
  local logged_by_import = #app.logs:errors()
  local steps = fails_cleanly_at_every_step(app, { "C:\\A1", "C:\\A2" }, function()
    app:move("MOVE.ZIP", app:area(1), app:area(2))
  end, "same-drive move")
  t.fails("area 3 has no file NONE.ZIP", app.delete, app, app:area(3), "NONE.ZIP")
  local lines = app.logs:errors()
  t.eq(#lines - logged_by_import, steps,
       "a line for each failure injected before the move went through, and the delete")
  t.truthy(lines[#lines]:match("^2026%-12%-23 %d%d:%d%d:%d%d delete in area 3 NONE.ZIP: " ..
                               "area 3 has no file NONE.ZIP %[FERROR 0, DOS_ERROR %d+%]$"),
           lines[#lines])
  local injected = false
  for _, line in ipairs(lines) do
    injected = injected or line:find("DOS error 29 (write fault) [FERROR 29,", 1, true) ~= nil
  end
  t.truthy(injected, "the injected failures carry their code")
end)

t.case("a download or an import whose user cannot be credited leaves the list as it was", function()
  local app = open_board()
  put("C:\\A2\\DL.ZIP", "download me")
  t.eq(#app:import(app:area(2), "Jane Doe", { "DL.ZIP" }), 1)
  local list_path = "C:\\A2\\FILES.BBS"
  local before = read(list_path)
  local other = FOPEN("C:\\BBS\\USERS.DBF", 2 + 64)  -- deny none, as another node
  local record_lock = 1000000000 + app:users():find("Jane Doe").number
  t.eq(DOSLOCK(other, 0, record_lock, 1), 0)
  t.fails("is locked by another program", app.download, app, app:area(2), "DL.ZIP", "Jane Doe")
  t.eq(read(list_path), before, "the counter is taken back")
  DOSLOCK(other, 1, record_lock, 1)
  FCLOSE(other)
  t.eq(app:download(app:area(2), "DL.ZIP", "Jane Doe").downloads, 1)
  -- An import whose uploader cannot be credited lists nothing, so the next one does it once.
  put("C:\\A2\\UPLOADED.ZIP", "new upload")
  before = read(list_path)
  local uploads_before = read("C:\\BBS\\UPLOADS.LOG")
  local uploads = app:users():find("Jane Doe").uploads
  other = FOPEN("C:\\BBS\\USERS.DBF", 2 + 64)
  t.eq(DOSLOCK(other, 0, record_lock, 1), 0)
  t.fails("is locked by another program", app.import, app, app:area(2), "Jane Doe",
          { "UPLOADED.ZIP" })
  t.eq(read(list_path), before, "the records are taken out again")
  t.eq(read("C:\\BBS\\UPLOADS.LOG"), uploads_before, "nothing logged as uploaded")
  DOSLOCK(other, 1, record_lock, 1)
  FCLOSE(other)
  t.eq(#app:import(app:area(2), "Jane Doe", { "UPLOADED.ZIP" }), 1)
  t.eq(app:users():find("Jane Doe").uploads, uploads + 1)
  -- A user needs a name: nothing is counted or credited for a blank one.
  local users_before = #app:users():all()
  local after = read(list_path)
  for _, blank in ipairs({ "", "   " }) do
    t.fails("needs the user's name", app.download, app, app:area(2), "DL.ZIP", blank)
    put("C:\\A2\\BLANK.ZIP", "x")
    t.fails("needs the user's name", app.import, app, app:area(2), blank)
    FERASE("C:\\A2\\BLANK.ZIP")
  end
  t.eq(read(list_path), after)
  t.eq(#app:users():all(), users_before)
end)

-- Counts the lists written (replaced whole) while `work` runs: path -> count.
local function list_writes(work)
  local writes, replace = {}, dosfile.replace
  dosfile.replace = function(path, bytes)
    writes[path] = (writes[path] or 0) + 1
    return replace(path, bytes)
  end
  local ok, failure = pcall(work)
  dosfile.replace = replace
  if not ok then error(failure, 0) end
  return writes
end

-- Five files in area 1 (a sized list), one of them listed in two records.
local function five_files(app)
  for index = 1, 5 do put(string.format("C:\\A1\\F%d.ZIP", index), "file " .. index, old_stamp) end
  app:import(app:area(1))
  local list = read("C:\\A1\\FILES.BBS")
  put("C:\\A1\\FILES.BBS", list .. "F3.ZIP          7  06-30-94  F3 again, in another section\r\n")
end

t.case("a bulk move reads and writes each list once, and stops where the user says", function()
  local app = open_board()
  five_files(app)
  local names = { "F1.ZIP", "F2.ZIP", "F3.ZIP", "F4.ZIP", "F5.ZIP" }
  local seen = {}
  local outcome
  local writes = list_writes(function()
    outcome = app:move_files(names, app:area(1), app:area(2), function(index, count, name)
      seen[#seen + 1] = index .. "/" .. count .. " " .. name
      return index < 4
    end)
  end)
  t.eq(table.concat(seen, ","), "1/5 F1.ZIP,2/5 F2.ZIP,3/5 F3.ZIP,4/5 F4.ZIP", "progress")
  t.eq(table.concat(outcome.done, ","), "F1.ZIP,F2.ZIP,F3.ZIP")
  t.eq(outcome.cancelled, true)
  t.eq(writes["C:\\A1\\FILES.BBS"], 1, "the old list written once")
  t.eq(writes["C:\\A2\\FILES.BBS"], 1, "the new list written once")
  local from = filelist.parse(read("C:\\A1\\FILES.BBS"))
  local to = filelist.parse(read("C:\\A2\\FILES.BBS"))
  t.eq(#to:find_all("F3.ZIP"), 2, "both records of F3.ZIP moved")
  t.eq(#from:find_all("F3.ZIP"), 0)
  for _, name in ipairs({ "F4.ZIP", "F5.ZIP" }) do
    t.truthy(from:find(name) and dosfile.exists("C:\\A1\\" .. name), name .. " stays")
  end
  for _, name in ipairs({ "F1.ZIP", "F2.ZIP", "F3.ZIP" }) do
    t.truthy(to:find(name) and dosfile.exists("C:\\A2\\" .. name), name .. " moved")
    same_stamp("C:\\A2\\" .. name, old_stamp, name)
  end
end)

t.case("a bulk move that cannot write a list undoes every file, and one file's failure only it",
       function()
  local app = open_board()
  five_files(app)
  local before = snapshot({ "C:\\A1", "C:\\A2" })
  local names = { "F1.ZIP", "F2.ZIP", "F3.ZIP" }
  -- The renames are the first three changing calls, the new list's creation the fourth.
  dosfile.fail_at(4)
  local outcome = app:move_files(names, app:area(1), app:area(2))
  dosfile.fail_at(nil)
  t.eq(#outcome.done, 0, "none done")
  t.eq(#outcome.failures, 3, "every file failed")
  same_state(before, snapshot({ "C:\\A1", "C:\\A2" }), "after the failed list write")
  -- A failure of one file's rename: the others go on.
  dosfile.fail_at(2)
  outcome = app:move_files(names, app:area(1), app:area(2))
  dosfile.fail_at(nil)
  t.eq(table.concat(outcome.done, ","), "F1.ZIP,F3.ZIP")
  t.eq(outcome.failures[1][1], "F2.ZIP")
  t.truthy(dosfile.exists("C:\\A1\\F2.ZIP") and
           filelist.parse(read("C:\\A1\\FILES.BBS")):find("F2.ZIP"), "F2.ZIP stays with its record")
end)

t.case("a bulk move across drives whose original cannot be deleted puts that file back", function()
  local app = open_board()
  for index = 1, 3 do put(string.format("C:\\A2\\G%d.ZIP", index), "game " .. index, old_stamp) end
  app:import(app:area(2))
  -- The originals are deleted last, after both lists are written; G2.ZIP's deletion fails.
  local erase = dosfile.erase
  dosfile.erase = function(path)
    if path == "C:\\A2\\G2.ZIP" then dosfile.fail("deleting " .. path, 5) end
    return erase(path)
  end
  local outcome = app:move_files({ "G1.ZIP", "G2.ZIP", "G3.ZIP" }, app:area(2), app:area(3))
  dosfile.erase = erase
  t.eq(table.concat(outcome.done, ","), "G1.ZIP,G3.ZIP")
  t.eq(outcome.failures[1][1], "G2.ZIP")
  t.truthy(dosfile.exists("C:\\A2\\G2.ZIP") and not dosfile.exists("D:\\A3\\G2.ZIP"),
           "G2.ZIP is in its old area alone")
  t.truthy(filelist.parse(read("C:\\A2\\FILES.BBS")):find("G2.ZIP"), "with its record")
  t.eq(filelist.parse(read("D:\\A3\\FILES.BBS")):find("G2.ZIP"), nil)
  t.eq(read("C:\\A2\\G2.ZIP"), "game 2")
end)

t.case("bulk deletions and renames act on every record of a name, with one write of the list",
       function()
  local app = open_board()
  five_files(app)
  local outcome
  local writes = list_writes(function()
    outcome = app:rename_files(app:area(1), { { "F3.ZIP", "T3.ZIP" }, { "F4.ZIP", "T4.ZIP" },
                                              { "F5.ZIP", "T3.ZIP" } })
  end)
  t.eq(writes["C:\\A1\\FILES.BBS"], 1)
  t.eq(table.concat(outcome.done, ","), "F3.ZIP,F4.ZIP")
  t.truthy(outcome.failures[1][2].message:find("has a file T3.ZIP already", 1, true),
           "a name an earlier pair took is refused")
  local list = filelist.parse(read("C:\\A1\\FILES.BBS"))
  t.eq(#list:find_all("T3.ZIP"), 2, "both records renamed")
  writes = list_writes(function()
    outcome = app:delete_files(app:area(1), { "T3.ZIP", "F1.ZIP", "NONE.ZIP" },
                               function(index) return index < 2 end)
  end)
  t.eq(table.concat(outcome.done, ","), "T3.ZIP")
  t.eq(outcome.cancelled, true)
  t.eq(outcome.failures[1][1], "NONE.ZIP")
  t.eq(writes["C:\\A1\\FILES.BBS"], 2, "written without the records, then F1.ZIP's put back")
  list = filelist.parse(read("C:\\A1\\FILES.BBS"))
  t.eq(#list:find_all("T3.ZIP"), 0, "both records deleted")
  t.truthy(list:find("F1.ZIP") and dosfile.exists("C:\\A1\\F1.ZIP"), "F1.ZIP not reached stays")
  t.eq(dosfile.exists("C:\\A1\\T3.ZIP"), false)
end)

t.case("a record saved at its own length is written over its own bytes, else the list is replaced",
       function()
  local app = open_board()
  five_files(app)
  local path = "C:\\A1\\FILES.BBS"
  local writes = list_writes(function()
    app:edit(app:area(1), "F2.ZIP", function(record)
      record.downloads, record.description = 7, { "Same width" }
    end)
  end)
  t.eq(writes[path], 1, "a counter and a description added make the record longer: replaced")
  local before = read(path)
  writes = list_writes(function()
    app:download(app:area(1), "F2.ZIP", "Bob")
    app:edit(app:area(1), "F2.ZIP", function(record) record.description = { "Same WIDTH" } end)
  end)
  t.eq(writes[path], nil, "no replacement for changes of the same length")
  t.eq(read(path), (before:gsub("%[07%] Same width", "[08] Same WIDTH")), "written in place")
end)

t.case("a list kept parsed is given again only while its file holds the same bytes", function()
  local app = open_board()
  five_files(app)
  local path = "C:\\A1\\FILES.BBS"
  local first = app:read_list(app:area(1))
  t.truthy(app:read_list(app:area(1)) == first, "the same bytes: the list kept")
  -- Another program changes a byte and keeps the length (and the stamp's two seconds).
  put(path, (read(path):gsub("F2%.ZIP", "F9.ZIP")))
  local again = app:read_list(app:area(1))
  t.truthy(again ~= first and again:find("F9.ZIP") and not again:find("F2.ZIP"), "read anew")
  -- A change that fails leaves no list kept that differs from its file.
  local kept = app:read_list(app:area(1))
  t.fails("deliberate", app.edit, app, app:area(1), "F1.ZIP", function(record)
    record.description = { "never written" }
    error(dosfile.failure("deliberate"), 0)
  end)
  local after = app:read_list(app:area(1))
  t.truthy(after ~= kept, "parsed anew after the failure")
  t.eq(after:find("F1.ZIP").description[1], "", "the file's description")
end)

t.finish()
