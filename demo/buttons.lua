-- A row or column of push-buttons (BDRAW), chosen with the keyboard or the mouse.
--
--   local choice = buttons.choose({
--     { label = "Box gallery", hot = "B", row = 6, column = 30, note = "..." }, ...
--   }, { selected = 1, on_move = function(button) ... end })
--
-- Keys: the arrows and Tab / Shift-Tab move the selection, Enter chooses it, a button's hot
-- letter chooses that button at once, Esc leaves (the result is nil). A click on a button
-- chooses it; a turn of the wheel is passed over. Each button is a hot area whose code is its
-- place in the list.
local ui = require("ui")

local buttons = {}

-- The button's hot letter is shown in its own colour; its place is the first occurrence of the
-- letter in the label.
local function draw(button, selected)
  BDRAW(button.row, button.column, button.label, selected)
  local at = button.label:upper():find(button.hot, 1, true)
  if at then
    ATSAY(button.row, button.column + 1 + at, button.label:sub(at, at), ui.colour.button_hot)
  end
end

function buttons.draw_all(list, selected)
  for index, button in ipairs(list) do draw(button, index == selected) end
end

-- The width a button takes on its row: "< label >" and its shadow column.
function buttons.width(label)
  return #label + 5
end

function buttons.choose(list, options)
  options = options or {}
  local selected = options.selected or 1
  local saved = ui.areas_begin()
  for index, button in ipairs(list) do
    ui.area(index, button.row, button.column, button.row, button.column + #button.label + 3,
            CUA_TITLE(), ui.colour.light_on)
  end
  local function move(to)
    selected = (to - 1) % #list + 1
    buttons.draw_all(list, selected)
    if options.on_move then options.on_move(list[selected]) end
  end
  move(selected)
  local choice
  while true do
    local key, code = ui.read_key_or_click()
    if code then
      choice = code
    elseif key == K.ESC then
      choice = nil
      break
    elseif key == K.ENTER then
      choice = selected
    elseif key == K.DOWN or key == K.RIGHT or key == K.TAB then
      move(selected + 1)
    elseif key == K.UP or key == K.LEFT or key == K.SH_TAB then
      move(selected - 1)
    else
      local letter = ui.letter(key)
      for index, button in ipairs(list) do
        if letter == button.hot then choice = index end
      end
    end
    if choice then
      move(choice)
      ui.chirp()
      break
    end
  end
  ui.areas_end(saved)
  return choice
end

return buttons
