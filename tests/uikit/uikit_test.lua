-- The UI kit (uikit/) without a program around it: which hot area a click chooses where areas
-- overlap, by both ways a click is found (the button still held, or pressed and let go within
-- one wait for a key); what the wait gives for a key, a click on a status key and a turn of
-- the wheel; and the status row's two forms. Mouse events are scheduled on the virtual clock.
--
--   doslayer run --frontend=headless uikit_test.lua
local root = arg[0]:match("^(.*)/tests/uikit/[^/]*$") or "."
package.path = root .. "/tests/lua/?.lua;" .. root .. "/?.lua;" .. package.path
local t = require("testing")
local ui = require("uikit.ui")

-- Every case starts on a reset program. The layer finds the mouse driver at its first mouse
-- routine, with a reset that forgets the buttons: that is done first, before the kit starts
-- the mouse, and not in the case.
t.setup(function()
  VID_INIT()
  ME_EVENT()
  ui.start_mouse()
end)

-- The pointer's place of a text cell.
local function pixel(row, column) return column * 8, row * 8 end

-- The two ways a click reaches ui.read, each scheduled 50 ms into the wait.
local clicks = {
  held = function(row, column)
    local x, y = pixel(row, column)
    pc.at(pc.now() + 50, function() pc.mouse(x, y, 1) end)
    pc.at(pc.now() + 250, function() pc.mouse(x, y, 0) end)
  end,
  quick = function(row, column)
    pc.at(pc.now() + 50, function() pc.click(row, column) end)
  end,
}

-- The areas: a box of rows 5-10, columns 10-30 under code 5, and a smaller one inside it,
-- rows 7-8, columns 15-20, under code 3.
local box = { 5, 5, 10, 10, 30 }
local inner = { 3, 7, 15, 8, 20 }

t.case("where hot areas overlap, the one set last wins, held or quick", function()
  local cases = {
    { what = "the inner box set last, its lower code", order = { box, inner }, cell = { 7, 16 },
      code = 3 },
    { what = "the outer box set last", order = { inner, box }, cell = { 7, 16 }, code = 5 },
    { what = "the outer box set again", order = { box, inner, box }, cell = { 8, 20 }, code = 5 },
    { what = "outside the overlap", order = { box, inner }, cell = { 10, 30 }, code = 5 },
    { what = "outside every area", order = { box, inner }, cell = { 11, 30 }, code = nil },
  }
  for _, case in ipairs(cases) do
    for way, click in pairs(clicks) do
      ui.areas_clear()
      for _, area in ipairs(case.order) do ui.area(table.unpack(area)) end
      click(case.cell[1], case.cell[2])
      -- A key after the click ends the wait when the click chose nothing.
      pc.at(pc.now() + 600, function() pc.type("x") end)
      local key, code, row, column = ui.read()
      local label = case.what .. ", " .. way
      t.eq(code, case.code, label .. ": the code")
      if case.code then
        t.eq(key, nil, label .. ": no key")
        t.eq(row .. "," .. column, case.cell[1] .. "," .. case.cell[2], label .. ": the cell")
        t.eq(INKEY(0.5), 120, label .. ": the key still waits")
      else
        t.eq(key, 120, label .. ": the key")
      end
    end
  end
end)

t.case("the wait gives a key, a status key's key for a click on it, the wheel's notches", function()
  ui.areas_clear()
  ui.page("Test", { { "F1", "Help", K.F1 }, { "Esc", "Back", K.ESC } })
  local cases = {
    { what = "a key", event = function() pc.type("a") end, results = { 97 } },
    { what = "a click on Esc Back", event = function() pc.click(24, 10) end, results = { 27 } },
    { what = "the wheel down", event = function() pc.wheel(2) end,
      results = { nil, ui.wheel_code, 2 } },
    { what = "the wheel up", event = function() pc.wheel(-1) end,
      results = { nil, ui.wheel_code, -1 } },
  }
  for _, case in ipairs(cases) do
    pc.at(pc.now() + 50, case.event)
    local results = table.pack(ui.read())
    for index = 1, 3 do
      t.eq(results[index], case.results[index], case.what .. ": result " .. index)
    end
  end
end)

t.case("a status row of hints has no hot areas; a status row of keys replaces it", function()
  ui.areas_clear()
  ui.page("Test", "~Esc~ back")
  t.eq(pc.text(24):sub(1, 10), " Esc back ", "the hints")
  t.eq(ui.area_at(24, 2), nil, "no area under the hints")
  ui.status({ { "Esc", "Back", K.ESC } })
  t.eq(ui.area_of(ui.area_at(24, 2)).key, K.ESC, "the key's area")
  ui.status("~F1~ help")
  t.eq(ui.area_at(24, 2), nil, "the key's area gone with it")
end)

t.finish()
