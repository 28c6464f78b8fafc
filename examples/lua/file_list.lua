-- A file list: DIRECTORY reads a folder of drive D:, ACHOICE shows it in a box as a pick list.
-- Enter on a folder goes into it (on ".." back up), Enter on a file writes its size and stamp
-- in the bottom row; Esc ends.
--   doslayer run --drive=D:examples/lua/area file_list.lua
VID_INIT()
SETCOLOR("W/B,N/W,,,W/B")  -- standard, enhanced (the highlighted row), unselected
CLS()
SETCURSOR(0)

local top, left, bottom, right = 3, 20, 15, 59
ABOX(top, left, bottom, right, nil, COLOR2ATT("W+/B"), COLOR2ATT("W/B"), 3, 8)

-- One row per entry, sorted: folders first, then files, each by name ("." is left out).
local function read_folder(folder)
  local entries = {}
  for _, entry in ipairs(DIRECTORY(folder .. "*.*", "D")) do
    if entry[1] ~= "." then entries[#entries + 1] = entry end
  end
  table.sort(entries, function(a, b)
    local a_folder, b_folder = a[5]:find("D") ~= nil, b[5]:find("D") ~= nil
    if a_folder ~= b_folder then return a_folder end
    return a[1] < b[1]
  end)
  return entries
end

local function row_text(entry)
  local size = entry[5]:find("D") and "   <DIR>" or TRANSFORM(entry[2], "9999,999")
  return " " .. PADR(entry[1], 12) .. " " .. size .. "  " .. DTOC(entry[3]) .. " " ..
         entry[4]:sub(1, 5)
end

local folder, initial = "D:\\", 1
while true do
  local entries = read_folder(folder)
  local rows = {}
  for index, entry in ipairs(entries) do rows[index] = row_text(entry) end
  ATSAY(top, left + 2, PADR(" " .. folder .. " ", right - left - 3, TOCP437("─")),
        COLOR2ATT("W+/B"))
  SCROLL(top + 1, left + 1, bottom - 1, right - 1)  -- a shorter list leaves no old rows
  local choice = ACHOICE(top + 1, left + 1, bottom - 1, right - 1, rows, true, nil, initial)
  if choice == 0 then break end
  local entry = entries[choice]
  if entry[5]:find("D") then
    if entry[1] == ".." then
      folder = folder:gsub("[^\\]+\\$", "")
    else
      folder = folder .. entry[1] .. "\\"
    end
    initial = 1
    SAY(24, 0, PADR("", 80))
  else
    initial = choice
    SAY(24, 0, PADR(folder .. entry[1] .. ": " .. entry[2] .. " bytes, " .. DTOC(entry[3]) ..
                    " " .. entry[4], 80))
  end
end
SETCURSOR(1)
