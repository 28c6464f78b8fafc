-- A locked record update: a file of fixed-size records, one record locked with DOSLOCK while it
-- is read, changed and written back, so that another program sharing the file cannot change it
-- meanwhile. Shows the record before and after.
--   doslayer run examples/lua/locked_update.lua [RECORD]
local record_size = 16
local number = tonumber(arg[1] or "2")

-- A small table of counters to update: COUNTERS.DAT, three records "name      count ".
if not FILE("COUNTERS.DAT") then
  local handle = FCREATE("COUNTERS.DAT")
  for _, name in ipairs({"uploads", "downloads", "visits"}) do
    FWRITE(handle, PADR(name, 10) .. PADL(0, 5) .. " ")
  end
  FCLOSE(handle)
end

VID_INIT()
ABOX(6, 15, 14, 64, nil, 0x1F, 0x1F, 3, 8)
local handle = FOPEN("COUNTERS.DAT", 2 + 0x40)  -- read and write, others may share the file
if handle < 0 then error("COUNTERS.DAT cannot be opened: DOS error " .. FERROR()) end
local offset = (number - 1) * record_size
local locked = DOSLOCK(handle, 0, offset, record_size)
ATSAY(7, 17, "lock of record " .. number .. ": " .. (locked == 0 and "held" or "refused, error " .. locked), 0x1F)
if locked == 0 then
  FSEEK(handle, offset)
  local record = REF(string.rep(" ", record_size))
  FREAD(handle, record, record_size)
  ATSAY(9, 17, "before: " .. record.value, 0x1F)
  local count = tonumber(record.value:sub(11, 15)) + 1
  FSEEK(handle, offset)
  FWRITE(handle, record.value:sub(1, 10) .. PADL(count, 5) .. " ")
  DOSLOCK(handle, 1, offset, record_size)
  ATSAY(10, 17, "after:  " .. record.value:sub(1, 10) .. PADL(count, 5), 0x1F)
end
FCLOSE(handle)
ATSAY(12, 17, "Press any key", 0x1F)
INKEY(0)
