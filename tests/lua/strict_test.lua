-- The strict mode, run as `doslayer run --strict --log=LOG strict_test.lua LOG`: each kind of
-- mismatch between a call and what the routine reads is reported once per call site, with the
-- file and line, the routine and the parameter, and the routine's result is what it is
-- without the checks. The warnings are read back from the log as the script runs.
local t = require("testing")
-- The test's own report goes to the process's standard error, not into the log.
local report = assert(io.open("/dev/stderr", "w"))
print = function(...)
  report:write(table.concat({...}, "\t"), "\n")
  report:flush()
end
local log_path = assert(arg[1], "give the log file")

local function log_lines()
  local lines = {}
  for line in (t.read_file(log_path) or ""):gmatch("[^\n]+") do lines[#lines + 1] = line end
  return lines
end

-- Runs fn and returns the warnings it added to the log.
local function warnings_of(fn)
  local before = #log_lines()
  fn()
  local added = {}
  local lines = log_lines()
  for i = before + 1, #lines do added[#added + 1] = lines[i] end
  return added
end

local function line_of(fn)
  return debug.getinfo(fn, "S").linedefined
end

local function cells(top, left, bottom, right)
  local picture = {}
  for row = top, bottom do
    for column = left, right do
      local character, attribute = pc.cell(row, column)
      picture[#picture + 1] = string.format("%02X%02X", character, attribute)
    end
  end
  return table.concat(picture, " ")
end

VID_INIT()

-- One case per kind of mismatch: the call (alone on its line) and the warning expected.
local cases = {
  {"a number read from a string", function() ABOX("2", "4", "10", "40") end,
   'ABOX parameter 1 (top): is read as a number, but a character string ("2") is given: ' ..
   "it reads as 0"},
  {"a string read from a number", function() ATSAY(0, 0, 42) end,
   "ATSAY parameter 3 (text): is read as a character string, but a number (42) is given"},
  {"a logical read from a number", function() BDRAW(1, 1, "ok", 1) end,
   "BDRAW parameter 4 (selected (logical)): is read as a logical, but a number (1) is given: " ..
   "it reads as false"},
  {"a number with a fraction", function() ATSAY(1.5, 0, "x") end,
   "ATSAY parameter 1 (row): is read as a whole number: 1.5 reads as 1"},
  {"a number beyond 16 bits", function() ATSAY(0, 70000, "x") end,
   "ATSAY parameter 2 (column): is read as a 16-bit number: 70000 reads as 4464"},
  {"a number beyond 32 bits", function() DOSLOCK(0, 0, 2^40, 1) end,
   "DOSLOCK parameter 3 (offset (long)): is read as a 32-bit number: 1099511627776 does not fit"},
  {"an attribute beyond a byte", function() ATSAY(0, 0, "x", 0x11E) end,
   "ATSAY parameter 4 (attribute): an attribute is a byte: 286 is used as its low byte 1Eh"},
  {"a required parameter missing", function() SHADOW(1, 2, 3) end,
   "SHADOW parameter 4 (right): is not given"},
  {"a parameter beyond the list", function() SHADOW(1, 2, 3, 4, 5, 6, 7) end,
   "SHADOW parameter 7: is more than SHADOW takes (6): it is ignored"},
  {"UTF-8 text for the screen", function() ATSAY(0, 0, "café") end,
   'ATSAY parameter 3 (text): the text "café" is UTF-8, but the screen shows code page 437 ' ..
   "bytes: convert it with TOCP437(text)"},
}

for _, case in ipairs(cases) do
  t.case(case[1], function()
    local added = warnings_of(case[2])
    local site = "strict_test.lua:" .. line_of(case[2]) .. ": strict: "
    local found = false
    for _, line in ipairs(added) do
      if line:find(site, 1, true) and line:find(case[3], 1, true) then found = true end
    end
    t.truthy(found, "the warning " .. case[3] .. " at " .. site .. " among:\n" ..
                    table.concat(added, "\n"))
    for _, line in ipairs(added) do
      t.truthy(line:find("] stderr: ", 1, true), "a warning goes to standard error: " .. line)
    end
  end)
end

t.case("each mismatch is reported once per call site", function()
  local function twice() for _ = 1, 3 do ATSAY(2.5, 0, "x") end end
  local added = warnings_of(twice)
  t.eq(#added, 1, "warnings of one site called three times")
  t.eq(#warnings_of(twice), 0, "the same site again")
  t.eq(#warnings_of(function() ATSAY(2.5, 0, "x") end), 1, "another site")
end)

t.case("a call from code that is no script file names the script's line too", function()
  local helper = load("return function() ATSAY(3.5, 0, 'x') end", "=bundled helper")()
  local line = debug.getinfo(1, "l").currentline + 1
  local added = warnings_of(function() helper() end)
  t.eq(#added, 1, "warnings")
  t.truthy(added[1]:find("bundled helper:1 (called from ", 1, true), added[1])
  t.truthy(added[1]:find("strict_test.lua:" .. line .. "): strict: ATSAY parameter 1", 1, true),
           added[1])
end)

t.case("matching calls and NIL are not reported", function()
  local added = warnings_of(function()
    ABOX(1, 1, 5, 20)
    ATSAY(0, 0, "plain ASCII", 0x1F)
    ATSAY(0, 0, TOCP437("café"))
    SHADOW(1, 2, 3, 4, nil)
    STANDARD(1, 2, 3)
    BDRAW(1, 1, "ok", true)
  end)
  t.eq(#added, 0, "warnings: " .. table.concat(added, "\n"))
end)

t.case("the result is the routine's own: a box with text coordinates is the box at 0,0", function()
  ABOX(0, 0, 24, 79, "         ", 7, 7, 0, 7)
  ABOX("2", "4", "10", "40")
  local checked = cells(0, 0, 3, 3)
  ABOX(0, 0, 24, 79, "         ", 7, 7, 0, 7)
  ABOX(0, 0, 0, 0)
  t.eq(checked, cells(0, 0, 3, 3))
end)

t.finish()
