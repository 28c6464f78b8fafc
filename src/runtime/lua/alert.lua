-- ALERT(message [, options]): a dialog box centred on the screen with the message (";" starts a
-- new line) and a row of options (default {"Ok"}). Left and Right (and Tab, Shift-Tab) move the
-- highlight, Enter takes the highlighted option, the first letter of an option takes it at once,
-- a click of the left button on an option takes it, and Esc gives 0. The result is the option's
-- position. Options too many for the screen even at one letter each are left out from the end.
-- The screen under the box and the cursor shape are restored afterwards.
local rt = require("doslayer.runtime")
local key = rt.key

function ALERT(message, options)
  message = type(message) == "string" and message or tostring(message)
  if type(options) ~= "table" or #options == 0 then options = { "Ok" } end
  local lines = {}
  for line in (message .. ";"):gmatch("([^;]*);") do lines[#lines + 1] = line end
  local labels = {}
  for index, option in ipairs(options) do labels[index] = " " .. tostring(option) .. " " end
  local widest = rt.MAXCOL() - 3
  -- Options that do not fit even at one letter each (" X ") are left out, the last first: the
  -- ones shown keep their positions, their hot letters and their clicks.
  local least_width = -2
  for index, label in ipairs(labels) do
    least_width = least_width + math.min(#label, 3) + 2
    if least_width > widest and index > 1 then
      for drop = #labels, index, -1 do labels[drop] = nil end
      break
    end
  end
  local buttons_width = -2
  for _, label in ipairs(labels) do buttons_width = buttons_width + #label + 2 end
  -- Options too wide for the screen are cut, the longest first, so the row stays in the box.
  while buttons_width > widest do
    local longest = 1
    for index, label in ipairs(labels) do
      if #label > #labels[longest] then longest = index end
    end
    if #labels[longest] <= 3 then break end
    labels[longest] = labels[longest]:sub(1, -3) .. " "
    buttons_width = buttons_width - 1
  end
  local inner = buttons_width
  for _, line in ipairs(lines) do inner = math.max(inner, #line) end
  inner = math.min(inner, widest)
  local width, height = inner + 4, #lines + 4
  local top = (rt.MAXROW() + 1 - height) // 2
  local left = (rt.MAXCOL() + 1 - width) // 2
  local bottom, right = top + height - 1, left + width - 1

  local box_colour, chosen_colour = "W+/R", "W+/B"
  if rt.monochrome() then box_colour, chosen_colour = "W+/N", "N/W" end

  local saved = rt.SAVESCREEN(top, left, bottom, right)
  local cursor = rt.SETCURSOR(0)
  rt.DISPBEGIN()
  rt.DISPBOX(top, left, bottom, right, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ", box_colour)
  for index, line in ipairs(lines) do
    line = line:sub(1, inner)
    rt.SAY(top + index, left + 2 + (inner - #line) // 2, line, box_colour)
  end
  local button_row = bottom - 1
  local starts = {}
  local column = left + 2 + (inner - buttons_width) // 2
  for index, label in ipairs(labels) do
    starts[index] = column
    column = column + #label + 2
  end
  local function draw(chosen)
    for index, label in ipairs(labels) do
      rt.SAY(button_row, starts[index], label, index == chosen and chosen_colour or box_colour)
    end
  end
  local chosen = 1
  draw(chosen)
  rt.DISPEND()

  local result
  while result == nil do
    local pressed = rt.wait_key()
    if pressed == key.ESC then
      result = 0
    elseif pressed == key.ENTER then
      result = chosen
    elseif pressed == key.LEFT or pressed == key.SH_TAB then
      chosen = chosen > 1 and chosen - 1 or #labels
    elseif pressed == key.RIGHT or pressed == key.TAB then
      chosen = chosen < #labels and chosen + 1 or 1
    elseif pressed == key.LBUTTONDOWN then
      local row, col = rt.mouse_cell()
      for index, label in ipairs(labels) do
        if row == button_row and col >= starts[index] and col < starts[index] + #label then
          result = index
        end
      end
    elseif pressed > 0 and pressed < 256 then
      local letter = string.char(pressed):upper()
      for index = 1, #labels do
        if result == nil and tostring(options[index]):sub(1, 1):upper() == letter then
          result = index
        end
      end
    end
    if result == nil then draw(chosen) end
  end
  rt.RESTSCREEN(top, left, bottom, right, saved)
  rt.SETCURSOR(cursor)
  return result
end

-- As `doslayer routines` lists them.
rt.describe("ALERT", "message [, options]",
            "numeric: the option chosen, 0 for Esc")
