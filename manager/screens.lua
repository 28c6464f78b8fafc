-- The file-area manager's full-screen interface (what `./dev run` starts):
--
--   doslayer run --drive=C:BBS_FOLDER manager/screens.lua CONFIG [--lock-wait=SECONDS]
--   doslayer run ... manager/screens.lua CONFIG --show-area=N   draws area N's files and stops
--
-- The DOS clock is set from the host's local time at the start, as the batch commands set it
-- (a BBS machine's clock is the real time: dates in the logs, the user table and new records
-- are today's); --machine-clock keeps the emulated machine's own clock (for the tests, whose
-- time is virtual).
--
-- CONFIG is the DOS path of the configuration (C:\BBS\AREAS.CFG for the sample board).
-- The introduction, the areas, the files of an area with the record editor, move, rename and
-- delete, help on F1, and the goodbye screen. A lock another node holds is waited for
-- --lock-wait seconds (default 2) before the user is asked to retry or cancel.

-- The UI kit (uikit/) stands beside this folder, in the tree and where it is installed.
local folder = debug.getinfo(1, "S").source:match("^@(.*)[/\\][^/\\]*$") or "."
package.path = folder .. "/../?.lua;" .. package.path

local dosfile = require("dosfile")
local manager = require("manager")
local areas_screen = require("areas_screen")
local ui = require("ui")
local welcome = require("welcome")

local config_path = "C:\\BBS\\AREAS.CFG"
local show_area
local machine_clock = false
dosfile.lock_wait_seconds = 2
for _, word in ipairs(arg or {}) do
  local seconds = word:match("^%-%-lock%-wait=(%d+)$")
  local number = word:match("^%-%-show%-area=(%d+)$")
  if seconds then
    dosfile.lock_wait_seconds = tonumber(seconds)
  elseif number then
    show_area = tonumber(number)
  elseif word == "--machine-clock" then
    machine_clock = true
  elseif not word:match("^%-%-") then
    config_path = word
  end
end

-- The run time's dialogs (ALERT, GET/READ, MEMOEDIT) in the manager's colours: black on grey,
-- the field being edited bright white on blue, the other fields of a form black on cyan (so an
-- empty one shows).
SETCOLOR("N/W,W+/B,N,N,N/BG")

if not machine_clock and not show_area then
  local now = os.date("*t")
  dosfile.set_clock(now.year, now.month, now.day, now.hour, now.min, now.sec)
end
-- The screens fill the rows of the text mode: those --rows gave, or the most a terminal holds.
ui.fit_display()
VID_INIT()
SETCURSOR(0)
if show_area then
  -- For a picture of the file list: no introduction, no mouse pointer.
  local app = manager.open(config_path)
  require("files_screen").show(app, app:area(show_area))
  app:close()
  return
end
ui.start_mouse()
local ok, app = pcall(manager.open, config_path)
if not ok then
  ui.alert_failure(ui.dos(ui.message(app)))
  ui.stop_mouse()
  os.exit(1)
end
require("colour_picker").load(app)
welcome.intro(app)
areas_screen.run(app)
app:close()
-- The goodbye takes no click: the pointer goes first.
ui.stop_mouse()
welcome.goodbye()
