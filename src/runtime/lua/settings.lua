-- SET(setting [, value] [, additive]): the run time's settings by number, as the language's SET()
-- reads and changes them, and the numbers under the language's names (_SET_DATEFORMAT, ...).
-- Each setting the Lua side keeps is one entry of `settings.table`: a name and a function that
-- takes the new value (nil: none given) and gives the value before; settings.define adds one.
-- A number the table lacks goes to the host function SET, whose table holds the settings the
-- C++ run time keeps (EXACT, DECIMALS, DEVICE, PRINTER, CONSOLE, the database's, ...).
local rt = require("doslayer.runtime")
local SETDATEFORMAT, SETEPOCH, SETCOLOR, SETCURSOR = SETDATEFORMAT, SETEPOCH, SETCOLOR, SETCURSOR
local host_set = SET

local settings = {}
package.loaded["doslayer.settings"] = settings

settings.table = {}

-- Adds setting `number` under `name` (the language's, without "_SET_"): SET(number, value)
-- calls `change(value)` (value nil when none is given), which gives the value before the call.
-- The global _SET_<name> holds the number.
function settings.define(number, name, change)
  settings.table[number] = { name = name, change = change }
  _G["_SET_" .. name] = number
end

-- A logical setting of the run time's settings table: a logical or "ON"/"OFF" (any case)
-- changes it, anything else leaves it.
local function logical_setting(key)
  return function(value)
    local before = rt.settings[key]
    if type(value) == "string" then
      local word = value:upper()
      if word == "ON" then value = true elseif word == "OFF" then value = false end
    end
    if type(value) == "boolean" then rt.settings[key] = value end
    return before
  end
end

-- The language's numbers (its set.ch) for the settings the run time has.
settings.define(4, "DATEFORMAT", function(value) return SETDATEFORMAT(value) end)
settings.define(5, "EPOCH", function(value) return SETEPOCH(value) end)
settings.define(15, "COLOR", function(value) return SETCOLOR(value) end)
settings.define(16, "CURSOR", function(value) return SETCURSOR(value) end)
settings.define(27, "CONFIRM", logical_setting("confirm"))
settings.define(28, "ESCAPE", logical_setting("escape"))
settings.define(29, "INSERT", logical_setting("insert"))
settings.define(30, "EXIT", logical_setting("exit"))
settings.define(32, "SCOREBOARD", logical_setting("scoreboard"))
settings.define(26, "BELL", logical_setting("bell"))
settings.define(31, "INTENSITY", logical_setting("intensity"))
settings.define(33, "DELIMITERS", logical_setting("delimiters"))
settings.define(35, "WRAP", logical_setting("wrap"))
settings.define(37, "MCENTER", logical_setting("message_centre"))

-- DELIMCHARS: a string; MESSAGE: the row of the menus' messages, 0 (none) to 255.
settings.define(34, "DELIMCHARS", function(value)
  local before = rt.settings.delimiter_chars
  if type(value) == "string" then rt.settings.delimiter_chars = value end
  return before
end)
settings.define(36, "MESSAGE", function(value)
  local before = rt.settings.message_row
  if math.type(value) == "integer" or math.type(value) == "float" then
    rt.settings.message_row = math.max(0, math.min(255, math.floor(value)))
  end
  return before
end)

-- SET(setting [, value] [, additive]): the setting's value before the call; a value changes it
-- as the setting's own function does (a wrong kind changes nothing). A number the run time has
-- no setting for gives nil.
function SET(number, value, additive)
  local setting = settings.table[number]
  if setting == nil then return host_set(number, value, additive) end
  return setting.change(value)
end
rt.SET = SET

return settings
