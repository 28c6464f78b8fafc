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

t.case("boxes: a box whose right equals its left is two columns wide", function()
  clear_screen()
  VID_INIT()
  ABOX(2, 10, 5, 10, "ABCDEFGHI", 0x1F, 0x17, 0)
  local top_left = pc.cell(2, 10)
  local top_right = pc.cell(2, 11)
  t.eq(string.char(top_left, top_right), "AC", "the corners stand side by side")
  t.eq(pc.cell(2, 12), 0x20, "nothing beyond the second column")
end)

t.case("formatted text: ^^ shows one caret and a code at the very end stops safely", function()
  clear_screen()
  VID_INIT()
  NG_DISP("a^^b^", 1, 1, 1, 10, 0x07)
  t.eq(pc.text(1):sub(2, 4), "a^b")
end)

t.case("regions: a saved rectangle comes back elsewhere with its header's size", function()
  clear_screen()
  VID_INIT()
  ATSAY(0, 0, "XY", 0x4E)
  local saved = SAVE_SCRN(0, 0, 0, 1)
  t.eq(#saved, 10 + 2 * 2, "ten header bytes and two cells")
  REST_SCRN(saved, 3, 5)
  t.eq(pc.text(3):sub(6, 7), "XY")
  local _, attribute = pc.cell(3, 6)
  t.eq(attribute, 0x4E)
end)

t.case("hot areas: a fresh table saves as 00 00 00 00 00 00 01", function()
  t.eq(MT_SAVE(), "\0\0\0\0\0\0\1")
end)

t.case("keyboard: KBD_SHIFT sees either Shift key, KBD_SCROLL the Scroll Lock state", function()
  pc.keys(0x01)
  t.eq(KBD_SHIFT(), true, "right Shift")
  pc.keys(0x10)
  t.eq(KBD_SHIFT(), false)
  t.eq(KBD_SCROLL(), true)
  pc.keys(0)
end)

t.case("registers: DOS function 30h through INTERRUPT leaves the major version in AL", function()
  REG_AH(0x30)
  t.eq(INTERRUPT(0x21), 1)
  t.eq(REG_AL(), 5)
end)

t.case("drives: the current drive is C: and a missing directory is error 3", function()
  t.eq(CUR_DRIVE(), "C:")
  t.eq(CHDIR("NO_SUCH.DIR"), false)
  t.eq(DOS_ERROR(), 3)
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
