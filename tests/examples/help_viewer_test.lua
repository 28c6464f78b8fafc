-- examples/lua/help_viewer.lua on examples/lua/area: the window as a picture with the colours
-- of NG_DISP's codes, and where each scrolling key leaves the window.
local root = arg[0]:match("^(.*)/tests/examples/[^/]*$") or "."
package.path = root .. "/tests/lua/?.lua;" .. package.path
local t = require("testing")

-- normal W/B, the frame W+/B, bold 1Eh (and ^A1E), underline 1Dh, reverse 30h, ^A4F, shadow
local legend = { [0x17] = ".", [0x1F] = "W", [0x1E] = "b", [0x1D] = "u", [0x30] = "r",
                 [0x4F] = "x", [0x08] = "s" }
local up, down, page_up, page_down = K.UP, K.DOWN, K.PGUP, K.PGDN
local home, finish, escape = K.HOME, K.END, K.ESC

local function viewer() return dofile(root .. "/examples/lua/help_viewer.lua") end

t.case("the first window: the title in bold, the file's name bold, NG_DISP underlined",
       function()
  local seen = {}
  t.drive({ function() seen[1], seen[2] = t.planes(2, 10, 11, 69, legend) end,
            function() pc.type({ escape }) end }, viewer)
  t.eq(seen[1], t.lines(
    "╔═ HELP.TXT ═══════════════════════════════════════════════╗",
    "║The example file area                                     ║",
    "║=====================                                     ║",
    "║                                                          ║",
    "║This is HELP.TXT on drive D:. The viewer reads it with    ║",
    "║MEMOREAD and shows one window of it at a time with NG_DISP║",
    "║                                                          ║",
    "║Keys                                                      ║",
    "║   Up   Down      one line                                ║",
    "║   PgUp   PgDn    one window                              ║"), "text")
  t.eq(seen[2], t.lines(
    "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
    "Wbbbbbbbbbbbbbbbbbbbbb.....................................W",
    "Wbbbbbbbbbbbbbbbbbbbbb.....................................W",
    "W..........................................................W",
    "W........bbbbbbbb..........................................W",
    "W...................................................uuuuuuuW",
    "W..........................................................W",
    "Wuuuu......................................................W",
    "W..rrrr.rrrrrr.............................................W",
    "W..rrrrrr.rrrrrr...........................................W"), "attributes")
  t.eq(pc.text(20):match("lines [%d-]+ of %d+"), "lines 1-17 of 25", "the count")
end)

-- Each case: the keys, then the window's first line and its count.
local cases = {
  { keys = { down }, first = "=====================", count = "lines 2-18 of 25" },
  { keys = { down, down, down }, first = "This is HELP.TXT on drive D:. The viewer reads it with",
    count = "lines 4-20 of 25" },
  { keys = { page_down }, first = "   PgUp   PgDn    one window", count = "lines 9-25 of 25" },
  { keys = { finish, up }, first = "   Up   Down      one line", count = "lines 8-24 of 25" },
  { keys = { finish, page_up }, first = "The example file area", count = "lines 1-17 of 25" },
  { keys = { page_down, home }, first = "The example file area", count = "lines 1-17 of 25" },
  { keys = { up }, first = "The example file area", count = "lines 1-17 of 25" },
}

for _, case in ipairs(cases) do
  t.case("keys " .. table.concat(case.keys, ","), function()
    local first_line
    t.drive({ function() pc.type(case.keys) end,
              function()
                local line = pc.text(3)
                first_line = line:sub(utf8.offset(line, 12), utf8.offset(line, 70) - 1)
                pc.type({ escape })
              end }, viewer)
    t.eq(first_line:gsub(" +$", ""), case.first, "the first line of the window")
    t.eq(pc.text(20):match("lines [%d-]+ of %d+"), case.count, "the count")
  end)
end

t.finish()
