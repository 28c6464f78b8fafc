-- The file area: drive D: (the sample folder demo/files), a board's file area as the
-- application keeps it. Every folder lists its files in FILES.BBS ("NAME.EXT  description");
-- the demo reads that list with FOPEN and FREADSTR, asks ISDIR and FOPEN what each name is on
-- the drive, and walks the folders with CHDIR. While the file area runs, D: is the current drive
-- (INT 21h AH=0Eh through the register slots; C: again when it ends), so names are relative to
-- D:'s current directory and ISDIR's probes come back to it.
--
-- The list is the run time's ACHOICE with a user function that hands the demo's own keys back;
-- a file opens in MEMOEDIT's view mode, and a missing drive is told with ALERT.
--
-- Keys: Up/Down select, Enter opens a file or goes into a folder, Backspace goes up, T stamps
-- the file (F_SETDATE, F_SETTIME), L locks one of its records (DOSLOCK) and tries the same
-- record through a second handle, M makes the folder TEMP (MKDIR), R removes the selected
-- folder (RMDIR). Failures are told with DOS_ERROR's code, or FERROR's for the host's file
-- functions.
local ui = require("ui")

local files = {}

-- The run time's DOSERRTEXT gives the words of the code.
local function explain(code)
  return string.format("error %d, %s", code, DOSERRTEXT(code))
end

local list_top, list_bottom, log_top, log_bottom = 2, 13, 15, 22
local first_entry_row = list_top + 2
local visible_entries = list_bottom - first_entry_row
local stamps = { { "12/24/93", "18:30:00" }, { "07/04/95", "09:15:30" } }
local record_bytes, locked_record = 64, 3

-- State of the screen: D:'s current directory as the demo walked it, the entries shown, the
-- selected one, the activity log and which stamp comes next.
local path, entries, selected, log, next_stamp

local function add_log(text, failed)
  log[#log + 1] = { text = text, failed = failed }
  while #log > log_bottom - log_top - 1 do table.remove(log, 1) end
  for index = 1, log_bottom - log_top - 1 do
    local line = log[index]
    local attribute = ui.colour.dialog
    if line then
      attribute = line.failed and ui.colour.status_hot or ui.colour.dialog_title
    end
    ATSAY(log_top + index, 3, PADR(line and line.text or "", 74), attribute)
  end
  if failed then ui.buzz() end
end

-- The date and time of an open file, asked of DOS (INT 21h AX=5700h) through the register
-- slots: DX holds the date as (year - 1980) << 9 | month << 5 | day, CX the time as
-- hour << 11 | minute << 5 | seconds / 2.
local function file_stamp(handle)
  REG_AX(0x5700)
  REG_BX(handle)
  INTERRUPT(0x21)
  if REG_CARRY() then return "", "" end
  local date, time = REG_DX(), REG_CX()
  return string.format("%02d/%02d/%02d", date >> 5 & 15, date & 31, (1980 + (date >> 9)) % 100),
         string.format("%02d:%02d", time >> 11, time >> 5 & 63)
end

-- What a name of the list is on the drive: a folder, a file with its size and stamp, or
-- offline (listed, but not there).
local function describe(entry)
  local name = entry.name
  if ISDIR(name) then
    entry.kind, entry.size, entry.date, entry.time = "folder", "<DIR>", "", ""
    return
  end
  local handle = FOPEN(name)
  if handle < 0 then
    entry.kind, entry.size, entry.date, entry.time = "offline", "offline", "", ""
    return
  end
  entry.kind = "file"
  entry.size = tostring(FSEEK(handle, 0, 2))
  entry.date, entry.time = file_stamp(handle)
  FCLOSE(handle)
end

-- Reads FILES.BBS of D:'s current directory into the entries, with ".." first below the root
-- and TEMP last when the demo has made it.
local function read_entries()
  entries = {}
  if path ~= "\\" then entries[1] = { name = "..", note = "up one folder" } end
  local handle = FOPEN("FILES.BBS")
  if handle >= 0 then
    local text = FREADSTR(handle, 4096)
    FCLOSE(handle)
    for line in text:gmatch("[^\r\n]+") do
      local name, note = line:match("^(%S+)%s*(.*)$")
      if name then entries[#entries + 1] = { name = name, note = note } end
    end
  else
    add_log("FOPEN FILES.BBS: " .. explain(FERROR()), true)
  end
  local listed = false
  for _, entry in ipairs(entries) do listed = listed or entry.name == "TEMP" end
  if not listed and ISDIR("TEMP") then
    entries[#entries + 1] = { name = "TEMP", note = "made by the demo: R removes it" }
  end
  for _, entry in ipairs(entries) do describe(entry) end
  selected = math.min(selected or 1, #entries)
end

-- An entry as a row of the list.
local function entry_text(entry)
  return PADR(string.format(" %-12s %8s  %-8s  %-5s  %s", entry.name, entry.size, entry.date,
                            entry.time, entry.note), 76)
end

-- The title over the list: the folder D: is in.
local function draw_entries()
  ui.say(list_top, 3, PADR(ui.dos("╡ D:" .. path .. " ╞"), 30, ui.dos("═")),
         ui.colour.dialog_frame)
end

-- The colours of the list: ACHOICE draws rows in the standard colour and the highlight in the
-- enhanced one (black on grey, and bright white on green, as the panels).
local list_colours = "N/W,W+/G,N,N,N+/W"
local window_row = 0

-- Lets the user move through the list with ACHOICE. Returns the key that left it (a key the
-- demo acts on), or Enter when the highlighted row was clicked.
local function choose()
  local items = {}
  for index, entry in ipairs(entries) do items[index] = entry_text(entry) end
  local key
  -- The user function: while ACHOICE waits, the clock and the lights are refreshed; the keys
  -- that are not movements leave ACHOICE for the demo to act on.
  local function steer(mode, item, row)
    selected, window_row = item, row
    if mode == 0 then
      ui.tick()
    elseif mode == 3 then
      key = LASTKEY()
      return 0
    end
    return 2
  end
  local colours = SETCOLOR(list_colours)
  local chosen = ACHOICE(first_entry_row, 2, first_entry_row + visible_entries - 1, 77, items,
                         true, steer, selected, window_row)
  SETCOLOR(colours)
  if chosen > 0 then
    selected = chosen
    key = K.ENTER
  end
  return key
end

local function refresh()
  read_entries()
  draw_entries()
end

local function change_directory(name)
  if CHDIR(name) then
    if name == ".." then
      path = path:match("^(.*)\\[^\\]+$")
      if path == "" then path = "\\" end
    else
      path = (path == "\\" and "\\" or path .. "\\") .. name
    end
    selected, window_row = 1, 0
    add_log("CHDIR " .. name .. ": now in D:" .. path)
    ui.chirp()
    refresh()
  else
    add_log("CHDIR " .. name .. ": " .. explain(DOS_ERROR()), true)
  end
end

-- Shows the start of a file in a window over the list with MEMOEDIT in view mode: the arrows
-- and PgUp/PgDn move through it, Esc closes it.
local function view(entry)
  local handle = FOPEN(entry.name)
  if handle < 0 then
    add_log("FOPEN " .. entry.name .. ": " .. explain(FERROR()), true)
    return
  end
  local text = FREADSTR(handle, 2000)
  FCLOSE(handle)
  ui.popup(function()
    ABOX(3, 6, 21, 73, ui.frame.double, ui.colour.window_frame, ui.colour.window_frame, 3,
         ui.colour.shadow)
    ui.edge_title(3, 6, 73, "D:" .. entry.name, ui.colour.window)
    ui.edge_title(21, 6, 73, "↑↓ PgUp PgDn move, Esc closes", ui.colour.window_frame)
    local colours = SETCOLOR("W/B")
    MEMOEDIT(text, 4, 8, 20, 71, false)
    SETCOLOR(colours)
    SETCURSOR(0)
  end)
end

local function stamp(entry)
  local date, time = stamps[next_stamp][1], stamps[next_stamp][2]
  local name = entry.name
  if F_SETDATE(name, date) and F_SETTIME(name, time) then
    add_log(string.format("F_SETDATE and F_SETTIME %s: %s %s", entry.name, date, time))
    next_stamp = next_stamp % #stamps + 1
    ui.chirp()
    refresh()
  else
    add_log("F_SETDATE " .. entry.name .. ": " .. explain(DOS_ERROR()), true)
  end
end

-- Locks record 3 through one handle, shows that a second handle is refused the same record,
-- unlocks it and shows that the second handle now gets it.
local function lock(entry)
  local name = entry.name
  local first = FOPEN(name, 0x42)  -- read and write, deny none
  if first < 0 then
    add_log("FOPEN " .. entry.name .. ": " .. explain(FERROR()), true)
    return
  end
  local offset = (locked_record - 1) * record_bytes
  FSEEK(first, offset, 0)
  local record = FREADSTR(first, record_bytes - 1):gsub("%s+$", ""):gsub("%s+", " ")
  local second = FOPEN(name, 0x40)  -- read, deny none: another caller
  local code = DOSLOCK(first, 0, offset, record_bytes)
  if code ~= 0 then
    add_log("DOSLOCK record " .. locked_record .. ": " .. explain(code), true)
  else
    add_log(string.format("DOSLOCK record %d locked: %s", locked_record, record))
    local refused = DOSLOCK(second, 0, offset, record_bytes)
    add_log("  the same record through a second handle: " .. explain(refused), refused ~= 0)
    DOSLOCK(first, 1, offset, record_bytes)
    local granted = DOSLOCK(second, 0, offset, record_bytes)
    if granted == 0 then
      add_log("  unlocked; the second handle now locks it (0)")
      DOSLOCK(second, 1, offset, record_bytes)
      ui.chirp()
    else
      add_log("  unlocked, yet the second handle gets " .. explain(granted), true)
    end
  end
  FCLOSE(second)
  FCLOSE(first)
end

local function make_temp()
  if MKDIR("TEMP") then
    add_log("MKDIR TEMP: made")
    ui.chirp()
    refresh()
  else
    add_log("MKDIR TEMP: " .. explain(DOS_ERROR()), true)
  end
end

local function remove(entry)
  if RMDIR(entry.name) then
    add_log("RMDIR " .. entry.name .. ": removed")
    ui.chirp()
    refresh()
  else
    add_log("RMDIR " .. entry.name .. ": " .. explain(DOS_ERROR()), true)
  end
end

-- Makes drive `number` (1 A:, 3 C:, 4 D:) the current drive with INT 21h AH=0Eh; true when
-- CUR_DRIVE then names it (DOS leaves the current drive as it is for a drive it does not have).
local function select_drive(number)
  REG_AH(0x0E)
  REG_DL(number - 1)
  INTERRUPT(0x21)
  return CUR_DRIVE() == string.char(64 + number) .. ":"
end

-- The message when D: cannot be reached: the demo was started without the drive.
local function no_drive(code)
  ui.buzz()
  ALERT("Drive D: cannot be reached: " .. explain(code)
        .. ";Start the demo with the sample folder as D:;"
        .. "doslayer run --drive=D:demo/files demo/main.lua", { "Back" })
end

function files.run()
  ui.page("File area", "~↑↓~ ~Enter~ open  ~T~ stamp  ~L~ lock  ~M~ mkdir  ~R~ rmdir  ~Esc~ back")
  if not select_drive(4) then
    CHDIR("D:\\")  -- refused as well; DOS_ERROR tells why (15: the drive is not mapped)
    no_drive(DOS_ERROR())
    return
  end
  CHDIR("\\")
  path, selected, log, next_stamp = "\\", 1, {}, 1
  ABOX(list_top, 1, list_bottom, 78, ui.frame.double, ui.colour.dialog_frame, ui.colour.dialog,
       3, ui.colour.shadow)
  ui.say(list_top + 1, 2, string.format(" %-12s %8s  %-8s  %-5s  %s", "Name", "Size", "Date",
                                        "Time", "Description"), ui.colour.dialog_title)
  ABOX(log_top, 1, log_bottom, 78, ui.frame.single, ui.colour.dialog_frame, ui.colour.dialog,
       3, ui.colour.shadow)
  ui.say(log_top, 3, "╡ Activity ╞", ui.colour.dialog_frame)
  add_log("CUR_DRIVE " .. CUR_DRIVE() .. " and CHDIR \\: the sample folder is drive D:")
  refresh()
  while true do
    local key = choose()
    local letter = ui.letter(key)
    local entry = entries[selected]
    if key == K.ESC then break end
    if key == K.BS then
      if path ~= "\\" then change_directory("..") end
    elseif key == K.ENTER and entry then
      if entry.kind == "folder" then change_directory(entry.name) else view(entry) end
    elseif letter == "T" and entry then
      stamp(entry)
    elseif letter == "L" and entry then
      lock(entry)
    elseif letter == "M" then
      make_temp()
    elseif letter == "R" and entry then
      remove(entry)
    end
  end
  -- Leave the drive as it was found: TEMP removed, D: back at its root.
  if ISDIR("\\TEMP") then RMDIR("\\TEMP") end
  CHDIR("\\")
  select_drive(3)
end

return files
