-- menu_port.lua: MENU.PRG ported to Lua
local items = { "Add files",
                "List files",
                "Check uploads",
                "Quit" }
local pick = 1
VID_INIT()
SETCOLOR("W/B,N/W,,,W/B")
CLS()
SAY(0, 0, PADC("File area manager", 80),
    "N/W")
while true do
  local saved = SAVE_SCRN(5, 25, 12, 52)
  ABOX(5, 25, 11, 51, nil, 31, 23, 3, 8)
  SAY(5, 32, " Main menu ", "W+/B")
  local choice = ACHOICE(7, 28, 10, 48, items,
                         nil, nil, pick)
  REST_SCRN(saved)
  if choice == 0 or choice == LEN(items) then
    if ALERT("Leave the manager?",
             { "Yes", "No" }) == 1 then
      break
    end
  else
    pick = choice
    SAY(23, 0, PADR("Chosen: " ..
        items[choice], 80))
  end
end
CLS()
