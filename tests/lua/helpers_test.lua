-- The pc module's helpers for tests: clicks and drags on cells, waiting for text, and the
-- errors of pc functions, which name the function.
local t = require("testing")

-- INT 33h function 5 (presses) or 6 (releases) of the left button: count, x, y.
local function button_record(function_number)
  REG_AX(function_number)
  REG_BX(0)
  INTERRUPT(0x33)
  return REG_BX(), REG_CX(), REG_DX()
end

VID_INIT()
REG_AX(0)
INTERRUPT(0x33)  -- the driver reset: counters cleared

t.case("pc.click presses and releases the buttons on a cell", function()
  button_record(5)
  button_record(6)  -- read and cleared
  pc.click(3, 10)
  t.eq(MROW(), 3, "row")
  t.eq(MCOL(), 10, "column")
  local presses, x, y = button_record(5)
  t.eq(presses, 1, "presses")
  t.eq(x, 80, "x of the press")
  t.eq(y, 24, "y of the press")
  local releases = button_record(6)
  t.eq(releases, 1, "releases")
  t.eq(select(3, pc.mouse()), 0, "no button stays down")
end)

t.case("pc.drag presses on one cell and releases on another", function()
  button_record(5)
  button_record(6)
  pc.drag(2, 4, 12, 40)
  local presses, px, py = button_record(5)
  local releases, rx, ry = button_record(6)
  t.eq(presses, 1)
  t.eq(releases, 1)
  t.eq(px .. "," .. py, "32,16", "where it was pressed")
  t.eq(rx .. "," .. ry, "320,96", "where it was released")
end)

-- INT 33h function 3: the wheel's notches since the last call (BH, signed) and the buttons.
local function wheel_record()
  REG_AX(3)
  INTERRUPT(0x33)
  local bh = REG_BX() // 256
  return bh >= 128 and bh - 256 or bh, REG_BX() % 256
end

t.case("pc.wheel turns the wheel once the program asked for it", function()
  pc.wheel(2)
  t.eq(wheel_record(), 0, "ignored before function 11h")
  REG_AX(0x11)
  INTERRUPT(0x33)
  t.eq(REG_AX(), 0x574D, "the wheel extension answers")
  local cases = {
    {"down", {3}, 3},
    {"up", {-2}, -2},
    {"on a cell", {1, 7, 20}, 1},
  }
  for _, case in ipairs(cases) do
    pc.wheel(table.unpack(case[2]))
    t.eq(wheel_record(), case[3], case[1])
  end
  t.eq(MROW() .. "," .. MCOL(), "7,20", "the pointer moved to the cell")
  t.eq(wheel_record(), 0, "read and cleared")
end)

-- Writes text straight into video memory (a scheduled event calls no routine while one runs).
local function put(row, column, text)
  for i = 1, #text do pc.poke(0xB800, (row * 80 + column + i - 1) * 2, text:byte(i)) end
end

t.case("pc.wait_for advances the clock until the text shows and tells where", function()
  local start = pc.now()
  pc.at(start + 125, function() put(5, 7, TOCP437("LATER · DONE")) end)
  local row, column = pc.wait_for("DONE", 1000)
  t.eq(row, 5, "row")
  t.eq(column, 15, "column, counted in glyphs")
  t.truthy(pc.now() >= start + 125 and pc.now() <= start + 135,
           "the clock moved in 10 ms steps: " .. pc.now() - start)
  t.eq(select(1, pc.wait_for("LATER")), 5, "text already shown is found at once")
end)

t.case("pc.wait_for fails with the screen in the message", function()
  put(5, 7, TOCP437("LATER · DONE"))
  local start = pc.now()
  local ok, message = pcall(pc.wait_for, "NEVER SHOWN", 50)
  t.eq(ok, false)
  t.truthy(message:find('pc.wait_for: "NEVER SHOWN" did not show within 50 ms; the screen:', 1,
                        true), message)
  t.truthy(message:find("LATER · DONE", 1, true), "the screen is in the message")
  t.eq(pc.now() - start, 50, "the whole timeout passed")
end)

t.case("the errors of pc functions name the function", function()
  local cases = {
    {"pc.cell: row 99 is out of range (0 to 24)", pc.cell, 99, 0},
    {"pc.poke: byte 256 is out of range (0 to 255)", pc.poke, 0x40, 0, 256},
    {"pc.settime: 25:0:0.0 is not a time of day", pc.settime, 25},
    {"pc.type: 99999 is not a key code", pc.type, 99999},
    {"pc.click: column 80 is out of range (0 to 79)", pc.click, 0, 80},
    {"pc.wheel: row 25 is out of range (0 to 24)", pc.wheel, 1, 25, 0},
  }
  for _, case in ipairs(cases) do t.fails(case[1], table.unpack(case, 2)) end
  local cell = pc.cell  -- a local copy still names it
  t.fails("pc.cell: column 80", cell, 0, 80)
end)

t.finish()
