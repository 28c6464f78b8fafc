-- Search across the areas: a name with DOS wildcards (* and ?) and a text looked for in the
-- descriptions (case not regarded; blank: any). The results list area, name and the first
-- description line; Enter (or a second click) opens the file in its area, and Esc there comes
-- back to the results.
local files_screen = require("files_screen")
local help = require("help")
local ui = require("ui")

local screen = {}

local keys = {
  { "F1", "Help", K.F1 }, { "Enter", "Open", K.ENTER }, { "Esc", "Back", K.ESC },
}

-- The Lua pattern of a DOS wildcard name: * any run of characters, ? any one; the rest as it
-- is, upper case.
function screen.pattern(wildcard)
  local pattern = wildcard:upper():gsub("[%^%$%(%)%%%.%[%]%+%-]", "%%%0")
  pattern = pattern:gsub("%*", ".*"):gsub("%?", ".")
  return "^" .. pattern .. "$"
end

-- The entries of every area whose name matches `name` and whose description holds `text`.
-- An area whose list cannot be read is named in `skipped`.
function screen.find(app, name, text)
  local pattern = screen.pattern(name ~= "" and name or "*")
  local needle = text:upper()
  local results, skipped = {}, {}
  for _, area in ipairs(app:areas()) do
    local ok, entries = pcall(app.entries, app, area)
    if ok then
      for _, entry in ipairs(entries) do
        local lines = entry.record and entry.record.description or {}
        local holds = needle == ""
        for _, line in ipairs(lines) do
          if not holds and line:upper():find(needle, 1, true) then holds = true end
        end
        if entry.name:match(pattern) and holds then
          results[#results + 1] = { area = area, entry = entry, line = lines[1] or "" }
        end
      end
    else
      skipped[#skipped + 1] = area.number
    end
  end
  return results, skipped
end

-- The form: the name and the text; nil when cancelled.
local function ask()
  return ui.popup(function()
    local top = ui.middle(8)
    ui.dialog(top, 12, top + 6, 67, "Search all areas")
    ui.say(top + 1, 14, "Name:", ui.colour.dialog)
    ui.say(top + 2, 14, "      wildcards * and ?, e.g. *.ZIP", ui.colour.dialog)
    ui.say(top + 3, 14, "Text:", ui.colour.dialog)
    ui.say(top + 4, 14, "      in the descriptions; blank: any", ui.colour.dialog)
    local getlist = {}
    local name = GET(getlist, top + 1, 20, PADR("*", 12), "@!")
    local text = GET(getlist, top + 3, 20, PADR("", 40))
    ui.status(" ~F1~ Help  ~Enter~ next field, searches from the last  ~Esc~ cancels")
    SETCURSOR(1)
    help.during("search", function() READ(getlist) end)
    SETCURSOR(0)
    if LASTKEY() == K.ESC then return nil end
    return { name = name.value:gsub("%s+$", ""), text = text.value:gsub("%s+$", "") }
  end)
end

-- Asks, searches and shows the results until Esc.
function screen.run(app)
  local wanted = ask()
  if not wanted then return end
  local results, skipped = screen.find(app, wanted.name, wanted.text)
  if #results == 0 then
    ui.alert_failure(ui.dos("No file matches " .. (wanted.name ~= "" and wanted.name or "*") ..
                            (wanted.text ~= "" and (" with " .. wanted.text) or "") .. "."))
    return
  end
  local list = ui.list({ top = 3, left = 1, bottom = ui.last_row() - 2, right = 77,
                         count = #results,
    text = function(i)
      local result = results[i]
      -- Names and descriptions are the files' own code page 437 bytes.
      return string.format(" %5d %-12s %-12s %s", result.area.number,
                           result.area.name:sub(1, 12), result.entry.name, result.line)
    end,
    attribute = function() return ui.colour.list end })
  local function draw()
    DISPBEGIN()
    ui.areas_clear()
    ui.page("Search", keys)
    ABOX(1, 0, ui.last_row() - 1, 79, ui.frame.single, ui.colour.list_frame, ui.colour.list, 0)
    local title = string.format(" %d found: name %s%s ", #results,
                                wanted.name ~= "" and wanted.name or "*",
                                wanted.text ~= "" and (", text " .. wanted.text) or "")
    if #skipped > 0 then
      local numbers = {}
      for _, number in ipairs(skipped) do numbers[#numbers + 1] = tostring(number) end
      title = title .. " (not read: area " .. table.concat(numbers, ", ") .. ") "
    end
    ATSAY(1, 2, title, ui.colour.list_frame)
    ATSAY(2, 1, string.format(" %5s %-12s %-12s %s", "Area", "", "Name", "Description"),
          ui.colour.list_head)
    list:draw()
    list:set_areas(100)
    DISPEND()
  end
  draw()
  while true do
    local key, code, row = ui.read()
    local chosen
    if key == K.ESC then return end
    if key == K.F1 then
      help.show("search")
    else
      chosen = list:choice(key, code, row)
    end
    if chosen then
      local result = results[chosen]
      files_screen.run(app, result.area, result.entry.name)
      draw()
    end
  end
end

return screen
