-- A help viewer: D:\HELP.TXT, a text with formatting codes, shown by NG_DISP one window at a
-- time. Up, Down, PgUp, PgDn, Home and End scroll it; Esc closes it.
--   doslayer run --drive=D:examples/lua/area help_viewer.lua
VID_INIT()
SETCOLOR("W/B")
CLS()
SETCURSOR(0)

local text = MEMOREAD("D:\\HELP.TXT")
if text == "" then
  ALERT("D:\\HELP.TXT cannot be read;map D: with --drive=D:FOLDER")
  return 0
end
local lines = {}
for line in text:gmatch("([^\r\n]*)\r?\n") do lines[#lines + 1] = line end

local top, left, bottom, right = 2, 10, 20, 69
local height = bottom - top - 1
ABOX(top, left, bottom, right, TOCP437("╔═╗║╝═╚║ "), COLOR2ATT("W+/B"), COLOR2ATT("W/B"), 3, 8)
ATSAY(top, left + 2, " HELP.TXT ", COLOR2ATT("W+/B"))

local last_first = math.max(1, #lines - height + 1)
local first = 1
local key
repeat
  -- CR ends a line for NG_DISP; a window's worth of lines is given at a time, in W/B. Lines
  -- past the end of the text come out as blanks.
  local shown = table.concat(lines, "\r", first, math.min(first + height - 1, #lines))
  NG_DISP(shown, top + 1, left + 1, bottom - 1, right - 1, COLOR2ATT("W/B"))
  ATSAY(bottom, right - 22, PADL(string.format(" lines %d-%d of %d ", first,
        math.min(first + height - 1, #lines), #lines), 20, TOCP437("═")), COLOR2ATT("W+/B"))
  key = INKEY(0)
  if key == K.UP then first = first - 1
  elseif key == K.DOWN then first = first + 1
  elseif key == K.PGUP then first = first - height
  elseif key == K.PGDN then first = first + height
  elseif key == K.HOME then first = 1
  elseif key == K.END then first = last_first
  end
  first = math.max(1, math.min(first, last_first))
until key == K.ESC
return first
