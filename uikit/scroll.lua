-- Scrolling: the scroll bar beside a window, and a window onto a text's lines that the keys,
-- the wheel and the bar's arrows move.
local colours = require("uikit.colours")
local input = require("uikit.input")
local text = require("uikit.text")

local scroll = {}

local colour = colours.colour

-- A scroll bar in `column` from row `top` to `bottom`: arrows at the ends, and a thumb whose
-- place in the track between them is `position`'s place in 1..`count`. `look`, when given,
-- changes the thumb's glyph (`thumb_glyph`) and the attributes of the arrows (`arrow`), the
-- thumb (`thumb`) and the track (`track`); by default a white block on a cyan shade. Returns
-- the thumb's row, or nil when the bar has no track.
function scroll.scroll_bar(column, top, bottom, position, count, look)
  look = look or {}
  local thumb_attribute = look.thumb or colour.thumb
  local arrow_attribute = look.arrow or colour.thumb
  local track_attribute = look.track or colour.bar
  local thumb_glyph = text.dos(look.thumb_glyph or "█")
  local shade = text.dos("░")
  ATSAY(top, column, text.dos("▲"), arrow_attribute)
  ATSAY(bottom, column, text.dos("▼"), arrow_attribute)
  local track = bottom - top - 1
  if track < 1 then return nil end
  local thumb = 0
  if count > 1 then thumb = ((position - 1) * (track - 1)) // (count - 1) end
  for offset = 0, track - 1 do
    local here = offset == thumb
    ATSAY(top + 1 + offset, column, here and thumb_glyph or shade,
          here and thumb_attribute or track_attribute)
  end
  return top + 1 + thumb
end

-- A window of `height` rows onto a text of `count` lines, showing from line `first`.
local Window = {}
Window.__index = Window

-- `options`: height, count, first (default 1), and the codes of the hot areas of the scroll
-- bar's arrows, `up` and `down`, when it has them.
function scroll.text_window(options)
  local window = setmetatable(options, Window)
  window.first = window.first or 1
  return window
end

-- The first line of the window at the end of the text.
function Window:last_first()
  return math.max(1, self.count - self.height + 1)
end

-- Moves the window to show from line `first`, kept within the text.
function Window:go(first)
  self.first = math.max(1, math.min(self:last_first(), first))
end

-- The first line each key moves the window to.
local key_moves = {
  [K.UP] = function(window) return window.first - 1 end,
  [K.DOWN] = function(window) return window.first + 1 end,
  [K.PGUP] = function(window) return window.first - window.height end,
  [K.PGDN] = function(window) return window.first + window.height end,
  [K.HOME] = function() return 1 end,
  [K.END] = function(window) return window:last_first() end,
}

-- The first line a hot area's code moves the window to, or nil for a code not its own.
local function code_move(window, code, notches)
  if code == input.wheel_code then return window.first + notches * input.wheel_rows end
  if code == window.up then return window.first - 1 end
  if code == window.down then return window.first + 1 end
  return nil
end

-- Acts on one event as input.read gave it: Up, Down, PgUp, PgDn, Home, End, the wheel or a
-- click on an arrow moves the window, kept within the text. Returns true when the event was
-- one of those (the window may not have moved, at an end of the text).
function Window:handle(key, code, detail)
  local first
  if key then
    local move = key_moves[key]
    first = move and move(self)
  elseif code then
    first = code_move(self, code, detail)
  end
  if not first then return false end
  self:go(first)
  return true
end

return scroll
