-- Code is loaded from source text only: a precompiled chunk (which Lua does not verify, and
-- which crashes the interpreter when corrupted) is refused by every way a script loads code.
-- Run with a writable folder as arg[1].
local t = require("testing")
local folder = assert(arg[1], "give a writable folder")

-- A precompiled chunk with its instructions scrambled: loaded, it would crash Lua.
local function corrupted_chunk()
  local bytes = string.dump(function(a) return a * 2 + 1 end)
  local scrambled = {}
  for i = 1, #bytes do
    local byte = bytes:byte(i)
    if i > 40 then byte = (byte * 37 + i) % 256 end
    scrambled[i] = string.char(byte)
  end
  return table.concat(scrambled)
end

local function write(name, bytes)
  local path = folder .. "/" .. name
  local file = assert(io.open(path, "wb"))
  file:write(bytes)
  file:close()
  return path
end

local binary = corrupted_chunk()
local binary_file = write("corrupted_chunk.luac", binary)
write("corrupted_module.lua", binary)
write("text_module.lua", "return {answer = 42}")
local text_file = write("text_chunk.lua", "return ...")
package.path = folder .. "/?.lua;" .. package.path

local refused = "attempt to load a binary chunk"

t.case("every loader refuses a precompiled chunk", function()
  local cases = {
    {"load of a string", function() return load(binary) end},
    {"load asking for binary mode", function() return load(binary, "=chunk", "b") end},
    {"load of a reader function", function()
      local given = false
      return load(function()
        if given then return nil end
        given = true
        return binary
      end)
    end},
    {"loadfile", function() return loadfile(binary_file) end},
    {"loadfile asking for binary mode", function() return loadfile(binary_file, "b") end},
  }
  for _, case in ipairs(cases) do
    local chunk, message = case[2]()
    t.eq(chunk, nil, case[1])
    t.truthy(tostring(message):find(refused, 1, true),
             case[1] .. " says why: " .. tostring(message))
  end
  t.fails(refused, dofile, binary_file)
  t.fails(refused, require, "corrupted_module")
end)

t.case("source text still loads, with the environment and arguments it is given", function()
  local env = {x = 5}
  t.eq(load("return x", "=env", "t", env)(), 5, "load with an environment")
  t.eq(load("return x", "=env", nil, env)(), 5, "load with no mode")
  local reader_parts = {"return ", "6"}
  t.eq(load(function() return table.remove(reader_parts, 1) end)(), 6, "load of a reader")
  t.eq(loadfile(text_file)(7), 7, "loadfile")
  t.eq(loadfile(text_file, "bt", {})(8), 8, "loadfile with an environment")
  t.eq(dofile(text_file), nil, "dofile")
  t.eq(require("text_module").answer, 42, "require")
  local missing_ok, missing = pcall(require, "no_such_module_here")
  t.eq(missing_ok, false)
  t.truthy(missing:find("no file '" .. folder .. "/no_such_module_here.lua'", 1, true),
           "require tells where it looked: " .. missing)
end)

t.finish()
