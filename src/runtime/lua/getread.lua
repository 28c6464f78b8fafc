-- GET, READ and TRANSFORM: forms of fields edited through PICTURE templates (picture.lua tells
-- what the templates mean). TRANSFORM also takes the display functions B, C, D, E, X, Z and "("
-- (see picture.displayed_number). The gets, their editing and READ's moves between them are
-- getread_model.lua; this part draws them and waits for the keys.
local rt = require("doslayer.runtime")
local picture = require("doslayer.picture")
local model = require("doslayer.getread_model")
local DTOC, SETDATEFORMAT = rt.DTOC, rt.SETDATEFORMAT

-- TRANSFORM(value, picture): the value as the picture shows it, the display functions
-- included (a date under @E in the British form dd/mm/yy, dd/mm/yyyy while the century is on).
function TRANSFORM(value, picture_text)
  local functions, template = picture.split(picture_text)
  if type(value) == "userdata" and functions:find("E", 1, true) then
    local before = SETDATEFORMAT("BRITISH")
    local text = DTOC(value)
    SETDATEFORMAT(before)
    return text
  end
  local text = picture.template_text(value, functions, template)
  if type(value) == "number" and not text:find("^%*+$") then
    text = picture.displayed_number(value, functions, text)
  end
  return text
end

-- DEVOUTPICT(value, picture [, colour]): the value as TRANSFORM shows it, at the cursor, as
-- DEVOUT writes it: `@ row, col SAY value PICTURE picture` is DEVPOS, then DEVOUTPICT.
local DEVOUT = DEVOUT
function DEVOUTPICT(value, picture_text, colour)
  return DEVOUT(TRANSFORM(value, picture_text), colour)
end

-- SAY(row, col, value [, colour] [, picture]): `@ row, col SAY value [PICTURE picture] [COLOR
-- colour]`; without a picture the host function's SAY.
local host_say = SAY
function SAY(row, col, value, colour, picture_text)
  if picture_text ~= nil then value = TRANSFORM(value, picture_text) end
  return host_say(row, col, value, colour)
end

function model.Get:display(colour)
  rt.SAY(self.row, self.col, self.buffer, colour)
end

-- GET(getlist, row, col, variable [, picture] [, valid] [, when] [, name]): adds a get to the
-- list and returns it. `variable` is the value to edit or a set-get function (called with no
-- argument it gives the value, with one it takes the new one). `valid(get)` must be true to
-- leave the get; `when(get)` must be true to enter it. After READ, get.value holds the value.
function GET(getlist, row, col, variable, picture_text, valid, when, name)
  if type(getlist) ~= "table" then error("GET: the get list (a table) comes first", 2) end
  if type(row) ~= "number" or type(col) ~= "number" then
    error("GET: the row and the column are numbers", 2)
  end
  local get = model.new_get(row, col, variable, picture_text, valid, when, name)
  getlist[#getlist + 1] = get
  get:prepare()
  get:display(rt.colour(5))
  return get
end

-- Insert mode of the gets (READINSERT), whether Up on the first get and Down on the last end
-- READ (READEXIT), CONFIRM, ESCAPE and the scoreboard: common.lua, for SET() too.
local settings = rt.settings
local last_updated = false

-- READINSERT([on]): insert mode of the gets before the call; a logical sets it.
function READINSERT(on)
  local before = settings.insert
  if type(on) == "boolean" then settings.insert = on end
  return before
end

-- READEXIT([on]): whether Up on the first get and Down on the last end READ; a logical sets it.
function READEXIT(on)
  local before = settings.exit
  if type(on) == "boolean" then settings.exit = on end
  return before
end

-- UPDATED(): true when the last READ changed a value.
function UPDATED()
  return last_updated
end

local function cursor_shape()
  rt.SETCURSOR(settings.insert and 2 or 1)
end

-- The scoreboard's message that the next key takes away ("Invalid Date"), if one is shown.
local shown_message = nil

local function clear_message()
  if shown_message then rt.scoreboard(string.rep(" ", #shown_message)) end
  shown_message = nil
end

-- With the scoreboard on, Ins shows the mode there: "Ins", or blanks in overwrite mode.
local function show_insert_mode()
  if settings.scoreboard then rt.scoreboard(settings.insert and "Ins" or "   ") end
end

-- Edits one get in the enhanced colour; returns how it was left: "up", "down", "enter", "top",
-- "bottom", "write", "escape", or the index of a get that was clicked and the column.
local function edit(get, getlist, column)
  local enhanced = rt.colour(2)
  local editor = model.editor(get, getlist, column, settings, rt.mouse_cell)
  local function show()
    get:display(enhanced)
    rt.SETPOS(get.row, get.col + editor.position - 1)
  end
  cursor_shape()
  show()
  while true do
    local pressed = rt.wait_key(get.name)
    clear_message()
    local insert = settings.insert
    local how, clicked = editor:press(pressed)
    if settings.insert ~= insert then
      cursor_shape()
      show_insert_mode()
    end
    -- Typing past the end moves on unless CONFIRM is on; Esc ends READ only with ESCAPE on.
    if how == "filled" then how = not settings.confirm and "enter" or nil end
    if how == "escape" and not settings.escape then how = nil end
    if how then return how, clicked end
    show()
  end
end

-- Reads the get the reading stands on: passes over it when WHEN refuses it, else edits it and
-- leaves it. Returns whether READ ends and whether the get's value was stored. A date get that
-- holds no date says "Invalid Date" on the scoreboard until the next key.
local function read_get(reading, get, getlist)
  if get.when and not get.when(get) then
    reading:pass_over()
    return false, false
  end
  local how, column = edit(get, getlist, reading:take_click())
  local valid, changed, bad_date = get:leave(how)
  if bad_date and settings.scoreboard then
    shown_message = "Invalid Date"
    rt.scoreboard(shown_message)
  end
  get:display(rt.colour(5))
  return valid and reading:follow(how, column), changed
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
  local reading = model.reading(getlist, settings)
  local get, done = reading:get(), false
  while get and not done do
    local changed
    done, changed = read_get(reading, get, getlist)
    updated = updated or changed
    get = reading:get()
  end
  clear_message()
  for index = #getlist, 1, -1 do getlist[index] = nil end
  rt.SETCURSOR(cursor)
  last_updated = updated
  return updated
end
