-- Memory variables and macros: the global M holds the program's PUBLIC and PRIVATE variables
-- (M.cName is M->cName, found in any case and by its first ten characters, as the language
-- finds a variable); __MSAVE and __MRESTORE write and read them as the language's .MEM files
-- (SAVE TO, RESTORE FROM); MACRO and MACROTEXT are the & operator.
local rt = require("doslayer.runtime")
local FCREATE, FOPEN, FREAD, FWRITE, FCLOSE = FCREATE, FOPEN, FREAD, FWRITE, FCLOSE

-- A variable's name as the language keeps it: upper case, ten characters.
local function variable_name(name)
  return tostring(name):upper():sub(1, 10)
end

M = setmetatable({}, {
  __index = function(variables, name) return rawget(variables, variable_name(name)) end,
  __newindex = function(variables, name, value) rawset(variables, variable_name(name), value) end,
  __name = "memory variables",
})

-- ---- .MEM files ----
-- Each variable: a 32-byte header (the name in 11 bytes ending in NUL; the type letter with bit
-- 7 set: C, N, D or L; 4 bytes; the length, for a string a 16-bit count with its NUL, else a
-- byte and the decimals; 14 bytes), then its value (the string and a NUL, an 8-byte double, a
-- date as the double of its day number, a logical as one byte). A Ctrl-Z ends the file.

local day_origin = STOD("19940315")  -- day number 2449427
local origin_number = 2449427
local empty_date = STOD("")

local function is_date(value)
  return type(value) == "userdata" and value ~= NIL and
         getmetatable(value) == getmetatable(empty_date)
end

local function day_number(date)
  if date == empty_date then return 0 end
  return origin_number + (date - day_origin)
end

local function date_of(number)
  if number == 0 then return empty_date end
  return day_origin + math.floor(number - origin_number)
end

-- The type letter, length, decimals and bytes of a value the file can hold; nil for others.
local function stored(value)
  local kind = type(value)
  if kind == "string" then return "C", #value + 1, nil, value .. "\0" end
  if kind == "number" then
    local decimals = math.type(value) == "integer" and 0 or rt.SET(_SET_DECIMALS)
    return "N", decimals > 0 and 11 + decimals or 10, decimals, string.pack("<d", value)
  end
  if kind == "boolean" then return "L", 1, 0, value and "\1" or "\0" end
  if is_date(value) then return "D", 8, 0, string.pack("<d", day_number(value)) end
  return nil
end

local function header(name, letter, length, decimals)
  local name_bytes = (name .. string.rep("\0", 11)):sub(1, 11)
  local size = decimals == nil and string.pack("<I2", length) or string.char(length, decimals)
  return name_bytes .. string.char(letter:byte() | 0x80) .. string.rep("\0", 4) .. size ..
         string.rep("\0", 14)
end

-- Whether `name` fits the skeleton: * any run of characters, ? any one, in either case.
local function fits(name, skeleton)
  local pattern = "^" .. skeleton:upper():gsub("[%^%$%(%)%%%.%[%]%+%-]", "%%%0")
                                  :gsub("%*", ".*"):gsub("%?", ".") .. "$"
  return name:find(pattern) ~= nil
end

local function file_name(name)
  local base = name:match("[^\\:]*$")
  if not base:find(".", 1, true) then name = name .. ".MEM" end
  return name
end

-- __MSAVE(file, skeleton, like [, variables]): SAVE TO file ALL LIKE skeleton (like .T.) or
-- EXCEPT it (like .F.); no skeleton saves them all. The variables of M (or of the table given)
-- whose values are strings, numbers, logicals or dates, in the order of their names; ".MEM"
-- is added to a name without an extension. A file that cannot be written is an error.
function __MSAVE(file, skeleton, like, variables)
  variables = variables or M
  skeleton = type(skeleton) == "string" and skeleton ~= "" and skeleton or "*"
  if like == nil then like = true end
  local names = {}
  for name in pairs(variables) do
    if type(name) == "string" then names[#names + 1] = name end
  end
  table.sort(names)
  local parts = {}
  for _, name in ipairs(names) do
    local kept = variable_name(name)
    if fits(kept, skeleton) == like then
      local letter, length, decimals, bytes = stored(variables[name])
      if letter then parts[#parts + 1] = header(kept, letter, length, decimals) .. bytes end
    end
  end
  parts[#parts + 1] = "\26"
  local path = file_name(tostring(file))
  local handle = FCREATE(path)
  if handle < 0 then error("__MSAVE: " .. path .. " cannot be created", 2) end
  local bytes = table.concat(parts)
  local written = 0
  while written < #bytes do
    local piece = bytes:sub(written + 1, written + 0xFFFF)
    local count = FWRITE(handle, piece)
    if count < #piece then
      FCLOSE(handle)
      error("__MSAVE: " .. path .. " cannot be written (the disk is full?)", 2)
    end
    written = written + count
  end
  FCLOSE(handle)
end

local function read_all(path)
  local handle = FOPEN(path)
  if handle < 0 then return nil end
  local parts = {}
  while true do
    local buffer = REF(string.rep(" ", 4096))
    local count = FREAD(handle, buffer, 4096)
    if count <= 0 then break end
    parts[#parts + 1] = buffer.value:sub(1, count)
  end
  FCLOSE(handle)
  return table.concat(parts)
end

-- The variables of a .MEM file's bytes, as { name, value } in the file's order.
local function variables_of(bytes, path)
  local found, at = {}, 1
  while at <= #bytes and bytes:byte(at) ~= 26 do
    if at + 31 > #bytes then error("__MRESTORE: " .. path .. " is not a memory file", 3) end
    local name = bytes:sub(at, at + 10):match("^[^%z]*")
    local letter = string.char(bytes:byte(at + 11) & 0x7F)
    local size = letter == "C" and string.unpack("<I2", bytes, at + 16) or
                 (letter == "L" and 1 or 8)
    local data = at + 32
    if data + size - 1 > #bytes or not ("CNDL"):find(letter, 1, true) then
      error("__MRESTORE: " .. path .. " is not a memory file", 3)
    end
    local value
    if letter == "C" then
      value = bytes:sub(data, data + size - 1):gsub("%z$", "")
    elseif letter == "L" then
      value = bytes:byte(data) ~= 0
    else
      local number = string.unpack("<d", bytes, data)
      if letter == "D" then
        value = date_of(number)
      else
        value = math.tointeger(number) or number
      end
    end
    found[#found + 1] = { name = name, value = value }
    at = data + size
  end
  return found
end

-- __MRESTORE(file [, additive] [, variables]): RESTORE FROM file [ADDITIVE]: the file's
-- variables into M (or the table given); without `additive` every variable there is released
-- first. A file that is not there, or not a memory file, is an error.
function __MRESTORE(file, additive, variables)
  variables = variables or M
  local path = file_name(tostring(file))
  local bytes = read_all(path)
  if bytes == nil then error("__MRESTORE: " .. path .. " cannot be read", 2) end
  local found = variables_of(bytes, path)
  if not additive then
    for name in pairs(variables) do rawset(variables, name, nil) end
  end
  for _, variable in ipairs(found) do variables[variable.name] = variable.value end
end

-- ---- macros ----

-- Reports a macro that names nothing, under --strict (the host gives __STRICT_WARN then).
local function names_nothing(name)
  local warn = rawget(_G, "__STRICT_WARN")
  if warn then warn("the macro &" .. name .. " names no variable") end
end

-- A name's value: a memory variable, else a global.
local function lookup(name)
  local value = M[name]
  if value == nil then value = _G[name] end
  return value
end

-- The expressions of macros see the memory variables, then the globals.
local macro_environment = setmetatable({}, {
  __index = function(_, name) return lookup(name) end,
  __newindex = function(_, name, value) M[name] = value end,
})

-- MACRO(text): &text. A name gives that variable's value (a memory variable, else a global);
-- anything else is an expression in Lua's syntax over them, whose value it gives. A name that
-- is no variable gives nil (and a warning under --strict); an expression that is none is an
-- error.
function MACRO(text)
  text = tostring(text)
  local name = text:match("^%s*([%a_][%w_]*)%s*$")
  if name then
    local value = lookup(name)
    if value == nil then names_nothing(name) end
    return value
  end
  local chunk, problem = load("return " .. text, "=MACRO", "t", macro_environment)
  if chunk == nil then error("MACRO: " .. text .. " is no expression (" .. problem .. ")", 2) end
  return chunk()
end

-- MACROTEXT(text): the & of a string: each &name, or &name. (the point ends the name and goes),
-- replaced by the variable's value when it is a string; any other, and a name that is no
-- variable (a warning under --strict), stays as it was.
function MACROTEXT(text)
  return (tostring(text):gsub("&([%a_][%w_]*)(%.?)", function(name, point)
    local value = lookup(name)
    if type(value) == "string" then return value end
    if value == nil then names_nothing(name) end
    return "&" .. name .. point
  end))
end

-- TYPE(expression): the kind letter of the expression's value, an expression in Lua's syntax
-- over the memory variables and the globals: "U" when it names nothing (or fails), "UE" when
-- it is not an expression, "UI" when it calls a function that is not the run time's own (TYPE
-- calls no function of the program's).
function TYPE(expression)
  if type(expression) ~= "string" then return "U" end
  local chunk = load("return " .. expression, "=TYPE", "t", macro_environment)
  if chunk == nil then return "UE" end
  for name in expression:gmatch("([%a_][%w_%.]*)%s*%(") do
    local fn = macro_environment
    for part in name:gmatch("[^%.]+") do fn = type(fn) == "table" and fn[part] or nil end
    if not rt.is_runtime_function(fn) then return "UI" end
  end
  local ok, value = pcall(chunk)
  if not ok then return "U" end
  return VALTYPE(value)
end

-- As `doslayer routines` lists them.
rt.describe("__MSAVE", "file [, skeleton] [, like] [, variables]",
            "NIL; SAVE TO: the memory variables in a .MEM file")
rt.describe("__MRESTORE", "file [, additive] [, variables]",
            "NIL; RESTORE FROM: the memory variables of a .MEM file")
rt.describe("MACRO", "text",
            "the value of the variable or expression the text names (&)")
rt.describe("MACROTEXT", "text",
            "character: the text with its &names replaced")
rt.describe("TYPE", "expression",
            "character: the kind letter of its value, U, UE or UI")
