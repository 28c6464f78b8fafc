-- A scrolling list in a window, with a highlight on the current item and a scroll bar beside
-- it, moved by the keys, by clicks on its rows and its bar, and by the wheel.
local colours = require("uikit.colours")
local hot_areas = require("uikit.hot_areas")
local input = require("uikit.input")
local scroll = require("uikit.scroll")
local text = require("uikit.text")

local list_module = {}

local colour = colours.colour

local List = {}
List.__index = List

-- A list in rows top..bottom, columns left..right, its scroll bar in column right + 1.
-- `options.count` items; `options.text(i)` gives an item's row (CP437, cut to the width) and
-- `options.attribute(i)` its colour; `options.highlight()`, when given, the current row's
-- colour. `current` and `first` (the item in the top row) start at 1 unless given.
function list_module.list(options)
  local list = setmetatable(options, List)
  list.current = list.current or 1
  list.first = list.first or 1
  list.height = list.bottom - list.top + 1
  list.width = list.right - list.left + 1
  return list
end

function List:row_of(index) return self.top + index - self.first end

function List:draw_item(index)
  local row = self:row_of(index)
  if index > self.count then
    ATSAY(row, self.left, string.rep(" ", self.width), colour.list)
    return
  end
  local attribute
  if index == self.current then
    attribute = self.highlight and self.highlight() or colour.highlight
  else
    attribute = self.attribute(index)
  end
  ATSAY(row, self.left, text.fit(self.text(index), self.width), attribute)
end

function List:draw_bar()
  self.thumb_row = scroll.scroll_bar(self.right + 1, self.top, self.bottom, self.current,
                                     self.count)
end

function List:draw()
  DISPBEGIN()
  for index = self.first, self.first + self.height - 1 do self:draw_item(index) end
  self:draw_bar()
  DISPEND()
end

-- Moves the highlight to `index` (kept within the list), scrolling the window when it leaves
-- it; otherwise only the two rows that change and the bar are drawn.
function List:go(index)
  if self.count == 0 then return end
  index = math.max(1, math.min(self.count, index))
  local before = self.current
  self.current = index
  if index < self.first then
    self.first = index
    self:draw()
  elseif index > self.first + self.height - 1 then
    self.first = index - self.height + 1
    self:draw()
  elseif index ~= before then
    DISPBEGIN()
    self:draw_item(before)
    self:draw_item(index)
    self:draw_bar()
    DISPEND()
  end
end

-- Scrolls the window by `rows` (negative up) within the list, the highlight moving with it
-- (at the ends of the list it goes on to the first or the last item). The whole window is
-- drawn anew; the item highlighted before is not drawn on its own, as its row may now lie
-- outside the window.
function List:scroll(rows)
  if self.count == 0 then return end
  self.first = math.max(1, math.min(self.first + rows, self.count - self.height + 1))
  self.current = math.max(1, math.min(self.count, self.current + rows))
  if self.current < self.first then
    self.first = self.current
  elseif self.current > self.first + self.height - 1 then
    self.first = self.current - self.height + 1
  end
  self:draw()
end

local key_actions = {
  [K.UP] = function(list) list:go(list.current - 1) end,
  [K.DOWN] = function(list) list:go(list.current + 1) end,
  [K.PGUP] = function(list) list:scroll(-list.height) end,
  [K.PGDN] = function(list) list:scroll(list.height) end,
  [K.HOME] = function(list) list:go(1) end,
  [K.END] = function(list) list:go(list.count) end,
}

-- Handles a movement key; true when the key was one.
function List:key(key)
  local action = key_actions[key]
  if not action then return false end
  action(self)
  return true
end

-- The hot areas of the list (its rows) and of its scroll bar, under codes base to base + 3.
function List:set_areas(base)
  self.base = base
  local bar = self.right + 1
  hot_areas.area(base, self.top, self.left, self.bottom, self.right)
  hot_areas.area(base + 1, self.top, bar, self.top, bar)
  hot_areas.area(base + 2, self.bottom, bar, self.bottom, bar)
  hot_areas.area(base + 3, self.top + 1, bar, self.bottom - 1, bar)
end

-- What a click on each of the list's areas does, by its code less the base: the arrows move
-- the highlight, the track pages towards the click.
local bar_actions = {
  [1] = function(list) list:go(list.current - 1) end,
  [2] = function(list) list:go(list.current + 1) end,
  [3] = function(list, row)
    list:key(row < (list.thumb_row or row) and K.PGUP or K.PGDN)
  end,
}

-- Handles a click on the list's areas: returns "row" and the item clicked (the highlight is
-- moved there; `again` tells that it was the current item already), "bar" for a click on the
-- scroll bar or a turn of the wheel (already acted on; input.read's notches come as `row`),
-- or nil for another area.
function List:click(code, row)
  if code == input.wheel_code then
    self:scroll(row * input.wheel_rows)
    return "bar"
  end
  if code == self.base then
    local index = self.first + row - self.top
    if index > self.count then return "bar" end
    local again = index == self.current
    self:go(index)
    return "row", index, again
  end
  local action = self.base and bar_actions[code - self.base]
  if not action then return nil end
  action(self, row)
  return "bar"
end

-- One event of a pick list, as input.read gave it: Enter, or a click on the item already
-- highlighted, chooses it (its index is returned); other keys and clicks move the highlight
-- or scroll, and nil is returned.
function List:choice(key, code, row)
  if key == K.ENTER then return self.current end
  if key then
    self:key(key)
  elseif code then
    local what, index, again = self:click(code, row)
    if what == "row" and again then return index end
  end
  return nil
end

return list_module
