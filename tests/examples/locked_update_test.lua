-- examples/lua/locked_update.lua on a fresh copy of examples/lua/area: what the screen reports
-- about the lock while the name is edited and afterwards, and the file's bytes after Esc and
-- after an update.
--   doslayer run --frontend=headless --drive=D:COPY locked_update_test.lua COPY
local root = arg[0]:match("^(.*)/tests/examples/[^/]*$") or "."
package.path = root .. "/tests/lua/?.lua;" .. package.path
local t = require("testing")
local copy = assert(arg[1], "the copy's host folder is the first argument")

local original = "1   ALICE       \r\n2   BERT        \r\n3   CAROL       \r\n4   DAVID       \r\n"
local legend = { [0x17] = ".", [0x70] = "e" }
local ctrl_y, enter, escape = K.CTRL_Y, K.ENTER, K.ESC

local function update() return dofile(root .. "/examples/lua/locked_update.lua") end

-- Every case starts on the members' file as the copy has it.
t.setup(function()
  local file = assert(io.open(copy .. "/MEMBERS.DAT", "wb"))
  file:write(original)
  file:close()
end)

-- What the screen says while READ waits: the record locked, the second handle refused twice,
-- the name in the enhanced colour (the get being edited).
local function look(seen)
  return function()
    seen.text, seen.attributes = t.planes(2, 2, 8, 32, legend)
  end
end
local while_editing = t.lines(
  "DOSLOCK record 3: locked       ",
  "a second handle locks it: refus",
  "a second handle reads it: 0 byt",
  "                               ",
  "                               ",
  "                               ",
  "Member 3, name:   CAROL        ")

t.case("Esc: the record stays as it was and the lock is let go", function()
  local seen = {}
  local updated = t.drive({ look(seen), function() pc.type({ "X", escape }) end }, update)
  t.eq(updated, false, "the script's result")
  t.eq(seen.text, while_editing, "the screen while the name is edited")
  t.eq(seen.attributes:sub(-31), "..................eeeeeeeeeeee.", "the get's colour")
  t.eq(pc.text(12):sub(3, 13), "not changed", "the report")
  t.eq(pc.text(14):sub(3, 35), "a second handle locks it: granted", "after the unlock")
  t.eq(t.read_file(copy .. "/MEMBERS.DAT"), original, "the file")
end)

t.case("a new name: written into its record, the others untouched, the lock let go", function()
  local updated = t.drive({ function() pc.type({ "z", "o", "e", ctrl_y, enter }) end }, update)
  t.eq(updated, true, "the script's result")
  t.eq(pc.text(3):sub(3, 66), "a second handle locks it: refused, DOS error 33 (lock violation)",
       "the refusal")
  t.eq(pc.text(4):sub(3, 49), "a second handle reads it: 0 bytes, DOS error 33", "the read")
  t.eq(pc.text(12):sub(3, 26), "FWRITE: 12 bytes written", "the report")
  t.eq(t.read_file(copy .. "/MEMBERS.DAT"), (original:gsub("CAROL", "ZOE  ")), "the file")
  -- Nothing is left locked: this script's own handle takes the whole file.
  local handle = FOPEN("D:\\MEMBERS.DAT", 0x42)
  t.eq(DOSLOCK(handle, 0, 0, 72), 0, "a lock on the whole file afterwards")
  FCLOSE(handle)
end)

t.finish()
