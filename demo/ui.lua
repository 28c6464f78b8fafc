-- The demo's screen furniture: the colour set, the title and status rows, the running clock and
-- the keyboard lights, the hot areas of a screen and the event loop that waits for a key or a
-- click. Everything on the screen goes through the layer's routines; the screen is 80 x 25.
local ui = {}

-- Attributes, one table for the whole demo so that every screen looks alike: a blue desk, grey
-- panels with a dark shadow, a cyan title row and a grey status row with red hot keys.
ui.colour = {
  desk = 0x19,          -- light blue shade on blue
  title = 0x30,         -- black on cyan
  title_bright = 0x3F,  -- bright white on cyan
  clock = 0x1F,         -- bright white on blue
  status = 0x70,        -- black on grey
  status_hot = 0x74,    -- red on grey
  light_on = 0x4F,      -- bright white on red: a lock light that is on
  light_off = 0x78,     -- dark grey on grey
  panel = 0x70,         -- black on grey
  panel_frame = 0x7F,   -- bright white on grey
  panel_title = 0x71,   -- blue on grey
  panel_note = 0x78,    -- dark grey on grey
  shadow = 0x08,        -- dark grey on black
  window = 0x1F,        -- bright white on blue
  window_frame = 0x1B,  -- light cyan on blue
  window_text = 0x17,   -- grey on blue
  button_hot = 0x2E,    -- yellow on green: the hot letter of a push-button
  error = 0x4F,         -- bright white on red
  good = 0x2F,          -- bright white on green
}

-- The demo's sources are UTF-8; the run time's TOCP437 turns their texts into the code page 437
-- bytes a PC shows.
ui.dos = TOCP437

-- Frame strings for ABOX and XBXX: corners and edges clockwise from the top-left, then the fill.
ui.frame = {
  single = ui.dos("┌─┐│┘─└│ "),
  double = ui.dos("╔═╗║╝═╚║ "),
  double_sides = ui.dos("╓─╖║╜─╙║ "),
  double_rails = ui.dos("╒═╕│╛═╘│ "),
  block = ui.dos("█▀███▄██ "),
  half_block = ui.dos("▐▀▌▌▌▄▐▐ "),
  shade = ui.dos("░░░░░░░░ "),
  ascii = "+-+|+-+| ",
}

ui.rows, ui.columns = 25, 80

-- Writes `text` (UTF-8, converted) at row, column in `attribute`.
function ui.say(row, column, text, attribute)
  ATSAY(row, column, ui.dos(text), attribute)
end

-- Writes `text` centred in the columns left..right.
function ui.centre(row, left, right, text, attribute)
  local length = utf8.len(text)
  ui.say(row, left + (right - left + 1 - length) // 2, text, attribute)
end

-- Writes a line in which parts between "~" marks are hot keys, padded with blanks to `width`.
function ui.hint(row, column, text, attribute, hot_attribute, width)
  local hot = false
  local used = 0
  for piece in (text .. "~"):gmatch("([^~]*)~") do
    if #piece > 0 then
      ui.say(row, column + used, piece, hot and hot_attribute or attribute)
      used = used + utf8.len(piece)
    end
    hot = not hot
  end
  if width and used < width then ATSAY(row, column + used, string.rep(" ", width - used), attribute) end
end

-- The screen every page of the demo starts from: the title row with the page's name, the blue
-- desk and the status row with the page's key hints.
function ui.page(name, hints)
  ABOX(1, 0, 23, 79, ui.dos("░░░░░░░░░"), ui.colour.desk, ui.colour.desk, 0)
  ATSAY(0, 0, string.rep(" ", 80), ui.colour.title)
  ui.say(0, 1, "≡ doslayer demo", ui.colour.title_bright)
  ui.say(0, 17, "│ " .. name, ui.colour.title)
  ui.status(hints)
  ui.last_clock = nil
  ui.last_lights = nil
  ui.tick()
end

-- Replaces the key hints of the status row (its first 64 columns).
function ui.status(hints)
  ATSAY(24, 0, " ", ui.colour.status)
  ui.hint(24, 1, hints, ui.colour.status, ui.colour.status_hot, 63)
end

-- The clock in the title row's right corner, from CLOCKH's hundredths since midnight (past
-- midnight CLOCKH counts on into the next day, so the hours are taken modulo 24).
local function clock_text()
  local seconds = CLOCKH() // 100
  return string.format("%02d:%02d:%02d", seconds // 3600 % 24, seconds // 60 % 60, seconds % 60)
end

-- Refreshes what changes while the demo waits: the clock and the Shift and Scroll Lock lights.
-- Only what changed is written, so a waiting demo leaves the screen alone.
function ui.tick()
  local clock = clock_text()
  if clock ~= ui.last_clock then
    ATSAY(0, 70, " " .. clock .. " ", ui.colour.clock)
    ui.last_clock = clock
  end
  local shift, scroll = KBD_SHIFT(), KBD_SCROLL()
  local lights = tostring(shift) .. tostring(scroll)
  if lights ~= ui.last_lights then
    ATSAY(24, 64, " ", ui.colour.status)
    ATSAY(24, 65, " Shift ", shift and ui.colour.light_on or ui.colour.light_off)
    ATSAY(24, 72, " Scroll ", scroll and ui.colour.light_on or ui.colour.light_off)
    ui.last_lights = lights
  end
end

-- A grey panel with a double frame, a title in its top edge and a shadow below and to the
-- right (shadow position 3, as on the numeric keypad).
function ui.panel(top, left, bottom, right, title)
  ABOX(top, left, bottom, right, ui.frame.double, ui.colour.panel_frame, ui.colour.panel, 3,
       ui.colour.shadow)
  if title then ui.centre(top, left, right, "╡ " .. title .. " ╞", ui.colour.panel_frame) end
end

-- A short sound for an action: a rising chirp of three tones of ten delay units each.
function ui.chirp()
  NOISE(880, 10, 3, 220)
end

-- A low buzz for a refused action.
function ui.buzz()
  NOISE(220, 20, 2, -40)
end

-- The mouse. The driver is reset once and its pointer shown; every routine that writes the
-- screen hides and shows it around its writes.
function ui.start_mouse()
  REG_AX(0)
  INTERRUPT(0x33)
  ui.mouse = REG_AX() == 0xFFFF
  if ui.mouse then
    REG_AX(1)
    INTERRUPT(0x33)
  end
end

function ui.stop_mouse()
  if ui.mouse then
    REG_AX(2)
    INTERRUPT(0x33)
  end
end

-- Hot areas. Each screen owns the hot-area table while it runs: `ui.areas_begin` keeps the
-- table of the screen below (MT_SAVE) and starts an empty one, `ui.areas_end` puts it back.
local empty_table = "\0\0\0\0\0\0\1"  -- a table with no areas and auto-grow on

function ui.areas_begin()
  local saved = { table = MT_SAVE(), areas = ui.areas }
  MT_RESTORE(empty_table)
  ui.areas = {}
  return saved
end

function ui.areas_end(saved)
  MT_RESTORE(saved.table)
  ui.areas = saved.areas
end

-- Adds a hot area for the left button with its code, and the attributes MT_INAREAD paints it
-- with while the button is held over it (pressed) and when it lets go (normal).
function ui.area(code, top, left, bottom, right, normal, pressed)
  MT_SET(code, 1, top, left, bottom, right)
  ui.areas[code] = { top = top, left = left, bottom = bottom, right = right,
                     normal = normal or 0, pressed = pressed or 0 }
end

-- The code of the area the mouse chose, or nil. Two ways lead to a choice:
-- - the left button is down over an area (ME_EVENT finds it): MT_INAREAD follows the button
--   until it is let go and tells whether that happened over the area;
-- - a whole click came and went while the demo waited for a key: the driver's press count
--   (INT 33h function 5, asked first, since ME_EVENT's own button queries clear it) gives the
--   place of the press, and the area under it is chosen.
local function mouse_choice()
  if not ui.mouse or not ui.areas then return nil end
  REG_AX(5)
  REG_BX(0)
  INTERRUPT(0x33)
  local held, presses = REG_AX() & 1, REG_BX()
  local row, column = REG_DX() // 8, REG_CX() // 8
  local event = ME_EVENT()
  if event ~= 0 then
    local code = event // 65536
    local area = ui.areas[code]
    if area and MT_INAREAD(1, area.top, area.left, area.bottom, area.right, area.normal,
                           area.pressed) then
      return code
    end
    return nil
  end
  if presses > 0 and held == 0 then
    for code, area in pairs(ui.areas) do
      if row >= area.top and row <= area.bottom and column >= area.left and column <= area.right then
        return code
      end
    end
  end
  return nil
end

-- Waits for the next key or mouse choice, keeping the clock and the lights up to date. INKEY
-- waits a tenth of a second at a time (in the kernel on a live screen; on a headless machine
-- the virtual clock moves on and scheduled keys arrive). Returns the key code, or nil and the
-- code of the hot area chosen with the mouse. With `options.quiet` the clock and the lights are
-- left alone (for the stored screens, which have their own top and bottom rows).
function ui.read(options)
  local quiet = options and options.quiet
  while true do
    if not quiet then ui.tick() end
    local key = INKEY(0.1)
    if key ~= 0 then return key end
    local code = mouse_choice()
    if code then return nil, code end
  end
end

-- INKEY codes the demo's screens use.
ui.key = {
  enter = 13, escape = 27, tab = 9, shift_tab = 271, up = 5, down = 24, left = 19, right = 4,
  home = 1, finish = 6, page_up = 18, page_down = 3,
}

-- The upper-case letter of a key code, or nil.
function ui.letter(key)
  if key and key >= 32 and key < 127 then return string.char(key):upper() end
  return nil
end

-- Saved region headers: a stored screen (INTRO, GOODBYE) is 80 x 25 cells without a header;
-- REST_SCRN wants one. FFh, then top, left, bottom, right, rows and columns, each plus one.
local full_screen_header = string.char(0xFF, 1, 1, 25, 80, 26, 81, 2, 1, 1)

function ui.show_stored_screen(cells)
  REST_SCRN(full_screen_header .. cells)
end

return ui
