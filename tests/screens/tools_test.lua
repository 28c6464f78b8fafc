-- The manager's other screens with the keyboard, on a fresh copy of the sample board: search
-- across areas with results opening in place, the users and their statistics with a level
-- changed, a refused rename and the error log newest first, an archive's members and the text
-- viewer (find, go to a line), the import with the record editor. Each step compared as a
-- picture; then the changes checked on the files.
--
--   doslayer run --frontend=headless --drive=C:BOARD tools_test.lua BOARD
local here = arg[0]:match("^(.*)/[^/]*$") or "."
package.path = here .. "/?.lua;" .. package.path
local walk = require("walk")
local t = require("testing")
local search_screen = require("search_screen")
local viewer = require("viewer")

local board = arg[1]
local down, enter, escape, ctrl_w, ctrl_y = K.DOWN, K.ENTER, K.ESC, K.CTRL_W, K.CTRL_Y

t.case("DOS wildcards as patterns", function()
  local cases = {
    { "*.ZIP", "GAME.ZIP", true }, { "*.ZIP", "GAME.ZI", false }, { "*.z*", "MAZE.7Z", false },
    { "*.Z*", "LISTER.ZIP", true },
    { "G?ME.*", "GAME.ZIP", true }, { "G?ME.*", "GAMES.ZIP", false },
    { "*", "README", true }, { "A+B.%", "A+B.%", true }, { "A+B.%", "AAB.X", false },
  }
  for _, case in ipairs(cases) do
    t.eq(case[2]:match(search_screen.pattern(case[1])) ~= nil, case[3], case[1] .. " " .. case[2])
  end
end)

t.case("the viewer's lines: line ends, tabs, the end-of-file mark", function()
  local cases = {
    { "a\r\nb\r\n", { "a", "b" } }, { "a\nb", { "a", "b" } }, { "a\rb\r\n", { "a", "b" } },
    { "\tx\ty", { "        x       y" } }, { "ab\tc", { "ab      c" } },
    { "end\r\n\26", { "end" } }, { "", { "" } }, { "a\r\n\r\nb", { "a", "", "b" } },
  }
  for _, case in ipairs(cases) do
    t.eq(table.concat(viewer.lines(case[1]), "|"), table.concat(case[2], "|"),
         string.format("%q", case[1]))
  end
end)

local steps = {
  { picture = "intro", keys = enter },
  { keys = "F" },
  { picture = "search_form", keys = { "*.Z*\r", "\r" } },
  { picture = "search_results", keys = { down, enter } },
  { picture = "search_opened", keys = escape },
  { picture = "search_back", keys = escape },
  { keys = "U" },
  { picture = "users", keys = enter },
  { picture = "user_form", keys = "20\r" },
  { picture = "users_changed", keys = "S" },
  { picture = "users_by_uploads", keys = escape },
  { keys = { enter, "R" } },
  { keys = { ctrl_y, "SWEEP.ARJ", enter } },
  -- A name the area has already is refused before any question, with the reason.
  { picture = "rename_taken", keys = enter },
  { keys = "V" },
  { picture = "archive", keys = { down, enter } },
  { picture = "viewer", keys = "F" },
  { picture = "viewer_find", keys = "pgdn\r" },
  { picture = "viewer_found", keys = "G" },
  { keys = { ctrl_y, "1\r" } },
  { picture = "viewer_line", keys = { escape, escape } },
  { keys = "I" },
  { picture = "import", keys = "E" },
  { picture = "import_form", keys = enter },
  { keys = ctrl_w },
  { picture = "imported", keys = escape },
  { keys = "L" },
  { picture = "error_log", keys = escape },
  { keys = escape },
  -- Esc on the question keeps the manager going; the second time Quit ends it.
  { picture = "tools_quit_confirm", keys = escape },
  { picture = "quit_cancelled", keys = escape },
  { keys = enter },
  { picture = "tools_goodbye" },
}

local differences = walk.run(steps, { "C:\\BBS\\AREAS.CFG", "--lock-wait=0", "--machine-clock" })

t.case("every screen looked as its picture", function()
  t.eq(differences, "", "differences")
end)

local function read(path)
  return (t.read_file(board .. "/" .. path) or "<missing>"):gsub("\r\n", "\n")
end

t.case("the user's new level is in the user table", function()
  local app = require("manager").open("C:\\BBS\\AREAS.CFG")
  t.eq(app:users():find("Jane Doe").level, 20, "Jane Doe's level")
  t.eq(app:users():find("Bob Smith").level, 0, "Bob Smith's level")
  app:close()
end)

t.case("the import moved the upload in and listed it with its archive's description", function()
  t.truthy(t.read_file(board .. "/FILES/UTIL/HEXED.ZIP"), "HEXED.ZIP is in the area")
  t.truthy(not t.read_file(board .. "/UPLOAD/HEXED.ZIP"), "and no longer waits")
  t.truthy(read("FILES/UTIL/FILES.BBS"):find(
    "HEXED.ZIP         294  12-20-26  [00] Hex editor for DOS files\n" ..
    "                                  Edits files of any size.\n", 1, true),
    read("FILES/UTIL/FILES.BBS"))
  t.truthy(read("BBS/UPLOADS.LOG"):find("area 1 HEXED.ZIP 294 bytes by Sysop", 1, true),
           read("BBS/UPLOADS.LOG"))
end)

t.case("the refused rename changed nothing and reached no change to log", function()
  t.eq(t.read_file(board .. "/BBS/ERRORS.LOG"), nil, "the error log")
  t.truthy(t.read_file(board .. "/FILES/UTIL/LISTER.ZIP"), "LISTER.ZIP stays")
  t.truthy(t.read_file(board .. "/FILES/UTIL/SWEEP.ARJ"), "SWEEP.ARJ stays")
end)

t.finish()
