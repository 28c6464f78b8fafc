-- The page every screen starts from: the title row with the program's and the screen's names
-- and the clock, the desk, and the status row with the screen's keys; the Shift and Scroll
-- Lock lights on one of the two rows. The clock and the lights are written only when they
-- change, so a program that waits leaves the screen alone.
local colours = require("uikit.colours")
local hot_areas = require("uikit.hot_areas")
local text = require("uikit.text")

local rows = {}

local colour = colours.colour

-- What a program sets with `setup_rows`: its name at the start of the title row, and where
-- the lights stand (row 0 or 24, their first column) with the names they show.
local layout = {
  title = "",
  lights = { row = 0, column = 56, shift = "SHIFT", scroll = "SCRL" },
}

-- The codes the status row's keys take as hot areas: 901 for the first, and so on.
local status_code_base = 900

function rows.setup_rows(settings)
  layout.title = settings.title or layout.title
  layout.lights = settings.lights or layout.lights
end

-- The first column past the status row's keys: the lights' when they share the row.
local function status_end()
  if layout.lights.row == 24 then return layout.lights.column end
  return 80
end

local function key_width(key)
  return utf8.len(key[1]) + 1 + utf8.len(key[2])
end

-- Keys {label, text, code}, each drawn "label text" and a hot area that gives `code` as if it
-- were typed; two blanks between them, or one when two would not leave room for them all.
local function draw_keys(keys, stop)
  local total = 0
  for _, key in ipairs(keys) do total = total + key_width(key) end
  local gap = total + 2 * (#keys - 1) + 1 > stop and 1 or 2
  local column = 1
  for index, key in ipairs(keys) do
    local width = key_width(key)
    if column + width > stop then break end
    text.say(24, column, key[1], colour.status_hot)
    text.say(24, column + utf8.len(key[1]) + 1, key[2], colour.status)
    local area = hot_areas.area(status_code_base + index, 24, column, 24, column + width - 1)
    area.key = key[3]
    column = column + width + gap
  end
end

-- Replaces the status row: `status` is a list of keys (above), or a line of hints whose parts
-- between "~" marks are the hot keys (text.hint), which are not hot areas.
function rows.status(status)
  local stop = status_end()
  ATSAY(24, 0, string.rep(" ", stop), colour.status)
  hot_areas.forget_areas(function(area) return area.key ~= nil end)
  if type(status) == "string" then
    text.hint(24, 1, status, colour.status, colour.status_hot)
  else
    draw_keys(status, stop)
  end
end

-- The clock from CLOCKH's hundredths since midnight (past midnight CLOCKH counts on into the
-- next day, so the hours are taken modulo 24).
local function clock_text()
  local seconds = CLOCKH() // 100
  return string.format("%02d:%02d:%02d", seconds // 3600 % 24, seconds // 60 % 60, seconds % 60)
end

local last_clock, last_lights

local function draw_lights(shift, scroll)
  local lights = layout.lights
  local shift_text, scroll_text = " " .. lights.shift .. " ", " " .. lights.scroll .. " "
  ATSAY(lights.row, lights.column, shift_text, shift and colour.light_on or colour.light_off)
  ATSAY(lights.row, lights.column + #shift_text, scroll_text,
        scroll and colour.light_on or colour.light_off)
end

-- Brings the clock (top right) and the lights (KBD_SHIFT, KBD_SCROLL) up to date.
function rows.tick()
  local clock = clock_text()
  if clock ~= last_clock then
    ATSAY(0, 70, " " .. clock .. " ", colour.clock)
    last_clock = clock
  end
  local shift, scroll = KBD_SHIFT(), KBD_SCROLL()
  local lights = tostring(shift) .. tostring(scroll)
  if lights ~= last_lights then
    draw_lights(shift, scroll)
    last_lights = lights
  end
end

-- Writes the clock and the lights afresh, for cells that were put back (REST_SCRN) or drawn
-- over: they may hold them as they were.
function rows.refresh_rows()
  last_clock, last_lights = nil, nil
  rows.tick()
end

-- Draws the page of the screen `name`: the title row, the desk (rows 1 to 23) and the status
-- row (`status` as rows.status takes it).
function rows.page(name, status)
  ABOX(1, 0, 23, 79, text.dos("░░░░░░░░░"), colour.desk, colour.desk, 0)
  ATSAY(0, 0, string.rep(" ", 80), colour.title)
  text.say(0, 1, layout.title, colour.title_bright)
  text.say(0, utf8.len(layout.title) + 2, "│ " .. name, colour.title)
  rows.status(status)
  rows.refresh_rows()
end

return rows
