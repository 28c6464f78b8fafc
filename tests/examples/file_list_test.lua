-- examples/lua/file_list.lua on a copy of examples/lua/area whose entries are all stamped
-- 03/15/94 10:20:00: the list as a picture, a file's line, a folder gone into and back out.
--   doslayer run --frontend=headless --drive=D:STAMPED_COPY file_list_test.lua
local root = arg[0]:match("^(.*)/tests/examples/[^/]*$") or "."
package.path = root .. "/tests/lua/?.lua;" .. package.path
local t = require("testing")

local legend = { [0x17] = ".", [0x1F] = "W", [0x70] = "h", [0x08] = "s", [0x07] = "s" }
local down, enter, escape = K.DOWN, K.ENTER, K.ESC

local root_list = {
  " ┌─ D:\\ ────────────────────────────────┐ ",
  " │ LETTERS         <DIR>  03/15/94 10:20│ ",
  " │ HELP.TXT          796  03/15/94 10:20│ ",
  " │ MEMBERS.DAT        72  03/15/94 10:20│ ",
  " │ NEWS.TXT           42  03/15/94 10:20│ ",
  " │ README.TXT        110  03/15/94 10:20│ ",
}

local function list() return dofile(root .. "/examples/lua/file_list.lua") end
local function look(seen)
  return function() seen[#seen + 1] = { t.planes(3, 19, 8, 60, legend) } end
end

t.case("the root of D: in a box, folders first, the first row highlighted", function()
  local seen = {}
  t.drive({ look(seen), function() pc.type({ escape }) end }, list)
  t.eq(seen[1][1], t.lines(table.unpack(root_list)), "text")
  t.eq(seen[1][2], t.lines(
    ".WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW.",
    ".WhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhWs",
    ".W......................................Ws",
    ".W......................................Ws",
    ".W......................................Ws",
    ".W......................................Ws"), "attributes")
  local _, bottom_shadow = t.planes(16, 19, 16, 60, legend)
  t.eq(bottom_shadow, ".." .. string.rep("s", 40), "the shadow under the box")
end)

t.case("Enter on a file writes its size and stamp, and the highlight stays on it", function()
  local seen = {}
  t.drive({ function() pc.type({ down, down, down, enter }) end, look(seen),
            function() pc.type({ escape }) end }, list)
  t.eq(pc.text(24):sub(1, 40), "D:\\NEWS.TXT: 42 bytes, 03/15/94 10:20:00", "the bottom row")
  t.eq(seen[1][2]:match("[^\n]*\n[^\n]*\n[^\n]*\n[^\n]*\n([^\n]*)"),
       ".WhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhWs", "NEWS.TXT highlighted")
end)

t.case("Enter on a folder lists it with its way back; Enter on .. goes back up", function()
  local seen = {}
  t.drive({ function() pc.type({ enter }) end, look(seen), function() pc.type({ enter }) end,
            look(seen), function() pc.type({ escape }) end }, list)
  t.eq(seen[1][1], t.lines(
    " ┌─ D:\\LETTERS\\ ────────────────────────┐ ",
    " │ ..              <DIR>  03/15/94 10:20│ ",
    " │ THANKS.TXT         42  03/15/94 10:20│ ",
    " │                                      │ ",
    " │                                      │ ",
    " │                                      │ "), "the folder LETTERS")
  t.eq(seen[2][1], t.lines(table.unpack(root_list)), "back at the root")
end)

t.finish()
