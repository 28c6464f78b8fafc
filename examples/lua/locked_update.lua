-- A locked record update. D:\MEMBERS.DAT holds records of 18 bytes: a number in 4 columns, a
-- name in 12, CR LF. The script locks record 3 with DOSLOCK before it reads it, shows that a
-- second handle (as another program on the network would hold) can neither lock nor read it,
-- takes the new name with GET/READ, writes it and lets the record go again.
--   doslayer run --drive=D:examples/lua/area locked_update.lua
VID_INIT()
SETCOLOR("W/B,N/W,,,W/B")
CLS()

local name_of_file = "D:\\MEMBERS.DAT"
local record_length, record = 18, 3
local offset = (record - 1) * record_length
local row = 2

local function outcome(code)
  if code == 0 then return "granted" end
  if code == 33 then return "refused, DOS error 33 (lock violation)" end
  return "DOS error " .. code
end

local function report(text)
  SAY(row, 2, text)
  row = row + 1
end

-- FOPEN's mode: access 2 (read and write) with sharing 4 (deny none), so that other handles
-- may open the file and the locks alone keep the record.
local handle = FOPEN(name_of_file, 0x42)
if handle == -1 then
  report("FOPEN " .. name_of_file .. ": DOS error " .. FERROR())
  return false
end

local result = DOSLOCK(handle, 0, offset, record_length)
if result ~= 0 then
  report("DOSLOCK record " .. record .. ": DOS error " .. result)
  FCLOSE(handle)
  return false
end
report("DOSLOCK record " .. record .. ": locked")

local other = FOPEN(name_of_file, 0x42)
report("a second handle locks it: " .. outcome(DOSLOCK(other, 0, offset, record_length)))
FSEEK(other, offset)
local bytes = FREAD(other, REF(string.rep(" ", record_length)), record_length)
report("a second handle reads it: " .. bytes .. " bytes, DOS error " .. FERROR())

-- FREAD writes into the buffer passed by reference; REF's value is the buffer afterwards.
local buffer = REF(string.rep(" ", record_length))
FSEEK(handle, offset)
FREAD(handle, buffer, record_length)
local number, name = tonumber(buffer.value:sub(1, 4)), buffer.value:sub(5, 16)

local getlist = {}
SAY(8, 2, "Member " .. number .. ", name:")
local get = GET(getlist, 8, 20, name, "@!")
SAY(10, 2, "Enter writes the name, Esc keeps it")
READ(getlist)
SCROLL(10, 0, 10, 79)
row = 12
if UPDATED() then
  FSEEK(handle, offset + 4)
  report("FWRITE: " .. FWRITE(handle, get.value) .. " bytes written")
else
  report("not changed")
end

DOSLOCK(handle, 1, offset, record_length)
report("DOSLOCK record " .. record .. ": unlocked")
report("a second handle locks it: " .. outcome(DOSLOCK(other, 0, offset, record_length)))
DOSLOCK(other, 1, offset, record_length)
FCLOSE(other)
FCLOSE(handle)
return UPDATED()
