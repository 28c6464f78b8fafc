-- The program the terminal signal test runs: it shows a line and then waits for keys (Esc
-- ends it), or with the argument "spin" computes for ever without calling into the host.
VID_INIT()
-- Written while the screen is shown: held by the front-end and written after it is given back.
print("HELD OUTPUT LINE")
io.stderr:write("HELD ERROR LINE\n")
ATSAY(2, 3, "SIGNAL TEST READY", 0x1F)
if arg[1] == "spin" then
  ATSAY(3, 3, "SPINNING", 0x1F)
  INKEY(0.01)  -- lets the front-end show the screen before the loop
  while true do end
end
while true do
  local key = INKEY(0)
  if key == K.ESC then break end
  ATSAY(4, 3, "KEY " .. key .. "   ", 0x1F)
end
