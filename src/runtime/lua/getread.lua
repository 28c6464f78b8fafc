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

-- The get's buffer in `colour`, between its delimiters when it has them (SET DELIMITERS: the
-- left one takes the get's column, the buffer the columns after it).
function model.Get:display(colour)
  if self.delimiters then
    rt.SAY(self.row, self.col - 1, self.delimiters:sub(1, 1), rt.colour(1))
    rt.SAY(self.row, self.col + #self.buffer, self.delimiters:sub(2, 2), rt.colour(1))
  end
  rt.SAY(self.row, self.col, self.buffer, colour)
end

-- Insert mode of the gets (READINSERT), whether Up on the first get and Down on the last end
-- READ (READEXIT), CONFIRM, ESCAPE, BELL, DELIMITERS, INTENSITY and the scoreboard: common.lua,
-- for SET() too.
local settings = rt.settings

-- The colours of a get: the pairs of its COLOR clause (unselected, selected); else the
-- unselected and enhanced pairs of SETCOLOR, or the standard one for both with SET INTENSITY
-- off.
local function colour_of(get, selected)
  local own = get.colours and get.colours[selected and 2 or 1]
  if own then return own end
  if not settings.intensity then return rt.colour(1) end
  return rt.colour(selected and 2 or 5)
end

-- GET(getlist, row, col, variable [, picture] [, valid] [, when] [, name] [, colour]): adds a
-- get to the list and returns it. `variable` is the value to edit or a set-get function (called
-- with no argument it gives the value, with one it takes the new one). `valid(get)` must be
-- true to leave the get; `when(get)` must be true to enter it. `colour` is the COLOR clause:
-- the unselected and the selected pair. After READ, get.value holds the value.
function GET(getlist, row, col, variable, picture_text, valid, when, name, colour)
  if type(getlist) ~= "table" then error("GET: the get list (a table) comes first", 2) end
  if type(row) ~= "number" or type(col) ~= "number" then
    error("GET: the row and the column are numbers", 2)
  end
  local get = model.new_get(row, col, variable, picture_text, valid, when, name)
  if type(colour) == "string" and colour ~= "" then
    get.colours = {}
    for pair in (colour .. ","):gmatch("([^,]*),") do
      get.colours[#get.colours + 1] = pair ~= "" and pair or nil
    end
  end
  if settings.delimiters then
    local chars = settings.delimiter_chars
    get.delimiters = #chars >= 2 and chars:sub(1, 2) or (chars .. chars):sub(1, 2)
    get.col = col + 1
  end
  getlist[#getlist + 1] = get
  get:prepare()
  get:display(colour_of(get, false))
  return get
end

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

-- READKILL([on]): whether the READ going on ends at the next key (CLEAR GETS, from a SETKEY
-- function); a logical sets it. READVAR(): the name of the variable of the get being read, in
-- upper case ("" outside READ).
local killed, reading_name = false, ""
function READKILL(on)
  local before = killed
  if type(on) == "boolean" then killed = on end
  return before
end
function __KILLREAD() READKILL(true) end
rt.on_reset(function() killed, reading_name, last_updated = false, "", false end)
function READVAR() return reading_name end

-- The BIOS beep (896 Hz for half a second) of SET BELL.
local function bell()
  if settings.bell then rt.TONE(896, 8.8) end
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

-- Edits one get in its selected colour; returns how it was left: "up", "down", "enter", "top",
-- "bottom", "write", "escape", or the index of a get that was clicked and the column. Typing
-- past its end moves on, or with SET CONFIRM on stays; SET BELL sounds then. Esc does nothing
-- with SET ESCAPE off. A SETKEY function that calls READKILL(.T.) ends READ as Esc does.
local function edit(get, getlist, column)
  local selected = colour_of(get, true)
  local editor = model.editor(get, getlist, column, settings, rt.mouse_cell)
  local function show()
    get:display(selected)
    rt.SETPOS(get.row, get.col + editor.position - 1)
  end
  cursor_shape()
  show()
  while true do
    local pressed = rt.wait_key(get.name, function() return killed end)
    if killed or pressed == nil then return "escape" end
    clear_message()
    local insert = settings.insert
    local how, clicked = editor:press(pressed)
    if settings.insert ~= insert then
      cursor_shape()
      show_insert_mode()
    end
    -- Typing past the end moves on unless CONFIRM is on, the bell sounding with BELL on; Esc
    -- ends READ only with ESCAPE on.
    if how == "filled" then
      bell()
      show()
      how = not settings.confirm and "enter" or nil
    end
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
  reading_name = tostring(get.name or ""):upper()
  local how, column = edit(get, getlist, reading:take_click())
  local valid, changed, bad_date = get:leave(how)
  if bad_date then
    if settings.scoreboard then
      shown_message = "Invalid Date"
      rt.scoreboard(shown_message)
    end
    bell()
  end
  get:display(colour_of(get, false))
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
  killed = false
  if settings.insert then show_insert_mode() end
  for _, get in ipairs(getlist) do
    get:prepare()
    get:display(colour_of(get, false))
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
  reading_name = ""
  return updated
end

-- CLEAR TYPEAHEAD: the key buffer emptied.
function __KEYBOARD(text)
  return KEYBOARD(type(text) == "string" and text or "")
end

-- As `doslayer routines` lists them.
rt.describe("GET", "getlist, row, column, variable [, picture] [, valid] [, when] [, name] " ..
            "[, colour]",
            "table: the get, added to the list")
rt.describe("READ", "getlist",
            "logical: a value changed")
rt.describe("DEVOUTPICT", "value, picture [, colour]",
            "NIL; the value as TRANSFORM shows it, at the cursor")
rt.describe("TRANSFORM", "value, picture",
            "character: the value as the picture shows it")
rt.describe("READINSERT", "[on]",
            "logical: insert mode before the call")
rt.describe("READEXIT", "[on]",
            "logical: Up and Down ended READ before the call")
rt.describe("UPDATED", "none",
            "logical: the last READ changed a value")
rt.describe("READKILL", "[on]",
            "logical: the READ going on ends, before the call")
rt.describe("__KILLREAD", "none",
            "NIL; CLEAR GETS: the READ going on ends")
rt.describe("READVAR", "none",
            "character: the name of the variable being read")
rt.describe("__KEYBOARD", "[text]",
            "NIL; CLEAR TYPEAHEAD: the key buffer emptied (and the text typed)")
