-- A file list: the files of a folder (the current directory of drive C:, or the folder given
-- as arg[1], in DOS terms) with their sizes and dates, in a box; PgDn and PgUp page, Esc ends.
--   doslayer run --drive=D:demo/files examples/lua/file_list.lua 'D:\'
local folder = arg[1] or ""
local files = DIRECTORY(folder .. "*.*")
table.sort(files, function(a, b) return a[1] < b[1] end)

VID_INIT()
local top, left, bottom, right = 2, 10, 21, 69
local height = bottom - top - 1
ABOX(top, left, bottom, right, nil, 0x1E, 0x17, 3, 8)
ATSAY(top, left + 2, " " .. (folder == "" and CUR_DRIVE() or folder) .. " ", 0x1E)

local first = 1
local function show()
  for line = 1, height do
    local file = files[first + line - 1]
    local text = file and string.format(" %-12s %9d  %s", file[1], file[2], DTOC(file[3])) or ""
    ATSAY(top + line, left + 1, PADR(text, right - left - 1), 0x17)
  end
  ATSAY(bottom, left + 2, string.format(" %d files ", #files), 0x1E)
end

while true do
  show()
  local key = INKEY(0)
  if key == 27 then break end
  if key == 3 and first + height <= #files then first = first + height end  -- PgDn
  if key == 18 and first > 1 then first = math.max(1, first - height) end   -- PgUp
end
