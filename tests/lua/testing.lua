-- A small test helper for Lua test scripts run by `doslayer run --frontend=headless`.
--
--   local t = require("testing")
--   t.case("what it checks", function() t.eq(PADR("a", 3), "a  ") end)
--   t.finish()   -- prints "N passed, M failed" and exits non-zero when a case failed
--
-- A case passes when its function returns without an error; t.eq, t.truthy and t.fails raise
-- one that names the difference. Each case starts on a program reset to its start state
-- (pc.reset: the machine as at power-on, with the drives the command line mapped, and the
-- layer, the host and the run time as new), then runs the set-up given to t.setup, if any.
-- What cases still share is Lua's own (the globals and upvalues the script set, the modules
-- it loaded) and the files on the drives' folders.
local testing = {}

local passed, failed = 0, 0
local setup

-- Runs fn at the start of every case after this, on the reset program: what the cases of a
-- script all need (a date, a screen, a drive's folders).
function testing.setup(fn) setup = fn end

local function show(value)
  if type(value) == "string" then return string.format("%q", value) end
  return tostring(value)
end

function testing.eq(actual, expected, what)
  if actual ~= expected then
    error(string.format("%s: expected %s, got %s", what or "value", show(expected), show(actual)),
          2)
  end
end

function testing.truthy(value, what)
  if not value then error((what or "condition") .. " does not hold", 2) end
end

-- Runs fn(...) and expects a Lua error whose message contains `pattern` (a plain text).
function testing.fails(pattern, fn, ...)
  local ok, message = pcall(fn, ...)
  if ok then error("expected an error containing " .. show(pattern), 2) end
  if not tostring(message):find(pattern, 1, true) then
    error(string.format("expected an error containing %s, got %s", show(pattern), show(message)), 2)
  end
end

function testing.case(name, fn)
  local ok, message = xpcall(function()
    pc.reset()
    if setup then setup() end
    fn()
  end, debug.traceback)
  if ok then
    passed = passed + 1
  else
    failed = failed + 1
    print("FAILED " .. name .. ": " .. tostring(message))
  end
end

-- Reads a whole file, or nil when it cannot be opened.
function testing.read_file(path)
  local file = io.open(path, "rb")
  if not file then return nil end
  local bytes = file:read("a")
  file:close()
  return bytes
end

-- The cells of a rectangle as two pictures: the text plane (rows of UTF-8 glyphs) and the
-- attribute plane (rows of legend letters; an attribute the legend lacks shows as "?"), each
-- row ended by "\n" but the last, so a screen compares as two multi-line strings.
function testing.planes(top, left, bottom, right, legend)
  local text, attributes = {}, {}
  for row = top, bottom do
    local line = pc.text(row)
    local from = utf8.offset(line, left + 1)
    local to = utf8.offset(line, right + 2)
    text[#text + 1] = line:sub(from, (to or #line + 1) - 1)
    local letters = {}
    for col = left, right do
      local _, attribute = pc.cell(row, col)
      letters[#letters + 1] = legend[attribute] or "?"
    end
    attributes[#attributes + 1] = table.concat(letters)
  end
  return table.concat(text, "\n"), table.concat(attributes, "\n")
end

-- Joins picture rows with "\n", as testing.planes gives them.
function testing.lines(...) return table.concat({ ... }, "\n") end

-- Runs `run` while the steps happen one after another, `gap_ms` (default 10) of virtual time
-- apart: each step may look at the screen, type keys or move the mouse. Returns run's results.
function testing.drive(steps, run, gap_ms)
  local start = pc.now()
  for index, step in ipairs(steps) do pc.at(start + (gap_ms or 10) * index, step) end
  return run()
end

function testing.finish()
  print(string.format("%d passed, %d failed", passed, failed))
  if failed > 0 then os.exit(1) end
end

return testing
