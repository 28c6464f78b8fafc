-- The colour picker (O on the configuration screen) with the mouse alone, on a fresh copy of
-- the sample board, over a plain page: a click on a scheme previews it; the Write push-button
-- asks first, and the question's Write writes COLOURS.CFG; the Cancel push-button puts the
-- colours back and writes nothing. Clicks a virtual second apart.
--
--   doslayer run --frontend=headless --drive=C:BOARD picker_test.lua BOARD
local here = arg[0]:match("^(.*)/[^/]*$") or "."
local root = here .. "/../.."
package.path = here .. "/../lua/?.lua;" .. root .. "/manager/?.lua;" .. root .. "/?.lua;" ..
               package.path
local t = require("testing")
local colour_picker = require("colour_picker")
local ui = require("ui")

local board = arg[1]
local scheme_row = { blue = 8, black = 9, grey = 10 }
local write_button, cancel_button = { 12, 27 }, { 12, 40 }
local question_write = { 13, 33 }

local function colours_file() return t.read_file(board .. "/BBS/COLOURS.CFG") end

-- Runs the picker while the steps happen a virtual second apart: each first looks at the
-- screen (`check`), then clicks a cell (the left button down, up 100 ms later, as ALERT wants
-- it held). A picker still running ten seconds after the last step is stopped with what the
-- screen shows.
local function run_picker(app, steps)
  local start = pc.now()
  for index, step in ipairs(steps) do
    local at = start + 1000 * index
    pc.at(at, function()
      if step.check then step.check() end
      local x, y = step.click[2] * 8, step.click[1] * 8
      pc.mouse(x, y, 1)
      pc.at(at + 100, function() pc.mouse(x, y, 0) end)
    end)
  end
  pc.at(start + 1000 * (#steps + 10), function()
    error("the picker still runs after the last step:\n" .. pc.screen(), 0)
  end)
  colour_picker.run(app, function()
    ui.areas_clear()
    ui.page("Picker", {})
  end)
end

local function shows(text)
  for row = 0, 24 do
    if pc.text(row):find(text, 1, true) then return true end
  end
  return false
end

-- Every case starts on a reset program with the manager open on the board. The layer finds the
-- mouse driver at its first mouse routine, with a reset that forgets the buttons: that is done
-- first, before the mouse is started.
local app
t.setup(function()
  VID_INIT()
  SETCURSOR(0)
  ME_EVENT()
  ui.start_mouse()
  app = require("manager").open("C:\\BBS\\AREAS.CFG")
end)

t.case("Write asks first, then writes the scheme previewed", function()
  local asked = false
  run_picker(app, {
    { click = { scheme_row.grey, 30 } },
    { check = function() t.eq(ui.colour.list, 0x70, "the grey lists, previewed") end,
      click = write_button },
    { check = function() asked = shows("Write the colours grey") end, click = question_write },
  })
  t.truthy(asked, "the question was asked")
  t.eq(colours_file(), "; colour scheme of the manager's screens\r\nscheme=grey\r\n",
       "COLOURS.CFG")
  t.eq(ui.current_scheme(), "grey", "the scheme in use")
end)

t.case("Cancel puts the colours back and writes nothing", function()
  local scheme, list, file = ui.current_scheme(), ui.colour.list, colours_file()
  t.truthy(scheme ~= "black", "the scheme in use is not the one previewed: " .. scheme)
  run_picker(app, {
    { click = { scheme_row.black, 30 } },
    { check = function() t.eq(ui.colour.list, 0x07, "the black lists, previewed") end,
      click = cancel_button },
  })
  t.eq(ui.current_scheme(), scheme, "the scheme in use")
  t.eq(ui.colour.list, list, "its lists again")
  t.eq(colours_file(), file, "COLOURS.CFG")
end)

t.finish()
