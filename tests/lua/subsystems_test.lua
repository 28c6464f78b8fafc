-- An edge case of each subsystem, reproduced through the Lua interface.
local t = require("testing")

local function clear_screen()
  for offset = 0, 80 * 25 * 2 - 2, 2 do pc.pokew(0xB800, offset, 0x0720) end
end

t.case("screen: SCR_SETATT takes the attribute's low byte and leaves characters alone", function()
  clear_screen()
  VID_INIT()
  pc.poke(0xB800, (1 * 80 + 2) * 2, 0x41)
  SCR_SETATT(1, 2, 2, 4, 0x1234)
  local char, attr = pc.cell(1, 2)
  t.eq(char, 0x41, "character kept")
  t.eq(attr, 0x34, "low byte of the attribute")
  local _, corner = pc.cell(2, 4)
  t.eq(corner, 0x34, "the rectangle is inclusive")
  local _, outside = pc.cell(2, 5)
  t.eq(outside, 0x07, "outside the rectangle")
end)

t.case("colour: STANDARD reaches a GET_SETCOL the script defines, and counts an explicit nil",
       function()
  local calls = 0
  function GET_SETCOL()
    calls = calls + 1
    __SETCOL("GR+/B,W/N")
  end
  t.eq(STANDARD(), 0x1E, "no parameter: the attribute")
  t.eq(STANDARD(nil), "GR+/B", "one parameter, NIL: the colour string")
  t.eq(STANDARD(nil, nil), 0x1E, "two parameters: the attribute")
  t.eq(calls, 3, "one call-back per lookup")
  GET_SETCOL = nil
end)

t.case("colour: a slot given a string by reference stays as it was", function()
  local before = CUA_TEXT()
  CUA_TEXT(REF("W+/R"))
  t.eq(CUA_TEXT(), before)
  CUA_TEXT("W+/R")
  t.eq(CUA_TEXT(), 0x4F)
  CUA_TEXT(before)
end)

t.case("convert: BYTE2BIN's text ends in a NUL; PAD reaches a replaced PADR", function()
  t.eq(BYTE2BIN(0x105), "00000101\0")
  t.eq(PAD("ab", 4, "."), "ab..")
  local original = PADR
  function PADR(...) return "mine:" .. select("#", ...) end
  t.eq(PAD("ab", 4, nil), "mine:3", "the parameters go on untouched")
  PADR = original
end)

t.case("mouse: text row and column come from the pointer's virtual pixels", function()
  pc.mouse(639, 199, 1)
  t.eq(MROW(), 24)
  t.eq(MCOL(), 79)
  t.eq(MBUTTON(1), true)
  t.eq(MBUTTON(3), false, "not every button of the mask is down")
  pc.mouse(5000, -7, 0)
  local x, y, buttons = pc.mouse()
  t.eq(x, 639, "clipped to the range")
  t.eq(y, 0)
  t.eq(buttons, 0)
end)

t.case("dos: INTERRUPT refuses 0 and issues INT 10h with the register slots", function()
  t.eq(INTERRUPT(0), -1)
  REG_AX(0x1A00)
  t.eq(INTERRUPT(0x10), 1)
  t.eq(REG_AL(), 0x1A, "the display combination call is supported")
  t.eq(REG_BL(), 0x08, "VGA with a colour display")
end)

t.case("sound: NOISE(30, 1, 2, -100) wraps below zero to the 20,000 Hz ceiling", function()
  local before = #pc.speaker()
  local started = pc.now()
  NOISE(30, 1, 2, -100)
  local changes = pc.speaker()
  local divisors = {}
  for index = before + 1, #changes do
    if changes[index].gate == 3 then divisors[#divisors + 1] = changes[index].divisor end
  end
  t.eq(divisors[1], 44366, "1,331,000 / 30")
  t.eq(divisors[#divisors], 66, "1,331,000 / 20,000")
  t.eq(changes[#changes].gate, 0, "the speaker is off again afterwards")
  t.truthy(pc.now() > started, "the sweep's delays took virtual time")
end)

t.finish()
