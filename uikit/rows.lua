-- The page every screen starts from: the title row with the program's and the screen's names
-- and the clock, the desk, and the status row with the screen's keys; the Shift and Scroll
-- Lock lights on one of the two rows. The clock and the lights are written only when they
-- change, so a program that waits leaves the screen alone. The page fills the rows of the
-- text mode (25, 28, 43 or 50): the status row is the last, the desk all between; `fit_display`
-- chooses the mode with the most rows the display shows.
local colours = require("uikit.colours")
local hot_areas = require("uikit.hot_areas")
local text = require("uikit.text")

local rows = {}

local colour = colours.colour

-- What a program sets with `setup_rows`: its name at the start of the title row, and where
-- the lights stand (row 0 or "status", the status row; their first column) with the names
-- they show.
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

-- The last row of the screen, where the status row stands (24 in 25 rows, 49 in 50).
function rows.last_row()
  return MAXROW()
end

-- A row of a layout made for 25 rows, moved down by half the rows the screen has beyond 25,
-- so a dialog stands in the middle of a taller screen as it does in 25 rows.
function rows.middle(row)
  return row + (MAXROW() - 24) // 2
end

local function lights_row()
  if layout.lights.row == "status" then return MAXROW() end
  return layout.lights.row
end

-- The first column past the status row's keys: the lights' when they share the row.
local function status_end()
  if layout.lights.row == "status" then return layout.lights.column end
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
  local row = MAXROW()
  for index, key in ipairs(keys) do
    local width = key_width(key)
    if column + width > stop then break end
    text.say(row, column, key[1], colour.status_hot)
    text.say(row, column + utf8.len(key[1]) + 1, key[2], colour.status)
    local area = hot_areas.area(status_code_base + index, row, column, row, column + width - 1)
    area.key = key[3]
    column = column + width + gap
  end
end

local shown_status, notice_shown

-- Replaces the status row: `status` is a list of keys (above), or a line of hints whose parts
-- between "~" marks are the hot keys (text.hint), which are not hot areas.
function rows.status(status)
  shown_status, notice_shown = status, false
  local stop = status_end()
  local row = MAXROW()
  ATSAY(row, 0, string.rep(" ", stop), colour.status)
  hot_areas.forget_areas(function(area) return area.key ~= nil end)
  if type(status) == "string" then
    text.hint(row, 1, status, colour.status, colour.status_hot)
  else
    draw_keys(status, stop)
  end
end

-- Says `words` (UTF-8) on the status row instead of its keys, the result of what was just done;
-- the keys come back with the next key or click (`end_notice`, which input.read calls).
function rows.notice(words, attribute)
  local stop = status_end()
  local row = MAXROW()
  hot_areas.forget_areas(function(area) return area.key ~= nil end)
  ATSAY(row, 0, string.rep(" ", stop), attribute or colour.status)
  ATSAY(row, 1, text.fit(text.dos(words), stop - 2), attribute or colour.status)
  notice_shown = true
end

-- What the status row shows, for a pop-up to put back with the screen under it.
function rows.status_state()
  return { status = shown_status, notice = notice_shown }
end

function rows.set_status_state(state)
  shown_status, notice_shown = state.status, state.notice
end

-- Puts the status row's keys back after a notice.
function rows.end_notice()
  if notice_shown and shown_status then rows.status(shown_status) end
  notice_shown = false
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
  local row = lights_row()
  ATSAY(row, lights.column, shift_text, shift and colour.light_on or colour.light_off)
  ATSAY(row, lights.column + #shift_text, scroll_text,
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

-- Draws the page of the screen `name`: the title row, the desk (rows 1 to the last but one)
-- and the status row (`status` as rows.status takes it).
function rows.page(name, status)
  ABOX(1, 0, MAXROW() - 1, 79, text.dos("░░░░░░░░░"), colour.desk, colour.desk, 0)
  ATSAY(0, 0, string.rep(" ", 80), colour.title)
  text.say(0, 1, layout.title, colour.title_bright)
  text.say(0, utf8.len(layout.title) + 2, "│ " .. name, colour.title)
  rows.status(status)
  rows.refresh_rows()
end

-- The text modes with more than 25 rows, most first: the scan lines each is made in (INT 10h
-- AH=12h BL=30h: AL=1 350 lines, AL=2 400; an EGA has 350 and ignores it) and the font load
-- that gives its rows (AX=1111h the 8x14 font, 1112h the 8x8).
local tall_modes = {
  { rows = 50, lines = 0x1202, font = 0x1112 },
  { rows = 43, lines = 0x1201, font = 0x1112 },
  { rows = 28, lines = 0x1202, font = 0x1111 },
}

local function video_call(ax, bx)
  REG_AX(ax)
  REG_BX(bx or 0)
  INTERRUPT(0x10)
end

-- The colour text mode 3 with `wanted.rows` (nil: 25, in 400 lines); true when the adapter
-- gave them.
local function set_rows(wanted)
  video_call(wanted and wanted.lines or 0x1202, 0x30)
  video_call(0x0003)
  if wanted then video_call(wanted.font, 0) end
  return MAXROW() + 1 == (wanted and wanted.rows or 25)
end

-- Fits the screen to the display: in the 80-column colour mode with 25 rows, where the
-- display has a size of its own (a terminal, pc.display) that holds more rows, the mode with
-- the most rows of 50, 43 and 28 that it holds and the adapter offers is set. Rows chosen
-- otherwise (doslayer's --rows) and other modes stay. Call it before VID_INIT; returns the
-- screen's rows.
function rows.fit_display()
  REG_AX(0x0F00)
  INTERRUPT(0x10)
  local mode = REG_AX() & 0xFF
  if MAXROW() ~= 24 or (mode ~= 3 and mode ~= 2) or not pc or not pc.display then
    return MAXROW() + 1
  end
  local _, shown = pc.display()
  if not shown or shown < 28 then return 25 end
  for _, wanted in ipairs(tall_modes) do
    if wanted.rows <= shown and set_rows(wanted) then return wanted.rows end
  end
  set_rows(nil)
  return MAXROW() + 1
end

return rows
