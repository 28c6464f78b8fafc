-- Prints through DOS's PRN device: the command line's --printer takes the bytes.
local handle = FOPEN("PRN", 1)
assert(handle >= 5, "PRN opens")
assert(FWRITE(handle, "Hello printer\r\n\129 page one\f") == 26, "all bytes printed")
FCLOSE(handle)
-- LPT2 has no printer: the write fails, and FERROR tells the write fault.
local second = FOPEN("LPT2", 1)
assert(FWRITE(second, "x") == 0 and FERROR() == 29, "LPT2 refuses: " .. FERROR())
FCLOSE(second)
