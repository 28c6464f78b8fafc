-- The text viewer: a text file, an archive member or the error log as code page 437 lines in
-- a window, scrolled with the keys and the scroll bar; F finds a text (without regard to
-- case) from the line after the top one, N finds the next, G goes to a line number.
local help = require("help")
local ui = require("ui")

local viewer = {}

local top, bottom, left, right = 1, 23, 0, 79
local text_top, text_bottom = 2, 22
local height = text_bottom - text_top + 1
local width = right - left - 2   -- the columns between the frame and the scroll bar

local keys = {
  { "F1", "Help", ui.key.f1 }, { "F", "Find", 70 }, { "N", "Next", 78 }, { "G", "Go to", 71 },
  { "←→", "Scroll", ui.key.right }, { "Esc", "Back", ui.key.escape },
}

-- The lines of `bytes`: CR LF, LF or CR end a line; tabs become blanks to the next multiple of
-- eight; a final ^Z is dropped.
function viewer.lines(bytes)
  bytes = bytes:gsub("\26$", "")
  local lines = {}
  for line in (bytes .. "\n"):gmatch("(.-)\r?\n") do
    for part in (line .. "\r"):gmatch("(.-)\r") do
      -- Each tab in turn, as the ones before it move the ones after.
      local at = part:find("\t", 1, true)
      while at do
        part = part:sub(1, at - 1) .. string.rep(" ", 8 - (at - 1) % 8) .. part:sub(at + 1)
        at = part:find("\t", at, true)
      end
      lines[#lines + 1] = part
    end
  end
  if #lines > 1 and lines[#lines] == "" then lines[#lines] = nil end
  return lines
end

-- Asks for a value in a one-line form; nil on Esc. `picture` as GET takes it.
local function ask(title, prompt, value, picture)
  return ui.popup(function()
    ui.dialog(10, 15, 13, 64, title)
    ui.say(11, 17, prompt, ui.colour.dialog)
    local getlist = {}
    local get = GET(getlist, 11, 17 + utf8.len(prompt) + 1, value, picture)
    SETCURSOR(1)
    help.during("viewer", function() READ(getlist) end)
    SETCURSOR(0)
    if LASTKEY() == ui.key.escape then return nil end
    return get.value
  end)
end

-- Shows `lines` (CP437 bytes) under `title` (UTF-8) until Esc.
function viewer.show(title, lines)
  local first, shift, found, wanted = 1, 0, nil, nil
  local note = ""
  local function last_first() return math.max(1, #lines - height + 1) end

  local function draw()
    DISPBEGIN()
    for offset = 0, height - 1 do
      local index = first + offset
      local line = lines[index] or ""
      ATSAY(text_top + offset, left + 1, ui.fit(line:sub(shift + 1), width),
            index == found and ui.colour.highlight or ui.colour.list)
    end
    ATSAY(text_top, right - 1, ui.dos("▲"), ui.colour.thumb)
    ATSAY(text_bottom, right - 1, ui.dos("▼"), ui.colour.thumb)
    local track = height - 2
    local thumb = 0
    if last_first() > 1 then thumb = ((first - 1) * (track - 1)) // (last_first() - 1) end
    for offset = 0, track - 1 do
      ATSAY(text_top + 1 + offset, right - 1, ui.dos(offset == thumb and "█" or "░"),
            offset == thumb and ui.colour.thumb or ui.colour.bar)
    end
    ATSAY(bottom, left + 1, ui.dos(string.rep("─", right - left - 1)), ui.colour.list_frame)
    ui.say(bottom, left + 2, string.format(" lines %d-%d of %d  column %d %s", first,
                                           math.min(#lines, first + height - 1), #lines,
                                           shift + 1, note), ui.colour.list_frame)
    DISPEND()
  end

  -- Finds `wanted` from the line after `from`, round the end; sets `found` and the window.
  local function find(from)
    if not wanted or wanted == "" then return end
    local needle = wanted:upper()
    for step = 1, #lines do
      local index = (from + step - 1) % #lines + 1
      if lines[index]:upper():find(needle, 1, true) then
        found = index
        first = math.max(1, math.min(last_first(), index))
        note = string.format(" found on line %d ", index)
        return
      end
    end
    found = nil
    note = " not found "
    ui.buzz()
  end

  return ui.popup(function()
    ui.page("View", keys)
    ABOX(top, left, bottom, right, ui.frame.single, ui.colour.list_frame, ui.colour.list, 0)
    ui.say(top, left + 2, " " .. title .. " ", ui.colour.list_frame)
    ui.area(1, text_top, right - 1, text_top, right - 1)
    ui.area(2, text_bottom, right - 1, text_bottom, right - 1)
    ui.area(3, text_top + 1, right - 1, text_bottom - 1, right - 1)
    draw()
    local k = ui.key
    while true do
      local key, code, row = ui.read()
      local letter = key and key >= 32 and key < 127 and string.char(key):upper()
      note = ""
      if key == k.escape then return end
      if key == k.f1 then help.show("viewer")
      elseif code == ui.wheel_code then first = first + row * ui.wheel_rows
      elseif key == k.up or code == 1 then first = first - 1
      elseif key == k.down or code == 2 then first = first + 1
      elseif key == k.page_up or (code == 3 and row < text_top + height // 2) then
        first = first - height
      elseif key == k.page_down or code == 3 then first = first + height
      elseif key == k.home then first, shift = 1, 0
      elseif key == k.finish then first = last_first()
      elseif key == k.left then shift = math.max(0, shift - 8)
      elseif key == k.right then shift = shift + 8
      elseif letter == "F" then
        local text = ask("Find", "Text:", PADR(wanted or "", 30))
        if text then
          wanted = text:gsub("%s+$", "")
          find(first - 1)
        end
      elseif letter == "N" then find(found or first)
      elseif letter == "G" then
        local number = ask("Go to", "Line:", first, "99999")
        if number then first = number end
      end
      first = math.max(1, math.min(last_first(), first))
      draw()
    end
  end)
end

return viewer
