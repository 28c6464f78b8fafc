-- The globals .luacheckrc declares are the ones a script run by the doslayer program finds, no
-- more and no fewer, and so are the fields it declares for the host's tables (pc, K). Run with
-- the path of .luacheckrc as arg[1].
local defined = {}
for name, value in pairs(_G) do defined[name] = value end

local t = require("testing")
local config_path = assert(arg[1], "give the path of .luacheckrc")

-- The globals of luacheck's std lua54: Lua 5.4's standard libraries and the interpreter's arg.
-- (It names _ENV too, which is an upvalue, never a global.)
local lua54 = {}
for name in ([[_G _VERSION arg assert collectgarbage coroutine debug dofile error getmetatable
io ipairs load loadfile math next os package pairs pcall print rawequal rawget rawlen rawset
require select setmetatable string table tonumber tostring type utf8 warn xpcall]]):gmatch("%S+") do
  lua54[name] = true
end

-- A configuration's options as luacheck reads them: the chunk's globals, with `stds` and
-- `files` given and a section of `files` made on first use.
local function read_config(text, name)
  local files = setmetatable({}, { __index = function(sections, pattern)
    rawset(sections, pattern, {})
    return sections[pattern]
  end })
  local options = setmetatable({ stds = {}, files = files }, { __index = _G })
  assert(load(text, "=" .. name, "t", options))()
  return options
end

-- The names a luacheck list of definitions declares: a string key is a name with its
-- definition, a string value at a number key a name alone.
local function declared_names(definitions, into)
  for key, value in pairs(definitions or {}) do
    if type(key) == "string" then into[key] = value else into[value] = {} end
  end
  return into
end

-- The globals of the configuration's std ("lua54+custom+..."): name -> definition.
local function std_globals(options)
  local names = {}
  for part in options.std:gmatch("[^+]+") do
    if part == "lua54" then
      for name in pairs(lua54) do names[name] = {} end
    else
      local std = assert(options.stds[part], "the std " .. part .. " is not defined")
      declared_names(std.read_globals, names)
      declared_names(std.globals, names)
    end
  end
  return names
end

local function sorted(set)
  local list = {}
  for name in pairs(set) do list[#list + 1] = name end
  table.sort(list)
  return table.concat(list, " ")
end

-- The differences between a configuration and the globals of `host` (name -> value), as
-- lines: what the host defines that the std lacks, what the std or a section of `files`
-- names that the host lacks, and a table's fields the definition and the host disagree on.
local function differences(options, host)
  local lines = {}
  local function report(what, set)
    if next(set) then lines[#lines + 1] = what .. ": " .. sorted(set) end
  end
  local declared = std_globals(options)
  local undeclared, missing = {}, {}
  for name in pairs(host) do
    if not declared[name] then undeclared[name] = true end
  end
  for name in pairs(declared) do
    if host[name] == nil then missing[name] = true end
  end
  for _, section in pairs(options.files) do
    for _, list in ipairs({ section.globals, section.read_globals, section.not_globals }) do
      for name in pairs(declared_names(list, {})) do
        if host[name] == nil then missing[name] = true end
      end
    end
  end
  report("defined but not declared", undeclared)
  report("declared but not defined", missing)
  for name, definition in pairs(declared) do
    if definition.fields and type(host[name]) == "table" then
      local fields = declared_names(definition.fields, {})
      local unlisted, absent = {}, {}
      for field in pairs(host[name]) do
        if not fields[field] then unlisted[field] = true end
      end
      for field in pairs(fields) do
        if host[name][field] == nil then absent[field] = true end
      end
      report(name .. "'s fields defined but not declared", unlisted)
      report(name .. "'s fields declared but not defined", absent)
    end
  end
  table.sort(lines)
  return table.concat(lines, "\n")
end

t.case("the repository's configuration declares the host's globals and their fields", function()
  local text = assert(t.read_file(config_path), "cannot read " .. config_path)
  t.eq(differences(read_config(text, ".luacheckrc"), defined), "", "differences")
end)

t.case("a global or a field declared or defined on one side only is named", function()
  local host = { print = print, INKEY = INKEY, pc = { cell = pc.cell, text = pc.text } }
  for name in pairs(lua54) do host[name] = host[name] or {} end
  local options = read_config([[
    stds.fixture = { read_globals = { "NO_SUCH", pc = { fields = { cell = {}, gone = {} } } } }
    std = "lua54+fixture"
    files["tests/*.lua"] = { globals = { "print", "NOT_THERE" } }
  ]], "fixture")
  t.eq(differences(options, host), table.concat({
    "declared but not defined: NOT_THERE NO_SUCH",
    "defined but not declared: INKEY",
    "pc's fields declared but not defined: gone",
    "pc's fields defined but not declared: text",
  }, "\n"))
end)

t.finish()
