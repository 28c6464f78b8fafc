-- The gets of GET and READ without the screen: a get's value and its buffer under the picture,
-- the editing of one get key by key (an editor), and the moves of READ between the gets (a
-- reading). getread.lua draws them and waits for the keys.
--
--   local settings = { insert = false, exit = false }   -- READINSERT and READEXIT (common.lua)
--   local get = model.new_get(row, col, value, picture)
--   get:prepare()
--   local editor = model.editor(get, { get }, nil, settings, function() return row, col end)
--   local how, column = editor:press(code)
--
-- An editor's press gives how the get was left: "up", "down", "enter", "top", "write",
-- "escape", "filled" (typed past its end), or the index of another get that was clicked with the
-- column of the click; nil while it stays. The pointer function gives the screen cell of the
-- mouse pointer and is asked only when a left click is pressed.
local rt = require("doslayer.runtime")
local picture = require("doslayer.picture")
local key = rt.key
local CTOD = rt.CTOD
local symbols, fill_symbols = picture.symbols, picture.fill_symbols

local model = {}
package.loaded["doslayer.getread_model"] = model

-- A get: its place, its value (a set-get function or the value itself), its picture, its
-- VALID and WHEN functions, and the buffer while it is edited.
local Get = {}
Get.__index = Get
model.Get = Get

function model.new_get(row, col, variable, picture_text, valid, when, name)
  local get = setmetatable({ row = row, col = col, picture = picture_text, valid = valid,
                             when = when, name = name or "" }, Get)
  if type(variable) == "function" then
    get.block = variable
    get.value = variable()
  else
    get.value = variable
  end
  return get
end

function Get:current()
  if self.block then return self.block() end
  return self.value
end

function Get:assign(value)
  self.value = value
  if self.block then self.block(value) end
end

function Get:prepare()
  local value = self:current()
  self.kind = type(value)
  local functions, template = picture.split(self.picture)
  self.functions = functions
  if template == "" then template = picture.default_template(value, functions) end
  if self.kind == "userdata" then template = picture.date_template() end
  self.template = template
  self.buffer = picture.template_text(value, functions, template)
  if #self.buffer < #template then
    self.buffer = self.buffer .. string.rep(" ", #template - #self.buffer)
  end
  self.original = self.buffer
end

function Get:editable(position)
  local c = self.template:sub(position, position):upper()
  return symbols[c] == true or (self.kind == "number" and fill_symbols[c] == true)
end

function Get:first_position()
  for position = 1, #self.template do if self:editable(position) then return position end end
  return 1
end

function Get:last_position()
  for position = #self.template, 1, -1 do if self:editable(position) then return position end end
  return #self.template
end

function Get:next_position(position, step)
  local at = position + step
  while at >= 1 and at <= #self.template do
    if self:editable(at) then return at end
    at = at + step
  end
  return nil
end

-- The value the buffer holds.
function Get:untransformed()
  local buffer = self.buffer
  if self.kind == "number" then
    local text = buffer:gsub("[^%d%-%.]", "")
    local number = tonumber(text) or 0
    if not self.template:find(".", 1, true) and math.type(self:current()) == "integer" then
      number = math.tointeger(number) or math.floor(number)
    end
    return number
  elseif self.kind == "userdata" then
    return CTOD(buffer)
  elseif self.kind == "boolean" then
    local c = buffer:sub(self:first_position(), self:first_position()):upper()
    return c == "T" or c == "Y"
  end
  if self.functions:find("R", 1, true) then
    local kept = {}
    for position = 1, #buffer do
      if self:editable(position) then kept[#kept + 1] = buffer:sub(position, position) end
    end
    return table.concat(kept)
  end
  return buffer
end

-- Leaves the get the way `how` tells. Esc puts the buffer back. Any other way stores the value
-- when the buffer changed, unless it is a date get that holds digits but no date, then asks
-- VALID and, when the get may be left, takes up the value again. Returns whether the get may
-- be left, whether its value was stored, and true when it stays for holding no date.
function Get:leave(how)
  if how == "escape" then
    self.buffer = self.original
    return true, false
  end
  local value = self:untransformed()
  local bad_date = self.kind == "userdata" and value == CTOD("") and self.buffer:find("%d") ~= nil
  if bad_date then return false, false, true end
  local valid = true
  local changed = false
  if valid and self.buffer ~= self.original then
    self:assign(value)
    changed = true
  end
  if valid and self.valid then valid = self.valid(self) and true or false end
  if valid then self:prepare() end
  return valid, changed
end

-- Blanks the editable characters of the buffer from `from` on.
local function blank_from(get, from)
  for at = from, #get.buffer do
    if get:editable(at) then
      get.buffer = get.buffer:sub(1, at - 1) .. " " .. get.buffer:sub(at + 1)
    end
  end
end

-- The editable positions from `from` on.
local function editable_from(get, from)
  local positions = {}
  for at = from, #get.template do if get:editable(at) then positions[#positions + 1] = at end end
  return positions
end

local function characters_of(text)
  local characters = {}
  for at = 1, #text do characters[at] = text:sub(at, at) end
  return characters
end

-- Deletes the character at `from` and moves the editable characters after it left.
local function shift_left(get, from)
  local positions = editable_from(get, from)
  local chars = {}
  for index, at in ipairs(positions) do chars[index] = get.buffer:sub(at, at) end
  table.remove(chars, 1)
  chars[#chars + 1] = " "
  local buffer = characters_of(get.buffer)
  for index, at in ipairs(positions) do buffer[at] = chars[index] end
  get.buffer = table.concat(buffer)
end

-- Puts `c` at `position`, in insert mode moving the editable characters from there right.
local function put(get, position, c, insert)
  local buffer = characters_of(get.buffer)
  if insert then
    local positions = editable_from(get, position)
    for index = #positions, 2, -1 do buffer[positions[index]] = buffer[positions[index - 1]] end
  end
  buffer[position] = c
  get.buffer = table.concat(buffer)
end

local Editor = {}
Editor.__index = Editor

-- An edit of `get` among the gets of `getlist`: the cursor on the get's first position, or on
-- screen column `column` when that is editable. `settings.insert` is insert mode, shared by
-- the gets.
function model.editor(get, getlist, column, settings, pointer)
  local editor = setmetatable({
    get = get, getlist = getlist, settings = settings, pointer = pointer,
    position = get:first_position(),
    upper = get.functions:find("!", 1, true) ~= nil,
    -- @K, and every number, clears the field at the first key that is not a movement.
    clear_first = get.functions:find("K", 1, true) ~= nil or get.kind == "number",
    typed = false,
  }, Editor)
  if column and get:editable(column - get.col + 1) then editor.position = column - get.col + 1 end
  return editor
end

-- The keys that leave the get, and how.
local exits = {
  [key.ENTER] = "enter", [key.UP] = "up", [key.SH_TAB] = "up", [key.DOWN] = "down",
  [key.TAB] = "down", [key.PGUP] = "write", [key.PGDN] = "write", [key.CTRL_W] = "write",
  [key.ESC] = "escape", [key.CTRL_HOME] = "top",
}

local actions = {}

-- A click in the get moves the cursor there (to the next editable position); a click on
-- another get leaves this one for it.
actions[key.LBUTTONDOWN] = function(editor)
  local row, col = editor.pointer()
  local get = editor.get
  for index, other in ipairs(editor.getlist) do
    if row == other.row and col >= other.col and col < other.col + #(other.buffer or "") then
      if other ~= get then return index, col end
      local position = col - get.col + 1
      if not get:editable(position) then
        position = get:next_position(position, 1) or get:last_position()
      end
      editor.position = position
    end
  end
end

actions[key.LEFT] = function(editor)
  editor.position = editor.get:next_position(editor.position, -1) or editor.position
end

actions[key.RIGHT] = function(editor)
  editor.position = editor.get:next_position(editor.position, 1) or editor.position
end

actions[key.HOME] = function(editor) editor.position = editor.get:first_position() end

-- End: after the last character that is not blank.
actions[key.END] = function(editor)
  local get = editor.get
  local last = get:first_position()
  for at = 1, #get.buffer do
    if get:editable(at) and get.buffer:sub(at, at) ~= " " then last = at end
  end
  editor.position = get:next_position(last, 1) or last
  if get.buffer:sub(last, last) == " " then editor.position = last end
end

actions[key.CTRL_LEFT] = function(editor)
  local get = editor.get
  local at = editor.position
  while at > 1 and get.buffer:sub(at - 1, at - 1) == " " do at = at - 1 end
  while at > 1 and get.buffer:sub(at - 1, at - 1) ~= " " do at = at - 1 end
  editor.position = get:editable(at) and at or (get:next_position(at, 1) or editor.position)
end

actions[key.CTRL_RIGHT] = function(editor)
  local buffer = editor.get.buffer
  local at = editor.position
  while at <= #buffer and buffer:sub(at, at) ~= " " do at = at + 1 end
  while at <= #buffer and buffer:sub(at, at) == " " do at = at + 1 end
  if at <= #buffer and editor.get:editable(at) then editor.position = at end
end

actions[key.INS] = function(editor) editor.settings.insert = not editor.settings.insert end

actions[key.BS] = function(editor)
  local before = editor.get:next_position(editor.position, -1)
  if before then
    editor.position = before
    shift_left(editor.get, before)
  end
end

actions[key.DEL] = function(editor) shift_left(editor.get, editor.position) end

-- Ctrl-T: the word at the cursor, then the blanks before the next word.
-- True when an editable position from `from` on holds something other than a blank: the
-- template's literals never shift, so they do not count.
local function text_follows(get, from)
  for _, at in ipairs(editable_from(get, from)) do
    if get.buffer:sub(at, at) ~= " " then return true end
  end
  return false
end

actions[key.CTRL_T] = function(editor)
  local get, position = editor.get, editor.position
  while get:editable(position) and get.buffer:sub(position, position) ~= " " do
    shift_left(get, position)
    if get.buffer:sub(position, position) == " " then break end
  end
  while get:editable(position) and get.buffer:sub(position, position) == " "
      and text_follows(get, position) do
    shift_left(get, position)
  end
end

actions[key.CTRL_Y] = function(editor) blank_from(editor.get, editor.position) end

actions[key.CTRL_U] = function(editor)
  editor.get.buffer = editor.get.original
  editor.position = editor.get:first_position()
end

-- The point of a number: the whole part is right-aligned before it, the cursor goes past it.
local function number_point(editor)
  local get = editor.get
  local point = get.template:find(".", 1, true)
  local whole = get.buffer:sub(1, point - 1):gsub("[^%d%-]", "")
  local value = tonumber(whole) or 0
  local decimals = get.buffer:sub(point + 1)
  get.buffer = picture.number_text(value, get.template:sub(1, point - 1)) .. "." .. decimals
  editor.position = get:next_position(point, 1) or editor.position
end

-- A character the template takes at the cursor; the first one clears a get that asks for it.
-- Typing past the last position leaves the get ("filled").
local function type_character(editor, code)
  local get = editor.get
  local c = picture.accept(get.template:sub(editor.position, editor.position):upper(),
                           string.char(code), get.kind, editor.upper)
  if not c then return nil end
  if editor.clear_first and not editor.typed then
    blank_from(get, 1)
    editor.position = get:first_position()
  end
  editor.typed = true
  put(get, editor.position, c, editor.settings.insert)
  local following = get:next_position(editor.position, 1)
  if not following then return "filled" end
  editor.position = following
  return nil
end

function Editor:typing_action(code)
  local get = self.get
  if get.kind == "number" and (code == 46 or code == 44) and get.template:find(".", 1, true) then
    return number_point
  end
  if code >= 32 and code < 256 then return type_character end
  return nil
end

-- The action of a key; returns how the get is left, or nil while it stays.
function Editor:press(code)
  local how = exits[code]
  if how then return how end
  local action = actions[code] or self:typing_action(code)
  if action then
    local left, column = action(self, code)
    if left then return left, column end
  end
  self.typed = true  -- only the very first key of the get may clear it
  return nil
end

local Reading = {}
Reading.__index = Reading

-- READ's way through the gets of `getlist`: the get being read, the direction of the last move
-- and the column of a click that moved to another get. `settings.exit` is READEXIT.
function model.reading(getlist, settings)
  return setmetatable({ getlist = getlist, count = #getlist, position = 1, direction = 1,
                        settings = settings }, Reading)
end

-- The get to read next, or nil when READ ends.
function Reading:get()
  if self.position < 1 or self.position > self.count then return nil end
  return self.getlist[self.position]
end

-- The column of the click that moved to the current get, once.
function Reading:take_click()
  local column = self.clicked_column
  self.clicked_column = nil
  return column
end

function Reading:go(position, direction)
  self.position, self.direction = position, direction
end

-- Passes over a get whose WHEN refused it, in the direction of the move (down from the first).
function Reading:pass_over()
  self.position = self.position + self.direction
  if self.position < 1 then self:go(1, 1) end
end

-- The moves after a get was left; true ends READ. Down on the last get and Up on the first
-- stay unless READEXIT is on.
local follows = {
  escape = function() return true end,
  write = function() return true end,
  enter = function(reading) reading:go(reading.position + 1, 1) end,
  top = function(reading) reading:go(1, 1) end,
  down = function(reading)
    if reading.position == reading.count and not reading.settings.exit then
      reading.direction = 1
    else
      reading:go(reading.position + 1, 1)
    end
  end,
  up = function(reading)
    if reading.position == 1 and not reading.settings.exit then
      reading.direction = 1
    else
      reading:go(reading.position - 1, -1)
    end
  end,
}

-- Moves on from a get left the way `how` tells (a number: the get clicked at `column`); true
-- when READ ends.
function Reading:follow(how, column)
  if type(how) == "number" then
    self:go(how, 1)
    self.clicked_column = column
    return false
  end
  return follows[how](self) == true
end

return model
