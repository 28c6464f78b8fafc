-- The pick list of ACHOICE without the screen: the items, which can be selected, the highlighted
-- one, the first item in the window, and what each key does to them. achoice.lua draws it and
-- runs the user function.
--
--   local choice = model.new(items, selectable, { initial = 1, window_row = 0, height = 4,
--                                                 pointer = function() return row, column end })
--   local result, redraw, ask = choice:press(code, has_user_function)
--
-- `pointer` gives the cell of the mouse pointer relative to the window's top left corner (and
-- `width` bounds it); it is asked only when a left click is pressed.
local rt = require("doslayer.runtime")
local key = rt.key

local model = {}
package.loaded["doslayer.achoice_model"] = model

-- The modes of the user function and its answers.
model.modes = { idle = 0, hit_top = 1, hit_bottom = 2, exception = 3, no_item = 4 }
model.answers = { abort = 0, select = 1, continue = 2, go_to = 3 }
local modes, answers = model.modes, model.answers

local Choice = {}
Choice.__index = Choice

-- The items up to the first empty one, as text.
local function items_of(items)
  local list = {}
  for _, item in ipairs(items or {}) do
    if item == "" then break end
    list[#list + 1] = tostring(item)
  end
  return list
end

-- settings: height and width (the window), initial (the item highlighted first, default 1),
-- window_row (its row in the window, default 0), pointer.
function model.new(items, selectable, settings)
  local list = items_of(items)
  local count, height = #list, settings.height
  local current = math.max(1, math.min(tonumber(settings.initial) or 1, math.max(count, 1)))
  local first = current - math.max(0, math.min(tonumber(settings.window_row) or 0, height - 1))
  local choice = setmetatable({
    list = list, count = count, selectable = selectable, height = height,
    width = settings.width, pointer = settings.pointer, current = current,
    first = math.max(1, math.min(first, math.max(1, count - height + 1))),
  }, Choice)
  choice.any_selectable = false
  for index = 1, count do
    choice.any_selectable = choice.any_selectable or choice:can_select(index)
  end
  -- An initial item that cannot be selected gives way to the first one that can.
  if not choice:can_select(current) then choice:move_to(1, 1) end
  return choice
end

-- `selectable` is a logical for every item or a table of logicals (any value but false counts
-- as true).
function Choice:can_select(index)
  if type(self.selectable) == "table" then return self.selectable[index] ~= false end
  return self.selectable ~= false
end

-- Moves to `target` (cut to the list), skipping items that cannot be selected in the
-- direction of the move; returns false when no selectable item lies that way.
function Choice:move_to(target, step)
  local count = self.count
  if (step < 0 and target < 1) or (step > 0 and target > count) then return false end
  target = math.max(1, math.min(target, count))
  while target >= 1 and target <= count and not self:can_select(target) do
    target = target + step
  end
  if target < 1 or target > count then return false end
  self.current = target
  if target < self.first then self.first = target end
  if target > self.first + self.height - 1 then self.first = target - self.height + 1 end
  return true
end

-- Moves to the next selectable item after the current one (round the end) whose text starts
-- with `letter` (either case); false when there is none.
function Choice:next_with_letter(letter)
  letter = letter:upper()
  for offset = 1, self.count do
    local index = (self.current - 1 + offset) % self.count + 1
    if self:can_select(index) and self.list[index]:sub(1, 1):upper() == letter then
      self:move_to(index, 1)
      return true
    end
  end
  return false
end

-- The highlighted item's row in the window (from 0).
function Choice:row()
  return self.current - self.first
end

-- The text on window row `row` (from 0) and how it looks: "current", "unselectable" or
-- "standard" (rows past the items too).
function Choice:window_item(row)
  local index = self.first + row
  if index > self.count then return "", "standard" end
  if index == self.current then return self.list[index], "current" end
  if not self:can_select(index) then return self.list[index], "unselectable" end
  return self.list[index], "standard"
end

-- The keys that move the highlight. Each may give the mode of the edge it hit, or the item a
-- click selected.
local moves = {}

moves[key.UP] = function(choice)
  if not choice:move_to(choice.current - 1, -1) then return modes.hit_top end
end

moves[key.DOWN] = function(choice)
  if not choice:move_to(choice.current + 1, 1) then return modes.hit_bottom end
end

moves[key.PGUP] = function(choice)
  local edge = choice.current == 1 and modes.hit_top or nil
  choice.first = math.max(1, choice.first - choice.height)
  if not choice:move_to(math.max(choice.current - choice.height, 1), -1) then
    choice:move_to(1, 1)
  end
  return edge
end

moves[key.PGDN] = function(choice)
  local count = choice.count
  local edge = choice.current == count and modes.hit_bottom or nil
  choice.first = math.max(1, math.min(choice.first + choice.height, count - choice.height + 1))
  if not choice:move_to(math.min(choice.current + choice.height, count), 1) then
    choice:move_to(count, -1)
  end
  return edge
end

local function first_item(choice) choice:move_to(1, 1) end
local function last_item(choice) choice:move_to(choice.count, -1) end
moves[key.HOME], moves[key.CTRL_PGUP] = first_item, first_item
moves[key.END], moves[key.CTRL_PGDN] = last_item, last_item

moves[key.CTRL_HOME] = function(choice) choice:move_to(choice.first, 1) end

moves[key.CTRL_END] = function(choice)
  choice:move_to(math.min(choice.first + choice.height - 1, choice.count), -1)
end

-- A click on a selectable item highlights it; a click on the highlighted one selects it.
moves[key.LBUTTONDOWN] = function(choice)
  local row, column = choice.pointer()
  local index = choice.first + row
  if row >= 0 and row < choice.height and column >= 0 and column < choice.width
      and index <= choice.count and choice:can_select(index) then
    if index == choice.current then return nil, index end
    choice:move_to(index, 1)
  end
end

-- Without a user function, the keys that are no movement.
local plain = {
  [key.ENTER] = function(choice) return choice.current end,
  [key.ESC] = function() return 0 end,
  [key.LEFT] = function() return 0 end,
  [key.RIGHT] = function() return 0 end,
}

local function seek_letter(choice, code)
  if code > 0 and code < 256 then return nil, choice:next_with_letter(string.char(code)) end
  return nil, false
end

-- The action of a key. Returns the result when the key ends ACHOICE; whether the list is to be
-- drawn again; and the mode to call the user function with (if `has_user_function`): an edge
-- after a movement, 3 for a key that is no movement.
function Choice:press(code, has_user_function)
  local move = moves[code]
  if move then
    local edge, chosen = move(self)
    if chosen then return chosen, false, nil end
    return nil, true, has_user_function and edge or nil
  end
  if has_user_function then return nil, false, modes.exception end
  local result, redraw = (plain[code] or seek_letter)(self, code)
  return result, redraw, nil
end

-- The user function's answer: gives 0 for abort and the current item for select; go to moves
-- to the next item that starts with the letter of `last_key()` (LASTKEY).
function Choice:answer(answer, last_key)
  if answer == answers.abort then return 0 end
  if answer == answers.select then return self.current end
  if answer == answers.go_to then
    local last = last_key()
    if last > 0 and last < 256 then self:next_with_letter(string.char(last)) end
  end
  return nil
end

return model
