-- The abbreviated names of the language's standard functions: a program may call each of them
-- by any part of its name of four characters or more (SUBS for SUBSTR, REPL for REPLICATE, TRAN
-- for TRANSFORM, CMONT for CMONTH, RECN for RECNO). Each abbreviation calls the global of the
-- full name as it is at the call, so a function the program replaces is replaced under its
-- abbreviations too. Loaded last: the abbreviations are made for the functions that exist.
local standard = {
  "BREAK", "CMONTH", "DELETED", "DEVPOS",
  "EMPTY", "FCOUNT", "FIELDNAME", "FLOCK", "FOUND", "INKEY", "LASTREC", "LOWER",
  "LTRIM", "MONTH", "PCOUNT", "RECCOUNT", "RECNO", "REPLICATE", "RLOCK",
  "ROUND", "RTRIM", "SECONDS", "SELECT", "SETPOS", "SPACE", "SUBSTR",
  "TRANSFORM", "UPPER", "VALTYPE",
}

local abbreviations = {}
package.loaded["doslayer.abbreviations"] = abbreviations

for _, name in ipairs(standard) do
  if type(_G[name]) == "function" then
    for length = 4, #name - 1 do
      local short = name:sub(1, length)
      if _G[short] == nil then
        _G[short] = function(...) return _G[name](...) end
        abbreviations[short] = name
      end
    end
  end
end
