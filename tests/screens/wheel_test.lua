-- The mouse wheel on the manager's scrolling windows, on a fresh copy of the sample board
-- whose first area lists thirty more files (offline ones, listed but not on disk) so that its
-- list is longer than the window: each notch scrolls three rows, down and up, and clamps at
-- the ends; in the help window likewise; the introduction stays through a turn. Compared as
-- pictures at each step.
--
--   doslayer run --frontend=headless --drive=C:BOARD wheel_test.lua BOARD
local here = arg[0]:match("^(.*)/[^/]*$") or "."
package.path = here .. "/?.lua;" .. package.path
local walk = require("walk")
local t = require("testing")

local board = arg[1]
local enter, escape, f1 = K.ENTER, K.ESC, K.F1

local function list_more_files()
  local file = assert(io.open(board .. "/FILES/UTIL/FILES.BBS", "ab"))
  for number = 1, 30 do
    file:write(string.format("EXTRA%02d.ZIP  Extra file number %d\r\n", number, number))
  end
  file:close()
end

-- The wheel turned over a cell of the file list (row 8, column 30).
local function wheel(notches) return function() pc.wheel(notches, 8, 30) end end

local steps = {
  { run = function() list_more_files(); pc.wheel(1) end },
  { picture = "intro", keys = enter },
  { keys = enter },
  { picture = "wheel_files", run = wheel(1) },
  { picture = "wheel_files_down", run = wheel(2) },
  { picture = "wheel_files_down_more", run = wheel(-1) },
  { picture = "wheel_files_up", run = wheel(20) },
  { picture = "wheel_files_end", run = wheel(-20) },
  { picture = "wheel_files_back", keys = f1 },
  { run = wheel(1) },
  { picture = "wheel_help_down", run = wheel(-1) },
  { picture = "wheel_help", keys = escape },
  { keys = escape },
  { keys = escape },
  { picture = "wheel_quit_confirm", keys = enter },
  { picture = "wheel_goodbye" },
}

local differences = walk.run(steps, { "C:\\BBS\\AREAS.CFG", "--lock-wait=0", "--machine-clock" })

t.case("every screen looked as its picture", function()
  t.eq(differences, "", "differences")
end)

t.finish()
