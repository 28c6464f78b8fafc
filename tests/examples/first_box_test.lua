-- examples/lua/first_box.lua: the box with its shadow while it waits for a key, and the screen
-- under it put back after the key.
local root = arg[0]:match("^(.*)/tests/examples/[^/]*$") or "."
package.path = root .. "/tests/lua/?.lua;" .. package.path
local t = require("testing")

local legend = { [0x17] = "w", [0x1F] = "W", [0x1E] = "y", [0x08] = "s" }

t.case("the box, its title and its shadow; the key closes it and the screen comes back",
       function()
  local seen = {}
  t.drive({
    function() seen[1], seen[2] = t.planes(7, 19, 16, 62, legend) end,
    function() pc.type("x") end,
  }, function() dofile(root .. "/examples/lua/first_box.lua") end)
  t.eq(seen[1], t.lines(
    "                                            ",
    " ╔═════════════╡ doslayer ╞═════════════╗   ",
    " ║                                      ║   ",
    " ║  A box drawn by ABOX, and its shadow.║   ",
    " ║                                      ║   ",
    " ║  Press any key.                      ║   ",
    " ║                                      ║   ",
    " ╚══════════════════════════════════════╝   ",
    "                                            ",
    "                                            "), "text of the box")
  t.eq(seen[2], t.lines(
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
    "wWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWwww",
    "wWwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwWsww",
    "wWww" .. string.rep("y", 36) .. "Wsww",
    "wWwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwWsww",
    "wWwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwWsww",
    "wWwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwWsww",
    "wWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWsww",
    "wwssssssssssssssssssssssssssssssssssssssssww",
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"), "attributes of the box")
  local text, attributes = t.planes(7, 19, 16, 62, legend)
  local blank, plain = {}, {}
  for index = 1, 10 do blank[index], plain[index] = string.rep(" ", 44), string.rep("w", 44) end
  t.eq(text, t.lines(table.unpack(blank)), "the cleared screen is back")
  t.eq(attributes, t.lines(table.unpack(plain)), "in its own colour")
  t.eq(pc.text(23):sub(1, 27), "The box closed with key 120", "the key")
  t.eq(pc.text(24):sub(1, 24), "The screen under the box", "the row below is untouched")
end)

t.finish()
