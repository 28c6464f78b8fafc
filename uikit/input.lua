-- The wait for the user: a key, a click on a hot area or a turn of the mouse wheel, with the
-- clock and the lights kept up to date meanwhile. The mouse driver is INT 33h; every routine
-- that writes the screen hides and shows its pointer around its writes.
local hot_areas = require("uikit.hot_areas")
local rows = require("uikit.rows")

local input = {}

-- The code `read` gives for a turn of the wheel (hot areas have positive codes), and the
-- rows a notch scrolls a list or a text.
input.wheel_code = -1
input.wheel_rows = 3

local mouse, wheel = false, false

-- Resets the driver and shows its pointer; asks for the wheel (INT 33h function 11h answers
-- 574Dh with CX bit 0 when the mouse has one, and from then on function 3 counts its notches
-- in BH). The layer's first presence test (here MBUTTON) resets the driver too, which hides
-- the pointer again, so it is made first: once it has found the mouse it asks no more.
function input.start_mouse()
  MBUTTON(1)
  REG_AX(0)
  INTERRUPT(0x33)
  mouse = REG_AX() == 0xFFFF
  wheel = false
  if mouse then
    REG_AX(1)
    INTERRUPT(0x33)
    REG_AX(0x11)
    REG_CX(0)
    INTERRUPT(0x33)
    wheel = REG_AX() == 0x574D and REG_CX() & 1 == 1
  end
end

function input.stop_mouse()
  if mouse then
    REG_AX(2)
    INTERRUPT(0x33)
  end
end

-- The wheel's notches since the last look (positive down the page), from function 3's BH.
-- Function 3 clears the count, and the layer's own mouse routines call it too: the count is
-- read right after each wait for a key, where the front-ends hand over the wheel's turns.
local function wheel_notches()
  if not wheel then return 0 end
  REG_AX(3)
  INTERRUPT(0x33)
  local count = REG_BX() // 256
  return count >= 128 and count - 256 or count
end

-- The area the mouse chose and the cell of the click, or nil. A click with the button still
-- down is found by ME_EVENT and followed to its release by MT_INAREAD (which tells whether
-- it ended over the area); a click that came and went while INKEY waited is found from the
-- driver's press count and place (INT 33h function 5, asked first, since ME_EVENT's own
-- queries clear it). Where areas overlap, both take the one set last.
local function mouse_choice()
  if not mouse then return nil end
  REG_AX(5)
  REG_BX(0)
  INTERRUPT(0x33)
  local held, presses = REG_AX() & 1, REG_BX()
  local row, column = REG_DX() // 8, REG_CX() // 8
  local event = ME_EVENT()
  if event ~= 0 then
    local code = event // 65536
    local area = hot_areas.area_of(code)
    if area and MT_INAREAD(1, area.top, area.left, area.bottom, area.right, area.normal,
                           area.pressed) then
      return code, MROW(), MCOL()
    end
    return nil
  end
  if presses > 0 and held == 0 then
    local code = hot_areas.area_at(row, column)
    if code then return code, row, column end
  end
  return nil
end

-- Waits for a key, a click or a turn of the wheel, INKEY a tenth of a second at a time (in
-- the kernel on a live screen; on a headless machine the virtual clock moves on and
-- scheduled events arrive), keeping the clock and the lights up to date unless
-- `options.quiet` (for the stored screens, which have rows of their own). Returns the key
-- code; or nil, the code of the hot area clicked and the clicked row and column; or nil,
-- input.wheel_code and the notches (positive down the page). A click on an area that stands
-- for a key (the status row's) returns that key.
function input.read(options)
  local quiet = options and options.quiet
  while true do
    if not quiet then rows.tick() end
    local key = INKEY(0.1)
    if key ~= 0 then
      rows.end_notice()
      return key
    end
    local notches = wheel_notches()
    if notches ~= 0 then return nil, input.wheel_code, notches end
    local code, row, column = mouse_choice()
    if code then
      rows.end_notice()
      local key_of_area = hot_areas.area_of(code).key
      if key_of_area then return key_of_area end
      return nil, code, row, column
    end
  end
end

-- As read, but a turn of the wheel is passed over: for a screen with nothing to scroll.
function input.read_key_or_click(options)
  while true do
    local key, code, row, column = input.read(options)
    if code ~= input.wheel_code then return key, code, row, column end
  end
end

return input
