-- Drives the manager's screens (manager/screens.lua) headless through a list of steps a virtual
-- second apart, as a user at the keyboard or the mouse would, and compares the screen at each
-- step with a stored picture: its text plane and its attribute plane (one letter a cell, the
-- letters' attributes in a legend). DOSLAYER_UPDATE_PICTURES=1 writes the pictures instead.
--
-- A step: picture (a name under tests/screens/pictures), keys (what pc.type gets), click
-- {row, column} (the left button down, up 100 ms later), run (a function called at the step).
local walk = {}

local here = arg[0]:match("^(.*)/[^/]*$") or "."
local root = here .. "/../.."
-- The manager's modules, and the UI kit (uikit/) they are built on.
package.path = here .. "/../lua/?.lua;" .. root .. "/manager/?.lua;" .. root .. "/?.lua;" ..
               package.path

-- The screen as a picture: the text rows, the attribute rows in letters, the legend. Every
-- row of the text mode (25, 28, 43 or 50).
function walk.picture()
  local text, attributes, letters, legend = {}, {}, {}, {}
  for row = 0, MAXROW() do
    text[#text + 1] = pc.text(row)
    local line = {}
    for column = 0, 79 do
      local _, attribute = pc.cell(row, column)
      if not letters[attribute] then
        local count = #legend
        letters[attribute] = string.char(count < 26 and 97 + count or 65 + count - 26)
        legend[#legend + 1] = string.format("%s=%02X", letters[attribute], attribute)
      end
      line[#line + 1] = letters[attribute]
    end
    attributes[#attributes + 1] = table.concat(line)
  end
  return table.concat(text, "\n") .. "\n--\n" .. table.concat(attributes, "\n") .. "\n--\n" ..
         table.concat(legend, " ") .. "\n"
end

local update = os.getenv("DOSLAYER_UPDATE_PICTURES") == "1"

-- Runs the steps and then the manager; returns the differences found (empty when none).
function walk.run(steps, arguments)
  local failures = {}
  local start = pc.now()
  for index, step in ipairs(steps) do
    local at = start + 1000 * index
    pc.at(at, function()
      if step.picture then
        local path = here .. "/pictures/" .. step.picture .. ".txt"
        local seen = walk.picture()
        if update then
          local file = assert(io.open(path, "wb"))
          file:write(seen)
          file:close()
        else
          local file = io.open(path, "rb")
          local expected = file and file:read("a")
          if file then file:close() end
          if seen ~= expected then
            failures[#failures + 1] = string.format("step %d: the screen differs from %s:\n%s",
                                                    index, step.picture, seen)
          end
        end
      end
      if step.run then step.run() end
      if step.keys then pc.type(step.keys) end
      if step.click then
        local x, y = step.click[2] * 8, step.click[1] * 8
        pc.mouse(x, y, 1)
        pc.at(at + 100, function() pc.mouse(x, y, 0) end)
      end
    end)
  end
  -- A walk that went astray leaves the manager waiting for ever (its waits pass virtual time):
  -- ten virtual seconds after the last step it is stopped with the differences so far.
  pc.at(start + 1000 * (#steps + 10), function()
    error("the manager still runs after the last step:\n" .. table.concat(failures, "\n") ..
          "\n" .. pc.screen(), 0)
  end)
  arg = arguments
  dofile(root .. "/manager/screens.lua")
  return table.concat(failures, "\n")
end

return walk
