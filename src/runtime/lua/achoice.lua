-- ACHOICE(top, left, bottom, right, items [, selectable] [, user_function] [, initial]
-- [, window_row]): a pick list of the items (up to the first empty one) in the window. The
-- highlight is drawn in the enhanced colour, selectable items in the standard colour, items that
-- cannot be selected in the unselected colour. `selectable` is a logical for every item or a
-- table of logicals; `user_function` a function or the name of a global one; `initial` the item
-- highlighted first (default 1), `window_row` its row in the window (default 0).
--
-- Without a user function: Up, Down, PgUp, PgDn, Home and End (first and last item), Ctrl-PgUp
-- and Ctrl-PgDn (the same), Ctrl-Home and Ctrl-End (first and last row of the window) move;
-- Enter selects; Esc, Left and Right give 0; a letter moves to the next item that starts with it.
-- A left click on an item moves the highlight to it, a click on the highlighted item selects it.
--
-- With a user function, the function is called as f(mode, item, row) with mode 0 (idle: no key
-- waits), 1 (an attempt to move past the first item), 2 (past the last), 3 (a key ACHOICE does
-- not handle itself: Enter, Esc, letters and the like; LASTKEY() tells which) or 4 (no item can
-- be selected). It answers 0 (abort: ACHOICE gives 0), 1 (select the current item), 2 (go on)
-- or 3 (move to the next item that starts with LASTKEY()'s letter and go on).
local rt = require("doslayer.runtime")
local model = require("doslayer.achoice_model")

local LASTKEY = LASTKEY

-- Draws the window's rows in the colours of how they look and puts the cursor on the highlight.
local function draw(choice, top, left, colours)
  rt.DISPBEGIN()
  for row = 0, choice.height - 1 do
    local text, look = choice:window_item(row)
    rt.SAY(top + row, left, rt.fit(text, choice.width), colours[look])
  end
  rt.SETPOS(top + choice:row(), left)
  rt.DISPEND()
end

-- Runs the list until a key or the user function ends it; gives the result.
local function run(choice, user_function, redraw)
  -- Runs the user function for a mode and acts on its answer; a result ends ACHOICE.
  local function consult(mode)
    local result = choice:answer(user_function(mode, choice.current, choice:row()), LASTKEY)
    if result == nil then redraw() end
    return result
  end
  while true do
    if user_function and rt.NEXTKEY() == 0 then
      local result = consult(model.modes.idle)
      if result then return result end
    end
    local result, again, ask = choice:press(rt.wait_key(), user_function ~= nil)
    if result then return result end
    if again then redraw() end
    if ask then
      result = consult(ask)
      if result then return result end
    end
  end
end

function ACHOICE(top, left, bottom, right, items, selectable, user_function, initial, window_row)
  local choice = model.new(items, selectable, {
    height = bottom - top + 1, width = right - left + 1, initial = initial,
    window_row = window_row,
    pointer = function()
      local row, col = rt.mouse_cell()
      return row - top, col - left
    end,
  })
  if type(user_function) == "string" then user_function = _G[user_function] end
  if type(user_function) ~= "function" then user_function = nil end
  local colours = { standard = rt.colour(1), current = rt.colour(2), unselectable = rt.colour(5) }
  local function redraw() draw(choice, top, left, colours) end
  redraw()
  if not choice.any_selectable then
    if user_function then user_function(model.modes.no_item, choice.current, choice:row()) end
    return 0
  end
  return run(choice, user_function, redraw)
end

-- As `doslayer routines` lists them.
rt.describe("ACHOICE", "top, left, bottom, right, items [, selectable] [, user function] " ..
            "[, initial] [, window row]",
            "numeric: the item chosen, 0 for none")
