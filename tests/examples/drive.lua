-- Runs an example script headless, driven as a user would: each step comes 200 ms of virtual
-- time after the one before, while the example runs.
--   doslayer run --frontend=headless drive.lua EXAMPLE.lua [STEP...] [-- ARG...]
-- Steps: key:N (an INKEY key code), text:TEXT (typed), press:ROW,COL (the left button pressed
-- on a cell), release (the buttons let go), expect:TEXT (the screen must show TEXT then). The
-- ARGs after "--" are the example's own arguments. Prints "N steps, M failed" at the end and
-- exits non-zero when a step failed or the example ended before the last step.
local example = assert(arg[1], "give the example to run")
local steps, arguments = {}, {}
local into = steps
for i = 2, #arg do
  if arg[i] == "--" and into == steps then into = arguments else into[#into + 1] = arg[i] end
end

local failures = {}
local done = 0
local at = pc.now()
for index, step in ipairs(steps) do
  at = at + 200
  pc.at(at, function()
    done = done + 1
    local kind, value = step:match("^(%a+):?(.*)$")
    if kind == "key" then
      pc.type(tonumber(value))
    elseif kind == "text" then
      pc.type(value)
    elseif kind == "press" then
      local row, column = value:match("^(%d+),(%d+)$")
      pc.mouse(tonumber(column) * 8, tonumber(row) * 8, 1)
    elseif kind == "release" then
      local x, y = pc.mouse()
      pc.mouse(x, y, 0)
    elseif kind == "expect" then
      if not pc.screen():find(value, 1, true) then
        failures[#failures + 1] = "step " .. index .. ": the screen does not show " .. value ..
                                  ":\n" .. pc.screen()
      end
    else
      failures[#failures + 1] = "step " .. index .. ": no such step: " .. step
    end
  end)
end

arg = {[0] = example}
for i, argument in ipairs(arguments) do arg[i] = argument end
dofile(example)
if done < #steps then
  failures[#failures + 1] = "the example ended before step " .. done + 1 .. " (" .. steps[done + 1] .. ")"
end
for _, failure in ipairs(failures) do print("FAILED " .. failure) end
print(string.format("%d steps, %d failed", #steps, #failures))
if #failures > 0 then os.exit(1) end
