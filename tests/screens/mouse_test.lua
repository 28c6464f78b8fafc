-- The manager's screens with the mouse alone (clicks on rows, marks, column heads, the scroll
-- bar, the status row's keys, the dialogs' options), on a fresh copy of the sample board,
-- compared as pictures at each step. On the way, another node (a second handle on the lock
-- file) holds the lock of an area's list: opening the area says so, Retry asks again while
-- the lock stays, and goes on once it is let go.
--
--   doslayer run --frontend=headless --drive=C:BOARD mouse_test.lua BOARD
local here = arg[0]:match("^(.*)/[^/]*$") or "."
package.path = here .. "/?.lua;" .. package.path
local walk = require("walk")
local t = require("testing")

local board = arg[1]

-- The other node: the lock file opened as the manager opens it, area 3's byte locked.
local lock_file = "C:\\BBS\\AREAS.LCK"
local made = FCREATE(lock_file, 0)
FCLOSE(made)
local other = FOPEN(lock_file, 2 + 64)
local locked = DOSLOCK(other, 0, 3, 1)
local unlocked

local steps = {
  { picture = "intro", click = { 12, 40 } },
  { click = { 5, 10 } },
  { picture = "mouse_areas_second", click = { 5, 10 } },
  { picture = "mouse_games", click = { 2, 20 } },
  { picture = "mouse_by_size", click = { 3, 1 } },
  { picture = "mouse_tagged", click = { 16, 78 } },
  { picture = "mouse_bar_down", click = { 24, 2 } },
  { picture = "mouse_help", click = { 18, 68 } },
  { picture = "mouse_help_scrolled", click = { 3, 66 } },
  { picture = "mouse_after_help", click = { 24, 46 } },
  { picture = "mouse_delete_confirm", click = { 13, 42 } },
  { picture = "mouse_not_deleted", click = { 24, 73 } },
  { picture = "mouse_areas_back", click = { 6, 10 } },
  { click = { 6, 10 } },
  { picture = "mouse_locked", click = { 13, 36 } },
  { picture = "mouse_still_locked",
    run = function() unlocked = DOSLOCK(other, 1, 3, 1) end, click = { 13, 36 } },
  { picture = "mouse_texts", click = { 24, 73 } },
  { click = { 24, 73 } },
  { picture = "mouse_quit_confirm", click = { 13, 34 } },
  { picture = "mouse_goodbye" },
}

local differences = walk.run(steps, { "C:\\BBS\\AREAS.CFG", "--lock-wait=0", "--machine-clock" })

t.case("every screen looked as its picture", function()
  t.eq(locked, 0, "the other node's lock")
  t.eq(unlocked, 0, "the other node let go")
  t.eq(differences, "", "differences")
end)

t.case("the mouse walk changed no list and no folder", function()
  for _, path in ipairs({ "FILES/UTIL/FILES.BBS", "FILES/GAMES/FILES.BBS",
                          "FILES/TEXTS/FILES.BBS" }) do
    t.eq(t.read_file(board .. "/" .. path), t.read_file(here .. "/../../manager/sample/" .. path),
         path)
  end
  t.truthy(t.read_file(board .. "/FILES/GAMES/MAZE.7Z"), "MAZE.7Z stays")
end)

t.finish()
