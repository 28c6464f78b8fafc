-- The manager's screens with the keyboard alone, on a fresh copy of the sample board: every
-- screen compared as a picture at each step, then the changes checked on the board's files
-- (the lists, the folders, the upload log, the user table).
--
--   doslayer run --frontend=headless --drive=C:BOARD keys_test.lua BOARD
local here = arg[0]:match("^(.*)/[^/]*$") or "."
package.path = here .. "/?.lua;" .. package.path
local walk = require("walk")
local t = require("testing")

local board = arg[1]
local down, up, enter, escape = K.DOWN, K.UP, K.ENTER, K.ESC
local home, finish, page_down = K.HOME, K.END, K.PGDN
local f1, space, insert, ctrl_w, delete = K.F1, K.SPACE, K.INS, K.CTRL_W, K.DEL

local steps = {
  { picture = "intro", keys = enter },
  { picture = "areas", keys = down },
  { picture = "areas_second", keys = { up, enter } },
  { picture = "files", keys = { down, down } },
  { picture = "files_offline", keys = "S" },
  { picture = "files_by_name", keys = { "S", "S" } },
  { picture = "files_by_size", keys = { "S", home } },
  { keys = f1 },
  { picture = "help", keys = page_down },
  { picture = "help_end", keys = escape },
  { keys = space },
  { picture = "files_tagged", keys = { up, space, up } },
  { keys = "E" },
  { picture = "editor_form", keys = f1 },
  { picture = "editor_help", keys = escape },
  { keys = { "5", enter } },
  { picture = "editor_text", keys = f1 },
  { picture = "editor_text_help", keys = escape },
  { keys = { insert, "Best ", ctrl_w } },
  { picture = "files_edited", keys = "M" },
  { picture = "move_choose", keys = enter },
  -- A change of one file says how it went on the status row, with no dialog to close.
  { picture = "move_confirm", keys = enter },
  { picture = "files_moved", keys = "R" },
  { picture = "rename_form", keys = { "CLEAN.ARJ", enter } },
  { picture = "rename_confirm", keys = enter },
  { picture = "files_renamed", keys = { finish, delete } },
  { picture = "delete_confirm", keys = enter },
  { picture = "files_deleted", keys = escape },
  { picture = "areas_after", keys = { down, enter } },
  { picture = "games", keys = { finish, "E" } },
  { picture = "add_record", keys = enter },
  { keys = escape },
  { keys = { escape, escape } },
  { picture = "quit_confirm", keys = enter },
  { picture = "goodbye" },
}

local differences = walk.run(steps, { "C:\\BBS\\AREAS.CFG", "--lock-wait=0", "--machine-clock" })

t.case("every screen looked as its picture", function()
  t.eq(differences, "", "differences")
end)

local function read(path)
  return (t.read_file(board .. "/" .. path) or "<missing>"):gsub("\r\n", "\n")
end

-- The edited record moves from a sized list into a plain one: its first line is written in the
-- plain list's columns and its continuation lines, their text unchanged, take that list's
-- indent.
t.case("the changes are in the lists and the folders", function()
  t.eq(read("FILES/UTIL/FILES.BBS"),
       TOCP437("═══ Utilities ═══\n") ..
       "CLEAN.ARJ         285  12-20-26  [00] Disk sweeper: finds lost clusters\n" ..
       "                                  and cross-linked files.\n", "the first area's list")
  t.eq(read("FILES/GAMES/FILES.BBS"),
       "Games for DOS\n-------------\n" ..
       "BLOCKS.LZH   [07] Falling blocks, the classic.\n" ..
       "             VGA, sound, high scores.\n" ..
       "LISTER.ZIP   [05] Best LISTER 2.1 - a fast text file viewer\n" ..
       "             Scrolls, searches, prints.\n" ..
       "             Freeware.\n" ..
       "MAZE.7Z      [00] Maze runner with 40 levels\n", "the second area's list")
  t.truthy(t.read_file(board .. "/FILES/GAMES/LISTER.ZIP"), "LISTER.ZIP was moved")
  t.truthy(not t.read_file(board .. "/FILES/UTIL/LISTER.ZIP"), "and left its old folder")
  t.truthy(t.read_file(board .. "/FILES/UTIL/CLEAN.ARJ"), "SWEEP.ARJ is CLEAN.ARJ")
  t.truthy(not t.read_file(board .. "/FILES/UTIL/SWEEP.ARJ"), "no SWEEP.ARJ any more")
end)

t.case("the record added for a new file is in the upload log and the user table", function()
  t.truthy(read("BBS/UPLOADS.LOG"):find("area 2 MAZE.7Z 246 bytes by Sysop", 1, true),
           "the upload log: " .. read("BBS/UPLOADS.LOG"))
  t.truthy(t.read_file(board .. "/BBS/USERS.DBF"):find("Sysop", 1, true), "the user table")
  t.eq(t.read_file(board .. "/BBS/ERRORS.LOG"), nil, "no failure was logged")
end)

t.finish()
