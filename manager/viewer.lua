-- The text viewer: a text file, an archive member or the error log as code page 437 lines in
-- a window, scrolled with the keys and the scroll bar; F finds a text (without regard to
-- case) from the line after the top one, N finds the next, G goes to a line number.
local help = require("help")
local ui = require("ui")

local viewer = {}

-- The frame from row 1 to the row above the status row, the text inside it; the rows are
-- the screen's, set as the viewer opens.
local top, left, right = 1, 0, 79
local bottom, text_top, text_bottom, height = 23, 2, 22, 21
local width = right - left - 2   -- the columns between the frame and the scroll bar

local function fit_rows()
  bottom = ui.last_row() - 1
  text_bottom = bottom - 1
  height = text_bottom - text_top + 1
end

local keys = {
  { "F1", "Help", K.F1 }, { "F", "Find", 70 }, { "N", "Next", 78 }, { "G", "Go to", 71 },
  { "←→", "Scroll", K.RIGHT }, { "Esc", "Back", K.ESC },
}

-- The lines of `bytes`: CR LF, LF or CR end a line; tabs become blanks to the next multiple of
-- eight; a final ^Z is dropped.
function viewer.lines(bytes)
  bytes = bytes:gsub("\26$", "")
  local lines = {}
  for line in (bytes .. "\n"):gmatch("(.-)\r?\n") do
    for part in (line .. "\r"):gmatch("(.-)\r") do
      -- Each tab in turn, as the ones before it move the ones after.
      local at = part:find("\t", 1, true)
      while at do
        part = part:sub(1, at - 1) .. string.rep(" ", 8 - (at - 1) % 8) .. part:sub(at + 1)
        at = part:find("\t", at, true)
      end
      lines[#lines + 1] = part
    end
  end
  if #lines > 1 and lines[#lines] == "" then lines[#lines] = nil end
  return lines
end

-- Asks for a value in a one-line form; nil on Esc. `picture` as GET takes it.
local function ask(title, prompt, value, picture)
  return ui.popup(function()
    local at = ui.middle(10)
    ui.dialog(at, 15, at + 3, 64, title)
    ui.say(at + 1, 17, prompt, ui.colour.dialog)
    local getlist = {}
    local get = GET(getlist, at + 1, 17 + utf8.len(prompt) + 1, value, picture)
    ui.status(" ~F1~ Help  ~Enter~ takes it  ~Esc~ cancels")
    SETCURSOR(1)
    help.during("viewer", function() READ(getlist) end)
    SETCURSOR(0)
    if LASTKEY() == K.ESC then return nil end
    return get.value
  end)
end

-- The codes of the scroll bar's hot areas.
local code = { up = 1, down = 2, track = 3 }

local View = {}
View.__index = View

function View:draw()
  local first = self.window.first
  local lines = self.lines
  DISPBEGIN()
  for offset = 0, height - 1 do
    local index = first + offset
    local line = lines[index] or ""
    ATSAY(text_top + offset, left + 1, ui.fit(line:sub(self.shift + 1), width),
          index == self.found and ui.colour.highlight or ui.colour.list)
  end
  ui.scroll_bar(right - 1, text_top, text_bottom, first, self.window:last_first())
  ATSAY(bottom, left + 1, ui.dos(string.rep("─", right - left - 1)), ui.colour.list_frame)
  ui.say(bottom, left + 2, string.format(" lines %d-%d of %d  column %d %s", first,
                                         math.min(#lines, first + height - 1), #lines,
                                         self.shift + 1, self.note), ui.colour.list_frame)
  DISPEND()
end

-- Finds the text wanted from the line after `from`, round the end; sets `found`, the window
-- and the note.
function View:find(from)
  if not self.wanted or self.wanted == "" then return end
  local needle = self.wanted:upper()
  local lines = self.lines
  for step = 1, #lines do
    local index = (from + step - 1) % #lines + 1
    if lines[index]:upper():find(needle, 1, true) then
      self.found = index
      self.window:go(index)
      self.note = string.format(" found on line %d ", index)
      return
    end
  end
  self.found = nil
  self.note = " not found "
  ui.buzz()
end

function View:ask_find()
  local text = ask("Find", "Text:", PADR(self.wanted or "", 30))
  if not text then return end
  self.wanted = text:gsub("%s+$", "")
  self:find(self.window.first - 1)
end

function View:find_next() self:find(self.found or self.window.first) end

function View:go_to()
  local number = ask("Go to", "Line:", self.window.first, "99999")
  if number then self.window:go(number) end
end

-- What the keys do besides scrolling.
local key_actions = {
  [K.F1] = function() help.show("viewer") end,
  [K.HOME] = function(view)
    view.shift = 0
    view.window:go(1)
  end,
  [K.LEFT] = function(view) view.shift = math.max(0, view.shift - 8) end,
  [K.RIGHT] = function(view) view.shift = view.shift + 8 end,
}
local letter_actions = { F = View.ask_find, N = View.find_next, G = View.go_to }

-- One event as ui.read gave it: a key's action, a click on the scroll bar's track (a window
-- towards the click), or a scroll.
function View:on_event(key, clicked, detail)
  self.note = ""
  local action = key and (key_actions[key] or letter_actions[ui.letter(key)])
  if action then
    action(self)
  elseif clicked == code.track then
    local up = detail < text_top + height // 2
    self.window:go(self.window.first + (up and -height or height))
  else
    self.window:handle(key, clicked, detail)
  end
end

-- Shows `lines` (CP437 bytes) under `title` (UTF-8) until Esc.
function viewer.show(title, lines)
  fit_rows()
  local view = setmetatable({ lines = lines, shift = 0, note = "",
                              window = ui.text_window({ height = height, count = #lines,
                                                        up = code.up, down = code.down }) },
                            View)
  return ui.popup(function()
    ui.page("View", keys)
    ABOX(top, left, bottom, right, ui.frame.single, ui.colour.list_frame, ui.colour.list, 0)
    ui.say(top, left + 2, " " .. title .. " ", ui.colour.list_frame)
    ui.area(code.up, text_top, right - 1, text_top, right - 1)
    ui.area(code.down, text_bottom, right - 1, text_bottom, right - 1)
    ui.area(code.track, text_top + 1, right - 1, text_bottom - 1, right - 1)
    view:draw()
    while true do
      local key, clicked, detail = ui.read()
      if key == K.ESC then return end
      view:on_event(key, clicked, detail)
      view:draw()
    end
  end)
end

return viewer
