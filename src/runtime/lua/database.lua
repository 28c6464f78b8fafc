-- The database run time's Lua side: its functions whose names are longer than the ten
-- characters a host function keeps, under their full names as well, and AREA, the fields of a
-- work area by name (docs/runtime.md).

for _, name in ipairs({ "DBCLOSEAREA", "DBSELECTAREA", "DBCOMMITALL", "DBSETFILTER",
                        "DBCLEARFILTER", "DBSETRELATION", "DBCLEARRELATION", "DBCREATEINDEX",
                        "DBCLEARINDEX", "DBUNLOCKALL", "DBRLOCKLIST", "ORDLISTCLEAR",
                        "ORDLISTREBUILD", "ORDSETFOCUS", "SETSOFTSEEK", "SETEXCLUSIVE",
                        "__DBCONTINUE" }) do
  _G[name] = _G[name:sub(1, 10)]
end

-- Runs `work(...)` with the area `which` (an alias or a number; nil: the area selected at the
-- time) selected, and selects the area before it again however `work` ends.
local function in_area(which, work, ...)
  if which == nil then return work(...) end
  local before = SELECT()
  DBSELECTAREA(which)
  local results = table.pack(pcall(work, ...))
  DBSELECTAREA(before)
  if not results[1] then error(results[2], 0) end
  return table.unpack(results, 2, results.n)
end

local function position_of(name)
  local position = type(name) == "string" and FIELDPOS(name) or 0
  if position == 0 then
    error(string.format("%s has no field %s", ALIAS() ~= "" and ALIAS() or "the work area",
                        tostring(name)), 3)
  end
  return position
end

-- AREA([alias or number]): the fields of a work area by name, the port of `alias->field`:
-- `AREA("USERS").NAME` reads the field, `AREA("USERS").NAME = value` is REPLACE NAME WITH
-- value in that area, and `AREA("USERS")(function() ... end)` runs the function with the area
-- selected (`alias->(expression)`). AREA() stands for the area selected at each use (FIELD->).
-- The selected area stays as it was.
function AREA(which)
  return setmetatable({}, {
    __index = function(_, name)
      return in_area(which, function() return FIELDGET(position_of(name)) end)
    end,
    __newindex = function(_, name, value)
      in_area(which, function() FIELDPUT(position_of(name), value) end)
    end,
    __call = function(_, work, ...) return in_area(which, work, ...) end,
  })
end

-- As `doslayer routines` lists it.
require("doslayer.runtime").describe("AREA", "[alias or number]",
                                     "object: the fields of the work area by name (alias->field)")
