-- The configuration's areas: added, edited, taken out and reordered on a working copy, and
-- written to the configuration only when the user confirms (W, or Esc and Write). Writing
-- goes through the manager (the configuration's lock, comment lines kept, unchanged area
-- lines kept byte for byte).
local config = require("config")
local dosfile = require("dosfile")
local help = require("help")
local ui = require("ui")

local screen = {}

local keys = {
  { "F1", "Help", ui.key.f1 }, { "A", "Add", 65 }, { "E", "Edit", 69 },
  { "Del", "Remove", ui.key.delete }, { "-", "Up", 45 }, { "+", "Down", 43 },
  { "W", "Write", 87 }, { "O", "Colours", 79 }, { "Esc", "Back", ui.key.escape },
}

-- The colours are kept beside the configuration in COLOURS.CFG: a comment line and
-- `scheme=NAME`.
function screen.colours_path(app) return config.beside(app.paths.config, "COLOURS.CFG") end

-- The scheme named in COLOURS.CFG, or nil when the file is missing or names none known.
function screen.load_colours(app)
  local bytes = dosfile.read(screen.colours_path(app))
  local name = bytes and bytes:match("scheme=(%w+)")
  if name and ui.use_scheme(name) then return name end
  return nil
end

local function copy(area)
  return { number = area.number, name = area.name, folder = area.folder, format = area.format,
           upload = area.upload, level = area.level, description = area.description }
end

-- The form of one area; nil when cancelled. `taken(number)` tells a number another area has.
local function form(title, area, taken)
  return ui.popup(function()
    ui.dialog(5, 6, 18, 73, title)
    local labels = { "Number", "Name", "Folder", "Format", "Upload folder", "Level",
                     "Description" }
    for index, label in ipairs(labels) do
      ui.say(5 + index, 8, label .. ":", ui.colour.dialog)
    end
    ui.say(14, 8, "Format: PLAIN or SIZED. Level: 0 to 255.", ui.colour.dialog)
    ui.say(15, 8, "Enter on the last field, or PgDn, takes the form; Esc cancels.",
           ui.colour.dialog)
    local message_row = 16
    local function refuse(text)
      ui.buzz()
      ATSAY(message_row, 8, ui.fit(ui.dos(text), 64), ui.colour.dialog)
      return false
    end
    local getlist = {}
    local number = GET(getlist, 6, 23, area.number or 0, "99999", function(get)
      if get.value < 1 or get.value > 65535 then return refuse("The number must be 1 to 65535.") end
      if taken(get.value) then return refuse("Area " .. get.value .. " exists already.") end
      return true
    end)
    local name = GET(getlist, 7, 23, PADR(area.name or "", 30), nil, function(get)
      if get.value:match("^%s*$") then return refuse("The area needs a name.") end
      if get.value:find("|", 1, true) then return refuse("A field cannot hold |.") end
      return true
    end)
    local folder = GET(getlist, 8, 23, PADR(area.folder or "", 40), "@!", function(get)
      if get.value:match("^%s*$") then return refuse("The area needs a folder.") end
      if not ISDIR((get.value:gsub("%s+$", ""))) then
        return refuse("There is no folder " .. get.value:gsub("%s+$", "") .. ".")
      end
      return true
    end)
    local format = GET(getlist, 9, 23, PADR((area.format or "plain"):upper(), 5), "@!",
                       function(get)
      local value = get.value:gsub("%s+$", "")
      if value ~= "PLAIN" and value ~= "SIZED" then
        return refuse("The format is PLAIN or SIZED.")
      end
      return true
    end)
    local upload = GET(getlist, 10, 23, PADR(area.upload or "", 40), "@!", function(get)
      local value = get.value:gsub("%s+$", "")
      if value ~= "" and not ISDIR(value) then return refuse("There is no folder " .. value .. ".") end
      return true
    end)
    local level = GET(getlist, 11, 23, area.level or 0, "999", function(get)
      if get.value < 0 or get.value > 255 then return refuse("The level must be 0 to 255.") end
      return true
    end)
    local description = GET(getlist, 12, 23, PADR(area.description or "", 48), nil,
                            function(get)
      if get.value:find("|", 1, true) then return refuse("A field cannot hold |.") end
      return true
    end)
    SETCURSOR(1)
    help.during("config", function() READ(getlist) end)
    SETCURSOR(0)
    if LASTKEY() == ui.key.escape then return nil end
    local function trimmed(get) return (get.value:gsub("%s+$", "")) end
    local changed = {
      number = number.value, name = trimmed(name), folder = trimmed(folder),
      format = trimmed(format):lower(), upload = trimmed(upload) ~= "" and trimmed(upload) or nil,
      level = level.value, description = trimmed(description),
    }
    -- READ ends on PgDn too: the values are checked once more as a whole.
    if changed.name == "" or changed.folder == "" or taken(changed.number) or
       (changed.format ~= "plain" and changed.format ~= "sized") then
      ui.alert_failure("The form is not complete.")
      return nil
    end
    return changed
  end)
end

function screen.run(app)
  local areas = {}
  for _, area in ipairs(app:areas()) do areas[#areas + 1] = copy(area) end
  local changes = 0
  local list = ui.list({ top = 3, left = 1, bottom = 20, right = 77, count = #areas,
    text = function(i)
      local area = areas[i]
      return string.format(" %5d %-14s %-16s %-5s %-14s %3d %s", area.number,
                           area.name:sub(1, 14), area.folder:sub(1, 16), area.format,
                           (area.upload or "-"):sub(1, 14), area.level, area.description or "")
    end,
    attribute = function() return ui.colour.list end })

  local function draw()
    DISPBEGIN()
    ui.areas_clear()
    ui.page("Configuration", keys)
    ABOX(1, 0, 23, 79, ui.frame.single, ui.colour.list_frame, ui.colour.list, 0)
    ATSAY(1, 2, string.format(" %s   %d areas, %d changes not written ", app.paths.config,
                              #areas, changes), ui.colour.list_frame)
    ATSAY(2, 1, string.format(" %5s %-14s %-16s %-5s %-14s %3s %s", "No", "Name", "Folder",
                              "Form", "Upload", "Lvl", "Description"), ui.colour.list_head)
    list.count = #areas
    list:draw()
    ATSAY(21, 1, ui.dos(string.rep("─", 78)), ui.colour.list_frame)
    ui.say(22, 2, "Changes are written only with W (or Esc, then Write).", ui.colour.list_head)
    list:set_areas(100)
    DISPEND()
  end

  local function taken_by_other(except)
    return function(number)
      for index, area in ipairs(areas) do
        if area.number == number and index ~= except then return true end
      end
      return false
    end
  end

  local function write()
    if changes == 0 then return true end
    if ALERT(string.format("Write %d changes;to %s?", changes, app.paths.config),
             { "Write", "Cancel" }) ~= 1 then
      return false
    end
    local ok = ui.change(function() app:set_areas(areas) end)
    if ok then
      changes = 0
      ui.chirp()
    end
    return ok
  end

  -- The colour schemes in a list over the screen; the highlighted one is shown at once on
  -- the whole screen. Enter (or Write, or a second click) asks to write it; Esc (or Cancel)
  -- puts the colours back as they were.
  local function colours()
    local before = ui.current_scheme()
    local chosen
    for index, scheme in ipairs(ui.schemes) do
      if scheme.name == before then chosen = index end
    end
    local buttons_row = 8 + #ui.schemes + 1
    local function draw_picker(list)
      ui.dialog(7, 22, buttons_row + 2, 57, "Colours")
      list:draw()
      list:set_areas(200)
      ui.buttons(buttons_row, 25, ui.colour.dialog, { { "Write", 11 }, { "Cancel", 12 } })
    end
    local list = ui.list({ top = 8, left = 23, bottom = 8 + #ui.schemes - 1, right = 55,
                           count = #ui.schemes, current = chosen or 1,
                           text = function(i) return " " .. ui.schemes[i].label end,
                           attribute = function() return ui.colour.dialog end,
                           highlight = function() return ui.colour.dialog_highlight end })
    local function preview()
      ui.use_scheme(ui.schemes[list.current].name)
      DISPBEGIN()
      draw()
      draw_picker(list)
      DISPEND()
    end
    preview()
    while true do
      local key, code, row = ui.read()
      local take = key == ui.key.enter or code == 11
      if key == ui.key.escape or code == 12 then break end
      if key and list:key(key) then preview()
      elseif code then
        local what, _, again = list:click(code, row)
        if what then preview() end
        take = what == "row" and again
      end
      if take then
        local name = ui.schemes[list.current].name
        if ALERT(string.format("Write the colours %s;to %s?", name, screen.colours_path(app)),
                 { "Write", "Cancel" }) == 1 then
          local ok = ui.change(function()
            app:run("writing the colours", function()
              app.locks:with({ 0 }, function()
                dosfile.replace(screen.colours_path(app),
                                "; colour scheme of the manager's screens\r\nscheme=" .. name ..
                                "\r\n")
              end)
            end)
          end)
          if ok then
            ui.chirp()
            return
          end
        end
        preview()
      end
    end
    ui.use_scheme(before)
  end

  local saved = ui.areas_begin()
  draw()
  while true do
    local key, code, row = ui.read()
    local letter = key and key >= 32 and key < 127 and string.char(key):upper()
    local current = list.current
    if key == ui.key.escape then
      if changes == 0 then break end
      local answer = ALERT(string.format("%d changes are not written.", changes),
                           { "Write", "Discard", "Back" })
      if answer == 1 and write() then break end
      if answer == 2 then break end
    elseif key == ui.key.f1 then help.show("config")
    elseif letter == "A" then
      local area = form("Add an area", {}, taken_by_other(nil))
      if area then
        areas[#areas + 1] = area
        list.count = #areas
        list:go(#areas)
        changes = changes + 1
      end
    elseif (letter == "E" or key == ui.key.enter) and areas[current] then
      local area = form("Area " .. areas[current].number, areas[current],
                        taken_by_other(current))
      if area then
        areas[current] = area
        changes = changes + 1
      end
    elseif key == ui.key.delete and areas[current] then
      if ALERT(string.format("Take area %d %s out?;Its folder and files stay.",
                             areas[current].number, areas[current].name),
               { "Remove", "Cancel" }) == 1 then
        table.remove(areas, current)
        list.count = #areas
        list:go(math.min(current, #areas))
        changes = changes + 1
      end
    elseif (letter == "-" or letter == "+") and areas[current] then
      local other = letter == "-" and current - 1 or current + 1
      if areas[other] then
        areas[current], areas[other] = areas[other], areas[current]
        list:go(other)
        changes = changes + 1
      end
    elseif letter == "W" then write()
    elseif letter == "O" then colours()
    elseif key then list:key(key)
    elseif code then
      local what, _, again = list:click(code, row)
      if what == "row" and again then
        local area = form("Area " .. areas[list.current].number, areas[list.current],
                          taken_by_other(list.current))
        if area then
          areas[list.current] = area
          changes = changes + 1
        end
      end
    end
    draw()
  end
  ui.areas_end(saved)
end

return screen
