-- The machine's side as scripts see it: screen cells and text, memory, video modes, keys,
-- the clock and scheduled events.
local t = require("testing")

local function clear_screen()
  for offset = 0, 80 * 25 * 2 - 2, 2 do pc.pokew(0xB800, offset, 0x0720) end
end

t.case("cells and text of page 0 follow video memory, glyphs as code page 437", function()
  clear_screen()
  pc.pokew(0xB800, 0, 0x1F01)          -- a smiling face, bright white on blue
  pc.poke(0xB800, 2, 0xC9)             -- a double-line corner
  pc.poke(0xB800, 4, 0x00)             -- NUL shows as a blank
  pc.poke(0xB800, 6, 0x7F)             -- the house glyph
  pc.poke(0xB800, 79 * 2, 0xB0)        -- the last column
  local char, attr = pc.cell(0, 0)
  t.eq(char, 0x01, "character")
  t.eq(attr, 0x1F, "attribute")
  t.eq(pc.text(0), "☺╔ ⌂" .. string.rep(" ", 75) .. "░")
  local screen = pc.screen()
  local rows = 0
  for _ in (screen .. "\n"):gmatch("([^\n]*)\n") do rows = rows + 1 end
  t.eq(rows, 25, "rows in pc.screen()")
end)

t.case("cells outside the screen and bytes outside a byte are errors", function()
  t.fails("row 25 is out of range", pc.cell, 25, 0)
  t.fails("column 80 is out of range", pc.cell, 0, 80)
  t.fails("byte 256 is out of range", pc.poke, 0xB800, 0, 256)
  t.fails("segment 65536 is out of range", pc.peek, 0x10000, 0)
end)

t.case("memory that the machine does not have reads as FFh and ignores writes", function()
  pc.poke(0xD000, 0, 0x12)
  t.eq(pc.peek(0xD000, 0), 0xFF)
  -- The VGA's video BIOS ROM at C000h reads as ROM and ignores writes too.
  pc.poke(0xC000, 0, 0x12)
  t.eq(pc.peekw(0xC000, 0), 0xAA55, "the ROM's signature")
  -- The program puts the console fonts it draws with into the ROM: 'A' of the 8x16 font is not
  -- blank.
  local rows = 0
  for line = 0, 15 do rows = rows + pc.peek(0xC000, 0x2600 + 65 * 16 + line) end
  t.truthy(rows > 0, "the 8x16 glyph of A has dots")
  pc.pokew(0x2000, 0x10, 0xBEEF)
  t.eq(pc.peekw(0x2000, 0x10), 0xBEEF, "conventional memory keeps words")
end)

t.case("a 50-row screen has 50 rows of cells, and VID_INIT runs on it", function()
  t.truthy(pc.setmode(3, 50), "50 rows on VGA")
  t.eq(pc.peek(0x40, 0x84), 49, "BIOS rows minus one")
  pc.poke(0xB800, (49 * 80) * 2, 0x41)
  t.eq(pc.text(49):sub(1, 1), "A")
  t.fails("row 50 is out of range", pc.text, 50)
  VID_INIT()
  t.truthy(pc.setmode(3, 43), "43 rows on 350 scan lines")
  t.eq(pc.peek(0x40, 0x84), 42)
  t.eq(pc.setmode(3, 30), false, "no font gives 30 rows")
  t.eq(pc.setmode(3, 25 + 256), false, "a row count beyond a byte does not wrap to 25")
  t.truthy(pc.setmode(3), "back to 25 rows")
  t.eq(pc.peek(0x40, 0x84), 24)
end)

t.case("mode 7 on a VGA puts page 0 at B000h", function()
  t.truthy(pc.setmode(7))
  pc.pokew(0xB000, 0, 0x7041)
  local char, attr = pc.cell(0, 0)
  t.eq(char, 0x41)
  t.eq(attr, 0x70)
  t.eq(pc.adapter(), "vga")
  t.truthy(pc.setmode(3))
end)

t.case("INKEY reports the host's key codes from the BIOS key buffer", function()
  local cases = {
    {"a", 97}, {"\r", 13}, {"\27", 27}, {5, 5}, {24, 24}, {19, 19}, {4, 4}, {1, 1},
    {28, 28}, {-1, -1}, {-9, -9}, {-40, -40}, {286, 286}, {271, 271}, {376, 376},
    {{scan = 0x48, char = 0xE0}, 5}, {{scan = 0x1E, char = 0x01}, 1},
  }
  for _, case in ipairs(cases) do
    t.truthy(pc.type(case[1]), "typed")
    t.eq(INKEY(), case[2], "code of " .. tostring(case[1]))
  end
  t.eq(INKEY(), 0, "an empty buffer")
  t.fails("not a key code", pc.type, 1000)
end)

t.case("the BIOS key buffer holds 15 keys and drops the rest", function()
  t.eq(pc.type(string.rep("x", 15)), true)
  t.eq(pc.type("y"), false, "a full buffer")
  local count = 0
  while INKEY() ~= 0 do count = count + 1 end
  t.eq(count, 15)
end)

t.case("INKEY(seconds) waits virtual time; INKEY(0) waits for a scheduled key", function()
  local start = pc.now()
  t.eq(INKEY(1.5), 0)
  t.eq(pc.now() - start, 1500, "waited 1.5 s of virtual time")
  pc.at(pc.now() + 250, function() pc.type(-1) end)
  t.eq(INKEY(0), -1)
  t.eq(pc.now() - start, 1750)
  t.fails("waits for a key", INKEY, 0)
end)

t.case("shift flags live at 0040:0017", function()
  pc.keys(0x43)
  t.eq(pc.keys(), 0x43)
  t.eq(pc.peek(0x40, 0x17), 0x43)
  pc.keys(0)
end)

t.case("the DOS clock: settime sets the BIOS tick count, which advances with time", function()
  pc.settime(12, 0, 0, 0)
  local ticks = pc.peekw(0x40, 0x6C) + pc.peekw(0x40, 0x6E) * 65536
  t.truthy(math.abs(ticks - 786520) <= 1, "half a day of ticks at noon")
  pc.advance(10000)
  local later = pc.peekw(0x40, 0x6C) + pc.peekw(0x40, 0x6E) * 65536
  t.truthy(later - ticks == 182 or later - ticks == 183, "18.2 ticks a second")
  t.fails("not a time of day", pc.settime, 24, 0, 0, 0)
end)

t.case("an error in a pc.at event reaches the script, and later events still run", function()
  local now = pc.now()
  pc.at(now + 10, function() error("event failed") end)
  t.fails("event failed", pc.advance, 20)
  local ran = false
  pc.at(pc.now() + 10, function() ran = true end)
  pc.advance(20)
  t.truthy(ran, "the next event ran")
end)

t.case("pc.heap sets the host memory budget", function()
  t.eq(pc.heap(0), 0, "no block is live between calls")
  pc.heap()
end)

-- What a script can see of the program at once: the screen, the clock, the BIOS data area, a
-- word of conventional memory, the keyboard and the mouse, and the run time's settings.
local function seen()
  local bios = {}
  for offset = 0, 0xFF do bios[#bios + 1] = string.format("%02X", pc.peek(0x40, offset)) end
  local x, y, buttons, hidden = pc.mouse()
  return table.concat({
    pc.screen(), pc.now(), table.concat(bios), pc.peekw(0x2000, 0x10), pc.keys(), NEXTKEY(),
    LASTKEY(), tostring(SETKEY(-1)), x, y, buttons, hidden, SETCOLOR(), DTOC(STOD("19940315")),
  }, "|")
end

t.case("pc.reset leaves nothing of what the program did", function()
  pc.reset()
  local fresh = seen()
  local disturbances = {
    { "draws in 50 rows", function() VID_INIT(); pc.setmode(3, 50); SAY(30, 5, "hello") end },
    { "lets time pass", function() pc.advance(1500) end },
    { "types keys, stuffs more and takes one", function()
        KEYBOARD(string.rep("k", 20)); INKEY(); pc.type("a") end },
    { "sets a key's function", function() SETKEY(-1, function() end) end },
    { "holds the shift flags", function() pc.keys(0x43) end },
    { "writes memory", function() pc.pokew(0x2000, 0x10, 0xBEEF) end },
    { "moves the mouse with a button down", function() pc.mouse(100, 40, 1); MROW() end },
    { "changes the colours and the date format", function()
        SETCOLOR("GR+/R"); SETDATEFORMAT("BRITISH"); SETCENTURY(true) end },
  }
  for _, disturbance in ipairs(disturbances) do
    local what, disturb = table.unpack(disturbance)
    disturb()
    pc.reset()
    t.eq(seen(), fresh, "a program that " .. what)
  end
  local ran = false
  pc.at(pc.now() + 10, function() ran = true end)
  pc.reset()
  pc.advance(20)
  t.eq(ran, false, "an event pending at the reset is dropped")
end)

t.case("pc.reset keeps the ROM fonts and the host functions the script replaced", function()
  function GET_SETCOL() __SETCOL("GR+/B,W/N") end
  pc.reset()
  t.eq(STANDARD(), 0x1E, "native code reaches the replacement")
  GET_SETCOL = nil
  local rows = 0
  for line = 0, 15 do rows = rows + pc.peek(0xC000, 0x2600 + 65 * 16 + line) end
  t.truthy(rows > 0, "the 8x16 glyph of A has dots")
end)

t.case("pc.reset is refused inside an event and inside a host function", function()
  pc.at(pc.now() + 10, function() pc.reset() end)
  t.fails("pc.reset: only between calls", pc.advance, 20)
  function GET_SETCOL() pc.reset() end
  t.fails("pc.reset: only between calls", STANDARD)
  GET_SETCOL = nil
end)

t.finish()
