-- Drives the demo headless through every screen and back out, as a user at the keyboard and
-- the mouse would: each step first checks what the screen shows, then types its keys (or
-- moves the mouse). Steps are a virtual second apart, far more than any screen needs to
-- answer a key, so each check sees the screen that the keys before it led to.
--
--   doslayer run --frontend=headless --drive=D:COPY_OF_demo/files demo_test.lua
local root = arg[0]:match("^(.*)/tests/demo/[^/]*$") or "."
package.path = root .. "/tests/lua/?.lua;" .. root .. "/demo/?.lua;" .. package.path
local t = require("testing")

local down, up, enter, escape = K.DOWN, K.UP, K.ENTER, K.ESC
local tab, page_down, home, finish = K.TAB, K.PGDN, K.HOME, K.END
local backspace = K.BS

-- see: rows and texts each row must contain; attribute: {row, column, attribute};
-- keys: what pc.type gets; click: a text cell the left button clicks (down, then up 100 ms
-- later); wheel: notches the mouse wheel turns (pc.wheel); keyboard: a shift-flags byte set
-- with pc.keys.
local steps = {
  { see = { { 0, "welcome" }, { 21, "Press any key" } }, keys = enter },
  { see = { { 3, "Main menu" }, { 6, "►   Box gallery    ◄" }, { 20, "Frames, shadows" } },
    keys = down },
  { see = { { 9, "►   Help viewer    ◄" }, { 6, "<   Box gallery    >" } }, keys = tab },
  { see = { { 12, "►    File area     ◄" }, { 20, "record lock" } }, keys = up },
  { see = { { 9, "►   Help viewer" } }, keys = "b" },
  -- The gallery: nine boxes, the middle one in SETCOLOR's colour 1.
  { see = { { 4, "shadow 7" }, { 4, "shadow 8" }, { 4, "shadow 9" }, { 11, "no shadow (5)" },
            { 18, "shadow 1" }, { 19, "shade" }, { 13, "SETCOLOR W+/B" } },
    attribute = { 11, 40, 0x1F }, keys = "C" },
  { see = { { 13, "SETCOLOR GR+/R" } }, attribute = { 11, 40, 0x4E }, keys = "X" },
  { see = { { 8, "B O O M" }, { 15, "REST_SCRN" } }, keys = enter },
  { see = { { 4, "shadow 8" } }, absent = { 8, "B O O M" }, keys = escape },
  -- Back at the menu, as it was left; the mouse chooses the help viewer.
  { see = { { 3, "Main menu" }, { 6, "►   Box gallery" } }, click = { 9, 33 } },
  { see = { { 3, "Welcome to the doslayer demo" }, { 22, "lines 1-19 of 58" } },
    attribute = { 3, 4, 0x1E }, keys = page_down },
  { see = { { 22, "lines 20-38" } }, keys = finish },
  { see = { { 22, "lines 40-58" }, { 21, "end of the help text" } }, keys = home },
  { see = { { 22, "lines 1-19" } }, keys = down },
  { see = { { 22, "lines 2-20" } }, keys = up },
  -- The wheel scrolls three lines a notch, and stops at the ends.
  { see = { { 22, "lines 1-19" } }, wheel = 1 },
  { see = { { 22, "lines 4-22" } }, wheel = -20 },
  { see = { { 22, "lines 1-19" } }, keys = escape },
  -- The file area on drive D:.
  { see = { { 3, "Main menu" } }, keys = "F" },
  { see = { { 2, "D:\\" }, { 4, "README.TXT" }, { 7, "LETTERS         <DIR>" }, { 8, "offline" },
            { 16, "CUR_DRIVE D:" } },
    keys = { down, down, down, enter } },
  -- ACHOICE's highlight in the enhanced colour (W+/G), the other rows in the standard (N/W).
  { see = { { 2, "D:\\LETTERS" }, { 4, ".." }, { 5, "HELLO.TXT" }, { 17, "CHDIR LETTERS" } },
    attribute = { 4, 3, 0x2F }, attribute2 = { 5, 3, 0x70 }, keys = { down, enter } },
  { see = { { 4, "Dear sysop," } }, keys = escape },
  { see = { { 5, "HELLO.TXT" } }, keys = "T" },
  { see = { { 5, "12/24/93  18:30" }, { 18, "F_SETTIME HELLO.TXT: 12/24/93 18:30:00" } },
    keys = backspace },
  { see = { { 2, "D:\\ " }, { 19, "CHDIR ..: now in D:\\" } }, keys = { down, down, "L" } },
  { see = { { 19, "DOSLOCK record 3 locked: #3 BERT" },
            { 20, "second handle: error 33, lock violation" },
            { 21, "unlocked; the second handle now locks it" } }, keys = "M" },
  { see = { { 9, "TEMP" } }, keys = "M" },
  { see = { { 21, "MKDIR TEMP: error 5, access denied" } }, keys = { down, "R" } },
  { see = { { 21, "RMDIR LETTERS: error 5, access denied" } }, keys = { down, down, "R" } },
  { see = { { 21, "RMDIR TEMP: removed" } }, absent = { 9, "TEMP" }, keys = "T" },
  { see = { { 21, "F_SETDATE GAMES.ZIP: error 2, file not found" } }, keys = escape },
  -- The keyboard lights follow the shift flags.
  { see = { { 3, "Main menu" } }, attribute = { 24, 66, 0x78 }, keyboard = 0x12 },
  { attribute = { 24, 66, 0x4F }, attribute2 = { 24, 73, 0x4F }, keyboard = 0, keys = "i" },
  -- A turn of the wheel has nothing to scroll on the introduction: it stays.
  { see = { { 0, "welcome" } }, wheel = 1 },
  { see = { { 0, "welcome" } }, keys = "x" },
  { see = { { 3, "Main menu" }, { 15, "►   Introduction" } }, attribute = { 24, 66, 0x78 },
    keys = escape },
  { see = { { 9, "doslayer has finished." }, { 24, "Back to DOS." } } },
}

local failures, clocks = {}, {}

local function fail(step, text)
  failures[#failures + 1] = string.format("step %d: %s", step, text)
end

local function check(index, step)
  for _, seen in ipairs(step.see or {}) do
    if not pc.text(seen[1]):find(seen[2], 1, true) then
      fail(index, string.format("row %d lacks %q: %q", seen[1], seen[2], pc.text(seen[1])))
    end
  end
  if step.absent and pc.text(step.absent[1]):find(step.absent[2], 1, true) then
    fail(index, string.format("row %d still shows %q", step.absent[1], step.absent[2]))
  end
  for _, cell in ipairs({ step.attribute, step.attribute2 }) do
    local _, attribute = pc.cell(cell[1], cell[2])
    if attribute ~= cell[3] then
      fail(index, string.format("cell (%d, %d) has attribute %02Xh, not %02Xh", cell[1], cell[2],
                                attribute, cell[3]))
    end
  end
  clocks[#clocks + 1] = pc.text(0):sub(-10)
end

local start = pc.now()
for index, step in ipairs(steps) do
  local at = start + 1000 * index
  pc.at(at, function()
    check(index, step)
    if step.keyboard then pc.keys(step.keyboard) end
    if step.keys then pc.type(step.keys) end
    if step.wheel then pc.wheel(step.wheel) end
    if step.click then
      local x, y = step.click[2] * 8, step.click[1] * 8
      pc.mouse(x, y, 1)
      pc.at(at + 100, function() pc.mouse(x, y, 0) end)
    end
  end)
end

dofile(root .. "/demo/main.lua")
-- Each case starts on a reset program: the row the walk ended on is kept for them.
local goodbye_row = pc.text(9)

t.case("the demo went through every screen and ended on the goodbye screen", function()
  t.eq(#clocks, #steps, "steps reached")
  t.eq(table.concat(failures, "\n"), "", "failed checks")
  t.truthy(goodbye_row:find("doslayer has finished.", 1, true), "the goodbye screen stays")
end)

t.case("the clock ran while the demo waited for keys", function()
  t.truthy(clocks[2]:match("08:00:0[12]"), "two seconds after the start: " .. clocks[2])
  t.truthy(clocks[#clocks - 1]:match("08:00:3%d"), "half a minute later: " .. clocks[#clocks - 1])
end)

t.finish()
