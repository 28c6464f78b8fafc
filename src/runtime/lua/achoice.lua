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
local key = rt.key

local LASTKEY = LASTKEY
local AC_IDLE, AC_HITTOP, AC_HITBOTTOM, AC_EXCEPT, AC_NOITEM = 0, 1, 2, 3, 4
local AC_ABORT, AC_SELECT, AC_CONT, AC_GOTO = 0, 1, 2, 3

function ACHOICE(top, left, bottom, right, items, selectable, user_function, initial, window_row)
  local list = {}
  for _, item in ipairs(items or {}) do
    if item == "" then break end
    list[#list + 1] = tostring(item)
  end
  local count = #list
  local height, width = bottom - top + 1, right - left + 1
  if type(user_function) == "string" then user_function = _G[user_function] end
  if type(user_function) ~= "function" then user_function = nil end

  local function can_select(index)
    if type(selectable) == "table" then return selectable[index] ~= false end
    return selectable ~= false
  end
  local any_selectable = false
  for index = 1, count do any_selectable = any_selectable or can_select(index) end

  local standard, enhanced, unselected = rt.colour(1), rt.colour(2), rt.colour(5)
  local current = math.max(1, math.min(tonumber(initial) or 1, math.max(count, 1)))
  local first = current - math.max(0, math.min(tonumber(window_row) or 0, height - 1))
  first = math.max(1, math.min(first, math.max(1, count - height + 1)))

  local function draw()
    rt.DISPBEGIN()
    for row = 0, height - 1 do
      local index = first + row
      local text = index <= count and list[index] or ""
      local colour = standard
      if index == current and count > 0 then
        colour = enhanced
      elseif index <= count and not can_select(index) then
        colour = unselected
      end
      rt.SAY(top + row, left, rt.fit(text, width), colour)
    end
    rt.SETPOS(top + current - first, left)
    rt.DISPEND()
  end

  -- Moves to `target` (cut to the list), skipping items that cannot be selected in the
  -- direction of the move; returns false when no selectable item lies that way.
  local function move_to(target, step)
    if (step < 0 and target < 1) or (step > 0 and target > count) then return false end
    target = math.max(1, math.min(target, count))
    while target >= 1 and target <= count and not can_select(target) do target = target + step end
    if target < 1 or target > count then return false end
    current = target
    if current < first then first = current end
    if current > first + height - 1 then first = current - height + 1 end
    return true
  end
  local function next_with_letter(letter)
    letter = letter:upper()
    for offset = 1, count do
      local index = (current - 1 + offset) % count + 1
      if can_select(index) and list[index]:sub(1, 1):upper() == letter then
        move_to(index, 1)
        return true
      end
    end
    return false
  end

  if not can_select(current) and not move_to(current, 1) then move_to(current, -1) end
  draw()
  if not any_selectable then
    if user_function then user_function(AC_NOITEM, current, current - first) end
    return 0
  end

  -- Runs the user function for a mode and acts on its answer; a result ends ACHOICE.
  local function consult(mode)
    local answer = user_function(mode, current, current - first)
    if answer == AC_ABORT then return 0 end
    if answer == AC_SELECT then return current end
    if answer == AC_GOTO then
      local last = LASTKEY()
      if last > 0 and last < 256 then next_with_letter(string.char(last)) end
    end
    draw()
    return nil
  end

  while true do
    if user_function and rt.NEXTKEY() == 0 then
      local result = consult(AC_IDLE)
      if result then return result end
    end
    local pressed = rt.wait_key()
    local moved, edge = true, nil
    if pressed == key.up then
      if not move_to(current - 1, -1) then edge = AC_HITTOP end
    elseif pressed == key.down then
      if not move_to(current + 1, 1) then edge = AC_HITBOTTOM end
    elseif pressed == key.pgup then
      if current == 1 then edge = AC_HITTOP end
      first = math.max(1, first - height)
      if not move_to(math.max(current - height, 1), -1) then move_to(1, 1) end
    elseif pressed == key.pgdn then
      if current == count then edge = AC_HITBOTTOM end
      first = math.max(1, math.min(first + height, count - height + 1))
      if not move_to(math.min(current + height, count), 1) then move_to(count, -1) end
    elseif pressed == key.home or pressed == key.ctrl_pgup then
      move_to(1, 1)
    elseif pressed == key["end"] or pressed == key.ctrl_pgdn then
      move_to(count, -1)
    elseif pressed == key.ctrl_home then
      move_to(first, 1)
    elseif pressed == key.ctrl_end then
      move_to(math.min(first + height - 1, count), -1)
    elseif pressed == key.left_down then
      local row, col = rt.mouse_cell()
      local index = first + row - top
      if row >= top and row <= bottom and col >= left and col <= right and index <= count
          and can_select(index) then
        if index == current then return current end
        move_to(index, 1)
      end
    else
      moved = false
    end
    if moved then
      draw()
      if edge and user_function then
        local result = consult(edge)
        if result then return result end
      end
    elseif user_function then
      local result = consult(AC_EXCEPT)
      if result then return result end
    elseif pressed == key.enter then
      return current
    elseif pressed == key.esc or pressed == key.left or pressed == key.right then
      return 0
    elseif pressed > 0 and pressed < 256 then
      if next_with_letter(string.char(pressed)) then draw() end
    end
  end
end
