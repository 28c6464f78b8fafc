-- A first script: a box with a greeting, and the screen read back.
--   doslayer run --frontend=headless hello.lua
-- (without --frontend, in a terminal, the box shows until a key or five seconds have passed).
VID_INIT()
ABOX(3, 10, 9, 69, nil, COLOR2ATT("GR+/B"), COLOR2ATT("W+/B"), 3, 8)
ATSAY(6, 26, "Hello from doslayer " .. pc.adapter(), COLOR2ATT("W+/B"))
for row = 3, 9 do
  print(pc.text(row))
end
INKEY(5)  -- a key, or five seconds
