-- What the run time's dialogs and editors share: the functions they call, kept as they were when
-- the host started (a script that replaces a global does not change how a dialog draws), the
-- colour pairs of the setting, the wait state that runs SETKEY functions, and the key codes.
local common = {}
package.loaded["doslayer.runtime"] = common

-- What each function the bundled run time defines takes and gives, as `doslayer routines`
-- lists it: name -> { parameters, result }.
common.descriptions = {}
function common.describe(name, parameters, result)
  common.descriptions[name] = { parameters, result }
end

common.SAY = SAY
common.DISPBOX = DISPBOX
common.SAVESCREEN = SAVESCREEN
common.RESTSCREEN = RESTSCREEN
common.SETCURSOR = SETCURSOR
common.SETPOS = SETPOS
common.SETCOLOR = SETCOLOR
common.MAXROW = MAXROW
common.MAXCOL = MAXCOL
common.DISPBEGIN = DISPBEGIN
common.DISPEND = DISPEND
common.NEXTKEY = NEXTKEY
common.DTOC = DTOC
common.CTOD = CTOD
common.SETDATEFORMAT = SETDATEFORMAT
common.SET = SET
common.STR = STR
common.TONE = TONE

local INKEY, SETKEY, MROW, MCOL, QUIT = INKEY, SETKEY, MROW, MCOL, QUIT

-- The key codes under their names, as the host publishes them from the run time's table.
common.key = K

-- The settings the dialogs and editors follow, which SET() (settings.lua) reads and changes:
-- insert mode of the gets (READINSERT, SET INSERT), whether Up on the first get and Down on the
-- last end READ (READEXIT, SET EXIT), whether typing past a get's end waits for Enter (SET
-- CONFIRM), whether Esc ends READ (SET ESCAPE), whether the scoreboard line shows the run
-- time's messages (SET SCOREBOARD), the bell at a get's end (SET BELL), the gets in the standard
-- colour (SET INTENSITY OFF) or between delimiters (SET DELIMITERS, SET DELIMCHARS), and the
-- light-bar menus' wrap and message row (SET WRAP, SET MESSAGE, SET MCENTER).
local default_settings = {
  insert = false, exit = false, confirm = false, escape = true, scoreboard = true, bell = false,
  intensity = true, delimiters = false, delimiter_chars = "::", wrap = false, message_row = 0,
  message_centre = false,
}
common.settings = {}
for name, value in pairs(default_settings) do common.settings[name] = value end

-- What a program's reset puts back (pc.reset): the settings, and what each part registered
-- with common.on_reset. The Lua host calls common.reset.
local resets = {}
function common.on_reset(fn) resets[#resets + 1] = fn end
function common.reset()
  for name, value in pairs(default_settings) do common.settings[name] = value end
  for _, fn in ipairs(resets) do fn() end
end

-- The scoreboard: messages on the screen's top row, ending 20 columns from the right edge as
-- the language writes them from column 60 of an 80-column screen. Each is written in the
-- standard colour and later blanked over; the cursor is put back.
local ROW, COL = ROW, COL
function common.scoreboard_column()
  return math.max(0, common.MAXCOL() - 19)
end

function common.scoreboard(text)
  local row, col = ROW(), COL()
  common.SAY(0, common.scoreboard_column(), text, common.colour(1))
  common.SETPOS(row, col)
end

-- The mask of the wait states: keys and both buttons going down.
common.wait_mask = 128 + 2 + 8

-- The wait state of the run time: the next key or button press. A key with a SETKEY function
-- runs it with (nil, 0, readvar) and is not returned; nil is, when `after_action` (if given)
-- says after the function ran that the wait is over.
function common.wait_key(readvar, after_action)
  while true do
    local key = INKEY(0, common.wait_mask)
    -- Alt-C ends the program while SET CANCEL is on (SETCANCEL).
    if key == common.key.ALT_C and common.SET(_SET_CANCEL) then QUIT() end
    local action = SETKEY(key)
    if action then
      action(nil, 0, readvar or "")
      if after_action and after_action() then return nil end
    else
      return key
    end
  end
end

-- The text cell the mouse pointer is on.
function common.mouse_cell()
  return MROW(), MCOL()
end

-- The pairs of the colour setting, from 1: standard, enhanced, border, background, unselected.
function common.colour(slot)
  local index = 0
  for pair in (common.SETCOLOR() .. ","):gmatch("([^,]*),") do
    index = index + 1
    if index == slot then return pair end
  end
  return "W/N"
end

-- True on a monochrome display (mode 7).
local ISCOLOR = ISCOLOR
function common.monochrome()
  return not ISCOLOR()
end

-- Text cut or padded with blanks to `width` bytes.
function common.fit(text, width)
  if #text >= width then return text:sub(1, width) end
  return text .. string.rep(" ", width - #text)
end
