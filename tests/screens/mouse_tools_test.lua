-- The manager's other screens with the mouse alone, on a fresh copy of the sample board: the
-- users (sorted by a click on the status row's key), the error log in the viewer and its
-- scroll bar, the colour schemes previewed and cancelled with the push-buttons, an archive's
-- member opened in the viewer, the import's Skip push-button, and back out through the status
-- row's keys. Each step compared as a picture; afterwards nothing was written.
--
--   doslayer run --frontend=headless --drive=C:BOARD mouse_tools_test.lua BOARD
local here = arg[0]:match("^(.*)/[^/]*$") or "."
package.path = here .. "/?.lua;" .. package.path
local walk = require("walk")
local t = require("testing")

local board = arg[1]

local steps = {
  { picture = "intro", click = { 12, 40 } },
  { click = { 24, 32 } },                                 -- U Users
  { picture = "mouse_users", click = { 24, 23 } },        -- S Sort
  { picture = "mouse_users_sorted", click = { 24, 32 } }, -- Esc Back
  { click = { 24, 42 } },                                 -- L Error log
  { picture = "mouse_log", click = { 22, 78 } },          -- the scroll bar's down arrow
  { click = { 24, 48 } },                                 -- Esc Back
  { click = { 24, 54 } },                                 -- C Config
  { click = { 24, 62 } },                                 -- O Colours
  { picture = "mouse_colours", click = { 10, 30 } },      -- the grey scheme, previewed
  { picture = "mouse_colours_grey", click = { 12, 40 } }, -- Cancel
  { picture = "mouse_colours_cancelled", click = { 24, 73 } },  -- Esc Back
  { click = { 4, 10 } },
  { click = { 4, 10 } },                                  -- area 1, opened
  { picture = "mouse_files", click = { 24, 65 } },        -- T Tools on SWEEP.ARJ
  { picture = "mouse_tools_menu", click = { 8, 20 } },    -- View, the menu's first item
  { click = { 4, 10 } },
  { picture = "mouse_archive", click = { 4, 10 } },       -- SWEEP.TXT (stored), opened
  { picture = "mouse_member", click = { 24, 48 } },       -- Esc Back
  { click = { 24, 24 } },                                 -- Esc Back
  { click = { 24, 57 } },                                 -- I Import
  { picture = "mouse_import", click = { 21, 38 } },       -- Skip: the last one, so back
  { picture = "mouse_files_again", click = { 24, 73 } },  -- Esc Back
  { click = { 24, 73 } },                                 -- Esc Quit
  { picture = "mouse_tools_quit_confirm", click = { 13, 34 } },  -- Quit
  { picture = "mouse_tools_goodbye" },
}

local differences = walk.run(steps, { "C:\\BBS\\AREAS.CFG", "--lock-wait=0", "--machine-clock" })

t.case("every screen looked as its picture", function()
  t.eq(differences, "", "differences")
end)

t.case("looking and cancelling wrote nothing", function()
  for _, path in ipairs({ "BBS/AREAS.CFG", "FILES/UTIL/FILES.BBS", "BBS/USERS.DBF" }) do
    t.eq(t.read_file(board .. "/" .. path), t.read_file(here .. "/../../manager/sample/" .. path),
         path)
  end
  t.eq(t.read_file(board .. "/BBS/COLOURS.CFG"), nil, "no colours written")
  t.truthy(t.read_file(board .. "/UPLOAD/HEXED.ZIP"), "the skipped upload still waits")
end)

t.finish()
