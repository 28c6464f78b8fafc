-- examples/lua/hot_menu.lua driven by keys and by the mouse: the menu as a picture, the
-- pressed painting MT_INAREAD gives while the button is held over an area, and the choice a
-- release makes over the area and away from it.
local root = arg[0]:match("^(.*)/tests/examples/[^/]*$") or "."
package.path = root .. "/tests/lua/?.lua;" .. package.path
local t = require("testing")

local legend = { [0x17] = ".", [0x1E] = "h", [0x0F] = "b", [0x3F] = "s", [0x70] = "p",
                 [0x07] = "m" }  -- m: the pointer (the text cursor inverts its cell) on p
local function at_cell(row, col, buttons)
  return function() pc.mouse(col * 8, row * 8, buttons) end
end
local function run_menu() return dofile(root .. "/examples/lua/hot_menu.lua") end

-- The driver's reset puts the pointer in the middle of the screen (row 12, column 40), on Quit.
t.case("the menu: the first button highlighted, each with its shadow, and the pointer", function()
  local seen = {}
  t.drive({ function() seen[1], seen[2] = t.planes(6, 29, 13, 47, legend); pc.type({ 27 }) end },
          run_menu)
  t.eq(seen[1], t.lines(
    " ►    Upload    ◄▄ ",
    "  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ ",
    "                   ",
    " <   Download   >▄ ",
    "  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ ",
    "                   ",
    " <     Quit     >▄ ",
    "  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ "), "text")
  t.eq(seen[2], t.lines(
    ".hhhhhhhhhhhhhhhhs.",
    "..ssssssssssssssss.",
    "...................",
    ".bbbbbbbbbbbbbbbbs.",
    "..ssssssssssssssss.",
    "...................",
    ".bbbbbbbbbbpbbbbbs.",
    "..ssssssssssssssss."), "attributes")
end)

-- Each case: the steps (200 ms apart, more than the menu's 100 ms wait for a key), the result
-- and the line it writes.
local cases = {
  { what = "Down, Down, Enter chooses the third",
    steps = { function() pc.type({ 24, 24, 13 }) end }, choice = 3, said = "Chosen: Quit" },
  { what = "Up from the first goes round to the last",
    steps = { function() pc.type({ 5, 13 }) end }, choice = 3, said = "Chosen: Quit" },
  { what = "Esc leaves without a choice", steps = { function() pc.type({ 27 }) end },
    choice = 0, said = "Chosen: nothing" },
  { what = "a click on Download chooses it",
    steps = { at_cell(9, 36, 1), at_cell(9, 36, 0) }, choice = 2, said = "Chosen: Download" },
  { what = "a press on Quit let go away from it chooses nothing; Esc then leaves",
    steps = { at_cell(12, 40, 1), at_cell(16, 40, 1), at_cell(16, 40, 0),
              function() pc.type({ 27 }) end },
    choice = 0, said = "Chosen: nothing" },
}

for _, case in ipairs(cases) do
  t.case(case.what, function()
    pc.mouse(0, 0, 0)
    local choice = t.drive(case.steps, run_menu, 200)
    t.eq(choice, case.choice, "the choice")
    t.eq(pc.text(22):sub(31, 30 + #case.said), case.said, "the line below the menu")
  end)
end

t.case("the button held over an area paints it pressed, and away from it as it was", function()
  pc.mouse(0, 0, 0)
  local seen = {}
  t.drive({
    at_cell(12, 40, 1),
    function() seen[1] = select(2, t.planes(12, 29, 12, 47, legend)) end,
    at_cell(18, 40, 1),
    function() seen[2] = select(2, t.planes(12, 29, 12, 47, legend)) end,
    at_cell(18, 40, 0),
    function() pc.type({ 27 }) end,
  }, run_menu, 200)
  t.eq(seen[1], ".ppppppppppmppppps.", "pressed over Quit, the pointer on it")
  t.eq(seen[2], ".bbbbbbbbbbbbbbbbs.", "away from it")
end)

t.finish()
