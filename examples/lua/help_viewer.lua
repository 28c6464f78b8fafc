-- A help viewer: formatted text (^B bright, ^U underlined, ^R reverse) shown in a window by
-- NG_DISP, scrolled with the arrows and PgUp/PgDn; Esc ends.
--   doslayer run examples/lua/help_viewer.lua
local text = {
  "^BThe help viewer^B",
  "",
  "NG_DISP writes formatted text into a window: ^Bbright^B, ^Uunderlined^U and",
  "^Rreverse^R parts, and blanks where the text leaves cells empty.",
  "",
}
for line = 1, 40 do text[#text + 1] = string.format("Line %2d of the help text.", line) end

VID_INIT()
local top, left, bottom, right = 3, 8, 20, 71
ABOX(top - 1, left - 1, bottom + 1, right + 1, nil, 0x1B, 0x1B, 3, 8)
local height = bottom - top + 1
local first = 1
while true do
  NG_DISP(table.concat(text, "\r", first, math.min(first + height - 1, #text)), top, left, bottom,
          right, 0x1B)
  ATSAY(bottom + 1, left + 1, string.format(" lines %d-%d of %d ", first,
        math.min(first + height - 1, #text), #text), 0x1E)
  local key = INKEY(0)
  local last = #text - height + 1
  if key == 27 then break end
  if key == 24 then first = math.min(last, first + 1) end       -- Down
  if key == 5 then first = math.max(1, first - 1) end           -- Up
  if key == 3 then first = math.min(last, first + height) end   -- PgDn
  if key == 18 then first = math.max(1, first - height) end     -- PgUp
end
