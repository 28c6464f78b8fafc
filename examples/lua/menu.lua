-- A menu of push-buttons with hot areas: the arrows move the selection, Enter or a hot letter
-- chooses, and a click on a button chooses it through the mouse driver's hot-area table. The
-- choice is printed when the menu ends.
--   doslayer run examples/lua/menu.lua
local items = {"Open", "Save", "Quit"}
local top, left = 8, 32

local function draw(selected)
  for index, label in ipairs(items) do
    BDRAW(top + (index - 1) * 3, left, string.format("  %-8s", label), index == selected)
  end
end

VID_INIT()
ABOX(top - 2, left - 4, top + #items * 3, left + 19, nil, 0x1F, 0x1F, 3, 8)
REG_AX(0)
INTERRUPT(0x33)       -- resets the mouse driver
REG_AX(1)
INTERRUPT(0x33)       -- and shows its pointer
for index = 1, #items do
  local row = top + (index - 1) * 3
  MT_SET(index, 1, row, left, row, left + 11)  -- code `index`, hit while the left button is down
end

local selected = 1
local chosen
while not chosen do
  draw(selected)
  local key = INKEY(0.05)
  local event = ME_EVENT()
  if event ~= 0 then
    chosen = ME_MESSAGE(event)
  elseif key == 5 then
    selected = selected == 1 and #items or selected - 1  -- Up
  elseif key == 24 then
    selected = selected % #items + 1                     -- Down
  elseif key == 13 then
    chosen = selected
  elseif key > 0 then
    for index, label in ipairs(items) do
      if string.char(key):upper() == label:sub(1, 1) then chosen = index end
    end
  end
end
draw(chosen)
print("chosen: " .. items[chosen])
