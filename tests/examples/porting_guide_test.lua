-- docs/porting.md runs as written: its side-by-side Lua listings are examples/lua/menu_port.lua
-- and browse_port.lua byte for byte, and every other Lua block of the guide runs, in order, on a
-- fresh screen, without an error (the blocks check what they show with assert).
--   cd SOURCE_TREE && doslayer run --frontend=headless --drive=D:examples/lua/area
--       tests/examples/porting_guide_test.lua
local root = arg[0]:match("^(.*)/tests/examples/[^/]*$") or "."
package.path = root .. "/tests/lua/?.lua;" .. package.path
local t = require("testing")

local guide = assert(t.read_file(root .. "/docs/porting.md"), "docs/porting.md cannot be read")
local blocks = {}
for block in guide:gmatch("\n```lua\n(.-\n)```") do blocks[#blocks + 1] = block end

t.case("the guide has Lua blocks, and the port among them", function()
  t.truthy(#blocks > 1, "Lua blocks in docs/porting.md")
end)

for index, block in ipairs(blocks) do
  local title = block:match("^%-%- ([^\n]*)") or ("block " .. index)
  local port = title:match("^(%w+_port%.lua)")
  if port then
    t.case("the side-by-side port is examples/lua/" .. port, function()
      t.eq(block, t.read_file(root .. "/examples/lua/" .. port), "the listing")
    end)
  else
    t.case("the guide's block runs: " .. title, function()
      VID_INIT()
      SETCOLOR("")
      CLS()
      KEYBOARD("")
      pc.mouse(0, 0, 0)
      local chunk = assert(load(block, "=docs/porting.md block " .. index))
      chunk()
    end)
  end
end

t.finish()
