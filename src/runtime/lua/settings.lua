-- SET(setting [, value]): the run time's settings by number, as the language's SET() reads and
-- changes them, and the numbers under the language's names (_SET_DATEFORMAT, ...). Each
-- setting is one entry of `settings.table`: a name and a function that takes the new value
-- (nil: none given) and gives the value before. Settings the run time gains later are added
-- with settings.define (docs/runtime.md lists the language's numbers of those not here yet).
local rt = require("doslayer.runtime")
local SETDATEFORMAT, SETEPOCH, SETCOLOR, SETCURSOR = SETDATEFORMAT, SETEPOCH, SETCOLOR, SETCURSOR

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

-- SET(setting [, value]): the setting's value before the call; a value changes it as the
-- setting's own function does (a wrong kind changes nothing). A number the run time has no
-- setting for gives nil.
function SET(number, value)
  local setting = settings.table[number]
  if setting == nil then return nil end
  return setting.change(value)
end

return settings
