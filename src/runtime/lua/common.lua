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
