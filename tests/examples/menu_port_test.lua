-- examples/lua/menu_port.lua, the port the porting guide shows beside its original: the menu
-- box with its shadow and pick list as a picture, a choice written under it and the menu
-- back with that item highlighted, and leaving through the ALERT with the region under the
-- menu put back first.
local root = arg[0]:match("^(.*)/tests/examples/[^/]*$") or "."
package.path = root .. "/tests/lua/?.lua;" .. package.path
local t = require("testing")

local legend = { [0x17] = ".", [0x1F] = "W", [0x70] = "h", [0x08] = "s", [0x4F] = "r" }
local down, right, enter, escape = K.DOWN, K.RIGHT, K.ENTER, K.ESC

local function menu() return dofile(root .. "/examples/lua/menu_port.lua") end
local function look(seen)
  return function() seen[#seen + 1] = { t.planes(4, 24, 13, 54, legend) } end
end

local menu_text = t.lines(
  "                               ",
  " ┌────── Main menu ────────┐   ",
  " │                         │   ",
  " │  Add files              │   ",
  " │  List files             │   ",
  " │  Check uploads          │   ",
  " │  Quit                   │   ",
  " └─────────────────────────┘   ",
  "                               ",
  "                               ")
-- The attributes with the highlight on `item`.
local function menu_attributes(item)
  local rows = {
    "...............................",
    ".WWWWWWWWWWWWWWWWWWWWWWWWWWW...",
    ".W.........................Ws..",
  }
  for index = 1, 4 do
    rows[#rows + 1] = index == item and ".W..hhhhhhhhhhhhhhhhhhhhh..Ws.."
                      or ".W.........................Ws.."
  end
  rows[#rows + 1] = ".WWWWWWWWWWWWWWWWWWWWWWWWWWWs.."
  rows[#rows + 1] = "..sssssssssssssssssssssssssss.."
  rows[#rows + 1] = "..............................."
  return t.lines(table.unpack(rows))
end

t.case("a choice is written under the menu, which comes back with it highlighted", function()
  local seen = {}
  t.drive({ look(seen), function() pc.type({ down, enter }) end, look(seen),
            function() pc.type({ escape, enter }) end }, menu)
  t.eq(seen[1][1], menu_text, "the menu")
  t.eq(seen[1][2], menu_attributes(1), "its colours, the first item highlighted")
  t.eq(seen[2][1], menu_text, "the menu again")
  t.eq(seen[2][2], menu_attributes(2), "List files highlighted")
  t.eq(pc.text(0), string.rep(" ", 80), "the screen is cleared at the end")
end)

t.case("Esc asks first; No goes back to the menu, Yes leaves", function()
  local seen = {}
  t.drive({ function() pc.type({ down, enter, escape }) end, look(seen),
            function() seen.chosen = pc.text(23); pc.type({ right, enter }) end, look(seen),
            function() pc.type({ escape, enter }) end }, menu)
  t.eq(seen[1][1], t.lines(
    "                               ",
    "                               ",
    "                               ",
    "                               ",
    "                               ",
    "                               ",
    "     ┌────────────────────┐    ",
    "     │ Leave the manager? │    ",
    "     │                    │    ",
    "     │     Yes    No      │    "), "the menu's region put back, the alert over it")
  t.eq(seen[1][2]:sub(1, 6 * 32), (string.rep(string.rep(".", 31) .. "\n", 6)), "in W/B")
  t.eq(seen.chosen:sub(1, 18), "Chosen: List files", "the earlier choice stays")
  t.eq(seen[2][1], menu_text, "No: the menu again")
  t.eq(seen[2][2], menu_attributes(2), "with the last choice highlighted")
end)

t.finish()
