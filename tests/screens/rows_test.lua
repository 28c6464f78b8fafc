-- The manager's screens on a screen of more than 25 rows (doslayer's --rows), on a fresh copy
-- of the sample board: every screen fills the rows (the lists grow, the status row is the
-- last, the dialogs stand in the middle), with the keys and with clicks on rows past the 25th
-- (the status row's keys, a list's row). Pictures are named by the rows.
--
--   doslayer run --frontend=headless --rows=ROWS --drive=C:BOARD rows_test.lua BOARD ROWS
local here = arg[0]:match("^(.*)/[^/]*$") or "."
package.path = here .. "/?.lua;" .. package.path
local walk = require("walk")
local t = require("testing")

local rows = tonumber(arg[2])
local last = rows - 1
local enter, escape = K.ENTER, K.ESC

-- A click on the status row's key whose label and text are `words`.
local function click_status(words)
  return function()
    local column = assert(pc.text(last):find(words, 1, true), words) - 1
    pc.click(last, column)
  end
end

local function picture(name) return string.format("rows%d_%s", rows, name) end

local steps = {
  { picture = picture("intro"), keys = enter },
  { picture = picture("areas"), keys = enter },
  { picture = picture("files"), keys = K.F1 },
  { picture = picture("help"), keys = escape },
  { keys = "E" },
  { picture = picture("editor"), keys = escape },
  { keys = "V" },
  { picture = picture("archive"), keys = escape },
  { keys = "I" },
  { picture = picture("import"), run = click_status("Esc Done") },
  { picture = picture("files_again"), run = click_status("Esc Back") },
  { keys = "U" },
  { picture = picture("users"), keys = escape },
  { keys = "C" },
  { picture = picture("config"), keys = escape },
  { keys = { "F", enter, enter } },
  { picture = picture("search"), keys = escape },
  { keys = "L" },
  { picture = picture("error_log"), keys = escape },
  -- The third area's row, twice: highlighted, then opened.
  { click = { 6, 10 } },
  { picture = picture("areas_third"), click = { 6, 10 } },
  { picture = picture("texts"), keys = escape },
  { keys = escape },
  { picture = picture("quit_confirm"), keys = enter },
  { picture = picture("goodbye") },
}

local differences = walk.run(steps, { "C:\\BBS\\AREAS.CFG", "--lock-wait=0", "--machine-clock" })

t.case("every screen filled the rows as its picture", function()
  t.eq(MAXROW(), last, "the rows of the mode")
  t.eq(differences, "", "differences")
end)

t.finish()
