-- GET, READ and TRANSFORM: forms of fields edited through PICTURE templates.
--
-- A picture is "[@functions ][template]". Functions: ! (letters in upper case), K (the first key
-- that is not a movement clears the field), R (template characters other than the symbols are
-- shown but not kept in the value). Template symbols: 9 (a digit; in a number also the sign),
-- # (a digit, a blank or a sign), A (a letter), N (a letter or a digit), X (anything), ! (anything,
-- letters in upper case), L (T, F, Y or N: a logical), Y (Y or N). Any other character of the
-- template is shown as it is; in a number "." is the decimal point and "," a thousands mark, and
-- $ and * are digits that show the leading blanks as "$" or "*" (cheque protection).
-- TRANSFORM also takes the display functions B, C, D, E, X, Z and "(" (see displayed_number).
local rt = require("doslayer.runtime")
local key = rt.key
local DTOC, CTOD, SETDATEFORMAT = rt.DTOC, rt.CTOD, rt.SETDATEFORMAT

local symbols = { ["9"] = true, ["#"] = true, A = true, N = true, X = true, ["!"] = true,
                  L = true, Y = true }
-- A number's digit symbols that fill the leading blanks with themselves.
local fill_symbols = { ["$"] = true, ["*"] = true }

local function number_symbol(c)
  return symbols[c] or fill_symbols[c] or false
end

-- The functions and the template of a picture.
local function split_picture(picture)
  picture = type(picture) == "string" and picture or ""
  local functions, template = "", picture
  if picture:sub(1, 1) == "@" then
    local space = picture:find(" ", 1, true)
    functions = (space and picture:sub(2, space - 1) or picture:sub(2)):upper()
    template = space and picture:sub(space + 1) or ""
  end
  return functions, template
end

local function date_template()
  return (SETDATEFORMAT():gsub("[dmyDMY]", "9"))
end

local function number_template(value)
  if math.type(value) == "integer" then return string.rep("9", 10) end
  return string.rep("9", 10) .. ".99"
end

-- The template a value gets when the picture has none.
local function default_template(value, functions)
  local kind = type(value)
  if kind == "number" then return number_template(value) end
  if kind == "boolean" then return "L" end
  if kind == "userdata" then return date_template() end
  return string.rep(functions:find("!", 1, true) and "!" or "X", #tostring(value or ""))
end

-- A number written into a numeric template: the digits right-aligned before the point, the
-- decimals after it, thousands marks only between digits; asterisks when it does not fit.
local function number_text(value, template)
  local point = template:find(".", 1, true)
  local decimals = 0
  if point then
    for index = point + 1, #template do
      local c = template:sub(index, index)
      if c == "9" or c == "#" or fill_symbols[c] then
        decimals = decimals + 1
      end
    end
  end
  local digits = string.format("%." .. decimals .. "f", value)
  if digits:match("^%-0%.?0*$") then digits = digits:sub(2) end
  local sign, whole, fraction = digits:match("^(%-?)(%d+)%.?(%d*)$")
  local out = {}
  -- The part before the point, right to left; the sign takes the place left of the first digit.
  local before = point and template:sub(1, point - 1) or template
  local next_digit = #whole
  for index = #before, 1, -1 do
    local c = before:sub(index, index)
    if number_symbol(c) or c == "," then
      if number_symbol(c) and next_digit >= 1 then
        out[index] = whole:sub(next_digit, next_digit)
        next_digit = next_digit - 1
      elseif c == "," and next_digit >= 1 then
        out[index] = ","
      elseif next_digit == 0 and sign ~= "" then
        out[index] = sign
        next_digit = -1
      else
        out[index] = " "
      end
    else
      out[index] = c
    end
  end
  if next_digit >= 1 or (next_digit == 0 and sign ~= "") then
    return string.rep("*", #template)
  end
  -- The leading blanks at $ and * show as those; a thousands mark among them takes the fill of
  -- the symbol on its left.
  local fill = nil
  for index = 1, #before do
    local c = before:sub(index, index)
    if fill_symbols[c] then fill = c elseif c ~= "," then fill = nil end
    if out[index] == " " and fill and (fill_symbols[c] or c == ",") then out[index] = fill end
  end
  local text = table.concat(out)
  if point then
    local after = {}
    local next_decimal = 1
    for index = point + 1, #template do
      local c = template:sub(index, index)
      if number_symbol(c) then
        after[#after + 1] = fraction:sub(next_decimal, next_decimal)
        next_decimal = next_decimal + 1
      else
        after[#after + 1] = c
      end
    end
    text = text .. "." .. table.concat(after)
  end
  return text
end

-- The value as the template shows it while it is edited: the text a get's buffer starts with.
-- The functions that only change how a number or a date is displayed (B, C, D, E, X, Z, "(")
-- are left to TRANSFORM.
local function template_text(value, functions, template)
  local upper = functions:find("!", 1, true) ~= nil
  local kind = type(value)
  if kind == "userdata" then return DTOC(value) end
  if kind == "boolean" then
    if template:upper():find("Y", 1, true) then return value and "Y" or "N" end
    return value and "T" or "F"
  end
  if template == "" then
    if kind == "number" then return number_text(value, number_template(value)) end
    local text = tostring(value or "")
    return upper and text:upper() or text
  end
  if kind == "number" then return number_text(value, template) end
  local text = tostring(value or "")
  local keep_literals = functions:find("R", 1, true) ~= nil
  local out, next_char = {}, 1
  for index = 1, #template do
    local c = template:sub(index, index)
    local symbol = c:upper()
    if symbols[symbol] then
      local ch = text:sub(next_char, next_char)
      if ch == "" then ch = " " end
      if symbol == "!" or upper then ch = ch:upper() end
      out[index] = ch
      next_char = next_char + 1
    else
      out[index] = c
      if not keep_literals then next_char = next_char + 1 end
    end
  end
  return table.concat(out)
end

-- A number's text under the display functions: @E swaps the decimal point and the thousands
-- marks, @X writes " DB" after a negative number and @( puts it in parentheses (both in place
-- of its minus sign), @C writes " CR" after a positive one, @B moves the text to the left of
-- its width and @Z shows zero as blanks.
local function displayed_number(value, functions, text)
  local function has(letter) return functions:find(letter, 1, true) ~= nil end
  if has("Z") and value == 0 then return string.rep(" ", #text) end
  local negative = value < 0 and text:find("-", 1, true) ~= nil
  if negative and (has("X") or has("(")) then
    text = text:gsub("%-", " ", 1)
  end
  if has("E") then text = text:gsub("[.,]", { ["."] = ",", [","] = "." }) end
  if has("B") then
    local trimmed = text:match("^ *(.-)$")
    text = trimmed .. string.rep(" ", #text - #trimmed)
  end
  if negative and has("(") then text = "(" .. text .. ")" end
  if negative and has("X") then text = text .. " DB" end
  if value > 0 and has("C") then text = text .. " CR" end
  return text
end

-- TRANSFORM(value, picture): the value as the picture shows it, the display functions
-- included (a date under @E in the British form dd/mm/yy, dd/mm/yyyy while the century is on).
function TRANSFORM(value, picture)
  local functions, template = split_picture(picture)
  if type(value) == "userdata" and functions:find("E", 1, true) then
    local before = SETDATEFORMAT("BRITISH")
    local text = DTOC(value)
    SETDATEFORMAT(before)
    return text
  end
  local text = template_text(value, functions, template)
  if type(value) == "number" and not text:find("^%*+$") then
    text = displayed_number(value, functions, text)
  end
  return text
end

-- Whether `c` may stand at a template symbol, and the character that is kept.
local function accept(symbol, c, kind, upper)
  local byte = c:byte()
  local letter = c:match("%a") ~= nil or (byte >= 128)
  local digit = c:match("%d") ~= nil
  if kind == "number" and fill_symbols[symbol] then symbol = "9" end
  if symbol == "9" then
    if digit or (kind == "number" and (c == "-" or c == "+")) then return c end
  elseif symbol == "#" then
    if digit or c == " " or c == "-" or c == "+" then return c end
  elseif symbol == "A" then
    if letter then return upper and c:upper() or c end
  elseif symbol == "N" then
    if letter or digit then return upper and c:upper() or c end
  elseif symbol == "X" then
    return upper and c:upper() or c
  elseif symbol == "!" then
    return c:upper()
  elseif symbol == "L" then
    local u = c:upper()
    if u == "T" or u == "Y" then return kind == "boolean" and "T" or u end
    if u == "F" or u == "N" then return kind == "boolean" and "F" or u end
  elseif symbol == "Y" then
    local u = c:upper()
    if u == "Y" or u == "N" then return u end
  end
  return nil
end

-- A get: its place, its value (a set-get function or the value itself), its picture, its
-- VALID and WHEN functions, and the buffer while it is edited.
local Get = {}
Get.__index = Get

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
  local functions, template = split_picture(self.picture)
  self.functions = functions
  if template == "" then template = default_template(value, functions) end
  if self.kind == "userdata" then template = date_template() end
  self.template = template
  self.buffer = template_text(value, functions, template)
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

function Get:display(colour)
  rt.SAY(self.row, self.col, self.buffer, colour)
end

-- GET(getlist, row, col, variable [, picture] [, valid] [, when] [, name]): adds a get to the
-- list and returns it. `variable` is the value to edit or a set-get function (called with no
-- argument it gives the value, with one it takes the new one). `valid(get)` must be true to
-- leave the get; `when(get)` must be true to enter it. After READ, get.value holds the value.
function GET(getlist, row, col, variable, picture, valid, when, name)
  if type(getlist) ~= "table" then error("GET: the get list (a table) comes first", 2) end
  if type(row) ~= "number" or type(col) ~= "number" then
    error("GET: the row and the column are numbers", 2)
  end
  local get = setmetatable({ row = row, col = col, picture = picture, valid = valid, when = when,
                             name = name or "" }, Get)
  if type(variable) == "function" then
    get.block = variable
    get.value = variable()
  else
    get.value = variable
  end
  getlist[#getlist + 1] = get
  get:prepare()
  get:display(rt.colour(5))
  return get
end

local insert_mode = false
local read_exit = false
local last_updated = false

-- READINSERT([on]): insert mode of the gets before the call; a logical sets it.
function READINSERT(on)
  local before = insert_mode
  if type(on) == "boolean" then insert_mode = on end
  return before
end

-- READEXIT([on]): whether Up on the first get and Down on the last end READ; a logical sets it.
function READEXIT(on)
  local before = read_exit
  if type(on) == "boolean" then read_exit = on end
  return before
end

-- UPDATED(): true when the last READ changed a value.
function UPDATED()
  return last_updated
end

-- Edits one get; returns how it was left: "up", "down", "enter", "top", "bottom", "write",
-- "escape", or the index of a get that was clicked.
local function edit(get, getlist, column)
  local enhanced = rt.colour(2)
  local position = get:first_position()
  if column and get:editable(column - get.col + 1) then position = column - get.col + 1 end
  local upper = get.functions:find("!", 1, true) ~= nil
  -- @K, and every number, clears the field at the first key that is not a movement.
  local clear_first = get.functions:find("K", 1, true) ~= nil or get.kind == "number"
  local typed = false
  local function show()
    get:display(enhanced)
    rt.SETPOS(get.row, get.col + position - 1)
  end
  local function shift_left(from)
    -- Deletes the character at `from` and moves the editable characters after it left.
    local positions = {}
    for at = from, #get.template do if get:editable(at) then positions[#positions + 1] = at end end
    local chars = {}
    for index, at in ipairs(positions) do chars[index] = get.buffer:sub(at, at) end
    table.remove(chars, 1)
    chars[#chars + 1] = " "
    local buffer = {}
    for at = 1, #get.buffer do buffer[at] = get.buffer:sub(at, at) end
    for index, at in ipairs(positions) do buffer[at] = chars[index] end
    get.buffer = table.concat(buffer)
  end
  local function put(c)
    local buffer = {}
    for at = 1, #get.buffer do buffer[at] = get.buffer:sub(at, at) end
    if insert_mode then
      local positions = {}
      for at = position, #get.template do
        if get:editable(at) then positions[#positions + 1] = at end
      end
      for index = #positions, 2, -1 do buffer[positions[index]] = buffer[positions[index - 1]] end
    end
    buffer[position] = c
    get.buffer = table.concat(buffer)
  end
  rt.SETCURSOR(insert_mode and 2 or 1)
  show()
  while true do
    local pressed = rt.wait_key(get.name)
    if pressed == key.enter then return "enter"
    elseif pressed == key.up or pressed == key.shift_tab then return "up"
    elseif pressed == key.down or pressed == key.tab then return "down"
    elseif pressed == key.pgup or pressed == key.pgdn or pressed == key.ctrl_w then return "write"
    elseif pressed == key.esc then return "escape"
    elseif pressed == key.ctrl_home then return "top"
    elseif pressed == key.left_down then
      local row, col = rt.mouse_cell()
      for index, other in ipairs(getlist) do
        if row == other.row and col >= other.col and col < other.col + #(other.buffer or "") then
          if other == get then
            position = col - get.col + 1
            if not get:editable(position) then
              position = get:next_position(position, 1) or get:last_position()
            end
          else
            return index, col
          end
        end
      end
    elseif pressed == key.left then
      position = get:next_position(position, -1) or position
    elseif pressed == key.right then
      position = get:next_position(position, 1) or position
    elseif pressed == key.home then
      position = get:first_position()
    elseif pressed == key["end"] then
      local last = get:first_position()
      for at = 1, #get.buffer do
        if get:editable(at) and get.buffer:sub(at, at) ~= " " then last = at end
      end
      position = get:next_position(last, 1) or last
      if get.buffer:sub(last, last) == " " then position = last end
    elseif pressed == key.ctrl_left then
      local at = position
      while at > 1 and get.buffer:sub(at - 1, at - 1) == " " do at = at - 1 end
      while at > 1 and get.buffer:sub(at - 1, at - 1) ~= " " do at = at - 1 end
      position = get:editable(at) and at or (get:next_position(at, 1) or position)
    elseif pressed == key.ctrl_right then
      local at = position
      while at <= #get.buffer and get.buffer:sub(at, at) ~= " " do at = at + 1 end
      while at <= #get.buffer and get.buffer:sub(at, at) == " " do at = at + 1 end
      if at <= #get.buffer and get:editable(at) then position = at end
    elseif pressed == key.ins then
      insert_mode = not insert_mode
      rt.SETCURSOR(insert_mode and 2 or 1)
    elseif pressed == key.bs then
      local before = get:next_position(position, -1)
      if before then
        position = before
        shift_left(position)
      end
    elseif pressed == key.del then
      shift_left(position)
    elseif pressed == key.ctrl_t then
      while get:editable(position) and get.buffer:sub(position, position) ~= " " do
        shift_left(position)
        if get.buffer:sub(position, position) == " " then break end
      end
      while get:editable(position) and get.buffer:sub(position, position) == " "
          and get.buffer:sub(position):match("%S") do
        shift_left(position)
      end
    elseif pressed == key.ctrl_y then
      for at = position, #get.buffer do
        if get:editable(at) then
          get.buffer = get.buffer:sub(1, at - 1) .. " " .. get.buffer:sub(at + 1)
        end
      end
    elseif pressed == key.ctrl_u then
      get.buffer = get.original
      position = get:first_position()
    elseif get.kind == "number" and (pressed == 46 or pressed == 44)
        and get.template:find(".", 1, true) then
      -- The point: the whole part is right-aligned before it, the cursor goes past it.
      local point = get.template:find(".", 1, true)
      local whole = get.buffer:sub(1, point - 1):gsub("[^%d%-]", "")
      local value = tonumber(whole) or 0
      local decimals = get.buffer:sub(point + 1)
      get.buffer = number_text(value, get.template:sub(1, point - 1)) .. "." .. decimals
      position = get:next_position(point, 1) or position
    elseif pressed >= 32 and pressed < 256 then
      local c = accept(get.template:sub(position, position):upper(), string.char(pressed),
                       get.kind, upper)
      if c then
        if clear_first and not typed then
          for at = 1, #get.buffer do
            if get:editable(at) then
              get.buffer = get.buffer:sub(1, at - 1) .. " " .. get.buffer:sub(at + 1)
            end
          end
          position = get:first_position()
        end
        typed = true
        put(c)
        local following = get:next_position(position, 1)
        if following then
          position = following
        else
          show()
          return "enter"  -- typing past the end moves on, as with CONFIRM off
        end
      end
    end
    typed = true  -- only the very first key of the get may clear it
    show()
  end
end

-- READ(getlist): edits the gets in turn and empties the list; true when a value changed
-- (UPDATED()). Enter, Down and Tab go to the next get, Up and Shift-Tab to the one before,
-- Ctrl-Home to the first; Enter past the last get, PgUp, PgDn and Ctrl-W end READ; Esc ends it
-- and drops the changes of the get being edited. A left click on another get moves there.
-- Before a get is entered its WHEN function must give true (else it is passed over in the
-- direction of the move); before it is left (except with Esc) its VALID function must give
-- true (else the get stays), and a date get must hold a date or be blank.
function READ(getlist)
  if type(getlist) ~= "table" then error("READ: the get list (a table) is missing", 2) end
  local updated = false
  local cursor = rt.SETCURSOR()
  for _, get in ipairs(getlist) do
    get:prepare()
    get:display(rt.colour(5))
  end
  local position, direction = 1, 1
  local clicked_column
  local count = #getlist
  while position >= 1 and position <= count do
    local get = getlist[position]
    if get.when and not get.when(get) then
      position = position + direction
      if position < 1 then position, direction = 1, 1 end
      if position > count and direction > 0 and not read_exit then
        position = count
        break
      end
    else
      local how, column = edit(get, getlist, clicked_column)
      clicked_column = nil
      local valid = true
      if how ~= "escape" then
        local value = get:untransformed()
        if get.kind == "userdata" and value == CTOD("") and get.buffer:find("%d") then
          valid = false
        end
        if valid and get.buffer ~= get.original then
          get:assign(value)
          updated = true
        end
        if valid and get.valid then valid = get.valid(get) and true or false end
        if valid then
          get:prepare()
        end
      else
        get.buffer = get.original
      end
      get:display(rt.colour(5))
      if valid then
        if how == "escape" or how == "write" then break end
        if how == "enter" then
          position, direction = position + 1, 1
        elseif how == "down" then
          if position == count and not read_exit then
            direction = 1
          else
            position, direction = position + 1, 1
          end
        elseif how == "up" then
          if position == 1 and not read_exit then
            direction = 1
          else
            position, direction = position - 1, -1
          end
          if position < 1 and read_exit then break end
        elseif how == "top" then
          position, direction = 1, 1
        elseif type(how) == "number" then
          position, direction, clicked_column = how, 1, column
        end
      end
    end
  end
  for index = #getlist, 1, -1 do getlist[index] = nil end
  rt.SETCURSOR(cursor)
  last_updated = updated
  return updated
end
