-- A menu of push-buttons that the keys or the mouse choose from. Each button is a hot area
-- (MT_SET); while the left button is down ME_EVENT tells which area it is over, and MT_INAREAD
-- follows the button until it is let go, painting the area pressed while the pointer stays on
-- it. Up and Down move, Enter chooses, Esc leaves.
--   doslayer run hot_menu.lua
VID_INIT()
SETCOLOR("W/B")
CLS()
SETCURSOR(0)

local items = { "Upload", "Download", "Quit" }
local top, left, width = 6, 30, 16  -- a button is "< label >" with the label padded to 12
local function button_row(item) return top + (item - 1) * 3 end

local function draw(selected)
  for item, label in ipairs(items) do
    BDRAW(button_row(item), left, PADC(label, width - 4), item == selected)
  end
end

-- This screen's own hot-area table: the one in force is kept and an empty one (no areas,
-- auto-grow on) put in its place; each area's code is the item it chooses.
local outer_areas = MT_SAVE()
MT_RESTORE("\0\0\0\0\0\0\1")

-- The mouse driver: reset (INT 33h function 0 answers FFFFh when one is installed), then the
-- pointer shown; the routines hide and show it around every write. The layer resets the
-- driver as well at its first look for a mouse, which would hide the pointer again: ME_EVENT
-- makes that look first (the table is empty, so it finds no event).
REG_AX(0)
INTERRUPT(0x33)
local mouse = REG_AX() == 0xFFFF
if mouse then
  ME_EVENT()
  REG_AX(1)
  INTERRUPT(0x33)
end

for item in ipairs(items) do
  MT_SET(item, 1, button_row(item), left, button_row(item), left + width - 1)
end

local pressed = COLOR2ATT("N/W")
local selected, choice = 1, nil
draw(selected)
SAY(20, left, "Up, Down, Enter or a click; Esc leaves")
while not choice do
  local key = INKEY(0.1)
  if key == K.UP then
    selected = selected == 1 and #items or selected - 1
    draw(selected)
  elseif key == K.DOWN then
    selected = selected % #items + 1
    draw(selected)
  elseif key == K.ENTER then
    choice = selected
  elseif key == K.ESC then
    choice = 0
  elseif key == 0 and mouse then
    local event = ME_EVENT()
    if event ~= 0 then
      local item = event // 65536
      local row = button_row(item)
      -- Away from the area it shows in the button's own colour (BDRAW's CUA_HILITE for the
      -- highlighted button, CUA_TITLE for the others).
      local normal = item == selected and CUA_HILITE() or CUA_TITLE()
      if MT_INAREAD(1, row, left, row, left + width - 1, normal, pressed) then choice = item end
      draw(selected)
    end
  end
end

MT_RESTORE(outer_areas)
if mouse then
  REG_AX(2)
  INTERRUPT(0x33)
end
SAY(22, left, "Chosen: " .. (items[choice] or "nothing"))
return choice
