-- The configuration's areas: added, edited, taken out and reordered on a working copy, and
-- written to the configuration only when the user confirms (W, or Esc and Write). Writing
-- goes through the manager (the configuration's lock, comment lines kept, unchanged area
-- lines kept byte for byte).
local colour_picker = require("colour_picker")
local help = require("help")
local ui = require("ui")

local screen = {}

local keys = {
  { "F1", "Help", K.F1 }, { "A", "Add", 65 }, { "E", "Edit", 69 },
  { "Del", "Remove", K.DEL }, { "-", "Up", 45 }, { "+", "Down", 43 },
  { "W", "Write", 87 }, { "O", "Colours", 79 }, { "Esc", "Back", K.ESC },
}

local function copy(area)
  return { number = area.number, name = area.name, folder = area.folder, format = area.format,
           upload = area.upload, level = area.level, description = area.description,
           list_folder = area.list_folder, read_only = area.read_only }
end

-- The form of one area; nil when cancelled. `taken(number)` tells a number another area has.
local function form(title, area, taken)
  return ui.popup(function()
    local top = ui.middle(5)
    ui.dialog(top, 6, top + 13, 73, title)
    local labels = { "Number", "Name", "Folder", "Format", "Upload folder", "Level",
                     "Description", "CD-ROM list" }
    for index, label in ipairs(labels) do
      ui.say(top + index, 8, label .. ":", ui.colour.dialog)
    end
    ui.say(top + 9, 8, "Format: PLAIN or SIZED. Level: 0 to 255. CD-ROM list: blank, or",
           ui.colour.dialog)
    ui.say(top + 10, 8, "the folder of a read-only area's FILES.BBS.", ui.colour.dialog)
    local message_row = top + 11
    local function refuse(text)
      ui.buzz()
      ATSAY(message_row, 8, ui.fit(ui.dos(text), 64), ui.colour.dialog)
      return false
    end
    local getlist = {}
    local number = GET(getlist, top + 1, 23, area.number or 0, "99999", function(get)
      if get.value < 1 or get.value > 65535 then return refuse("The number must be 1 to 65535.") end
      if taken(get.value) then return refuse("Area " .. get.value .. " exists already.") end
      return true
    end)
    local name = GET(getlist, top + 2, 23, PADR(area.name or "", 30), nil, function(get)
      if get.value:match("^%s*$") then return refuse("The area needs a name.") end
      if get.value:find("|", 1, true) then return refuse("A field cannot hold |.") end
      return true
    end)
    local folder = GET(getlist, top + 3, 23, PADR(area.folder or "", 40), "@!", function(get)
      if get.value:match("^%s*$") then return refuse("The area needs a folder.") end
      if not ISDIR((get.value:gsub("%s+$", ""))) then
        return refuse("There is no folder " .. get.value:gsub("%s+$", "") .. ".")
      end
      return true
    end)
    local format = GET(getlist, top + 4, 23, PADR((area.format or "plain"):upper(), 5), "@!",
                       function(get)
      local value = get.value:gsub("%s+$", "")
      if value ~= "PLAIN" and value ~= "SIZED" then
        return refuse("The format is PLAIN or SIZED.")
      end
      return true
    end)
    local upload = GET(getlist, top + 5, 23, PADR(area.upload or "", 40), "@!", function(get)
      local value = get.value:gsub("%s+$", "")
      if value ~= "" and not ISDIR(value) then
        return refuse("There is no folder " .. value .. ".")
      end
      return true
    end)
    local level = GET(getlist, top + 6, 23, area.level or 0, "999", function(get)
      if get.value < 0 or get.value > 255 then return refuse("The level must be 0 to 255.") end
      return true
    end)
    local description = GET(getlist, top + 7, 23, PADR(area.description or "", 48), nil,
                            function(get)
      if get.value:find("|", 1, true) then return refuse("A field cannot hold |.") end
      return true
    end)
    local list_folder = GET(getlist, top + 8, 23, PADR(area.list_folder or "", 40), "@!",
                            function(get)
      local value = get.value:gsub("%s+$", "")
      if value ~= "" and not ISDIR(value) then
        return refuse("There is no folder " .. value .. ".")
      end
      if value ~= "" and upload.value:match("%S") then
        return refuse("A CD-ROM area takes no uploads: clear the upload folder.")
      end
      return true
    end)
    ui.status(" ~F1~ Help  ~Enter~ next field  ~PgDn~ takes the form  ~Esc~ cancels")
    SETCURSOR(1)
    help.during("config", function() READ(getlist) end)
    SETCURSOR(0)
    if LASTKEY() == K.ESC then return nil end
    local function trimmed(get) return (get.value:gsub("%s+$", "")) end
    local changed = {
      number = number.value, name = trimmed(name), folder = trimmed(folder),
      format = trimmed(format):lower(), upload = trimmed(upload) ~= "" and trimmed(upload) or nil,
      level = level.value, description = trimmed(description),
      list_folder = trimmed(list_folder) ~= "" and trimmed(list_folder) or nil,
    }
    changed.read_only = changed.list_folder ~= nil
    -- READ ends on PgDn too: the values are checked once more as a whole.
    if changed.name == "" or changed.folder == "" or taken(changed.number) or
       (changed.format ~= "plain" and changed.format ~= "sized") then
      ui.alert_failure("The form is not complete.")
      return nil
    end
    return changed
  end)
end

local Screen = {}
Screen.__index = Screen

local function area_row(area)
  return string.format(" %5d %-14s %-16s %-5s %-14s %3d %s", area.number, area.name:sub(1, 14),
                       area.folder:sub(1, 16), area.format, (area.upload or "-"):sub(1, 14),
                       area.level, area.description or "")
end

-- The screen's state: a working copy of the configuration's areas in a list, and the count of
-- changes not written yet.
local function new_screen(app)
  local self = setmetatable({ app = app, areas = {}, changes = 0 }, Screen)
  for _, area in ipairs(app:areas()) do self.areas[#self.areas + 1] = copy(area) end
  self.list = ui.list({ top = 3, left = 1, bottom = ui.last_row() - 4, right = 77,
                        count = #self.areas,
                        text = function(i) return area_row(self.areas[i]) end,
                        attribute = function() return ui.colour.list end })
  return self
end

function Screen:draw()
  DISPBEGIN()
  ui.areas_clear()
  ui.page("Configuration", keys)
  local last = ui.last_row()
  ABOX(1, 0, last - 1, 79, ui.frame.single, ui.colour.list_frame, ui.colour.list, 0)
  ATSAY(1, 2, string.format(" %s   %s, %s not written ", self.app.paths.config,
                            ui.count(#self.areas, "area"), ui.count(self.changes, "change")),
        ui.colour.list_frame)
  ATSAY(2, 1, string.format(" %5s %-14s %-16s %-5s %-14s %3s %s", "No", "Name", "Folder",
                            "Form", "Upload", "Lvl", "Description"), ui.colour.list_head)
  self.list.count = #self.areas
  self.list:draw()
  ATSAY(last - 3, 1, ui.dos(string.rep("─", 78)), ui.colour.list_frame)
  ui.say(last - 2, 2, "Changes are written only with W (or Esc, then Write).", ui.colour.list_head)
  self.list:set_areas(100)
  DISPEND()
end

-- A check for the form: whether an area other than the one at `except` has a number.
function Screen:taken_by_other(except)
  return function(number)
    for index, area in ipairs(self.areas) do
      if area.number == number and index ~= except then return true end
    end
    return false
  end
end

function Screen:current_area() return self.areas[self.list.current] end

-- Writes the changes, once confirmed; true when nothing is left unwritten.
function Screen:write()
  if self.changes == 0 then return true end
  if ALERT(string.format("Write %s;to %s?", ui.count(self.changes, "change"),
                         self.app.paths.config),
           { "Write", "Cancel" }) ~= 1 then
    return false
  end
  local ok = ui.change(function() self.app:set_areas(self.areas) end)
  if ok then
    self.changes = 0
    ui.chirp()
  end
  return ok
end

-- Esc: true when the screen ends (nothing unwritten, or written or discarded as the user
-- chose).
function Screen:leave()
  if self.changes == 0 then return true end
  local answer = ALERT(string.format("%s not written.", self.changes == 1 and "1 change is"
                                     or ui.count(self.changes, "change") .. " are"),
                       { "Write", "Discard", "Back" })
  if answer == 1 then return self:write() end
  return answer == 2
end

function Screen:add()
  local area = form("Add an area", {}, self:taken_by_other(nil))
  if not area then return end
  self.areas[#self.areas + 1] = area
  self.list.count = #self.areas
  self.list:go(#self.areas)
  self.changes = self.changes + 1
end

function Screen:edit()
  local current = self.list.current
  local area = self:current_area()
  if not area then return end
  local changed = form("Area " .. area.number, area, self:taken_by_other(current))
  if not changed then return end
  self.areas[current] = changed
  self.changes = self.changes + 1
end

function Screen:remove()
  local current = self.list.current
  local area = self:current_area()
  if not area then return end
  if ALERT(string.format("Take area %d %s out?;Its folder and files stay.", area.number,
                         area.name), { "Remove", "Cancel" }) ~= 1 then
    return
  end
  table.remove(self.areas, current)
  self.list.count = #self.areas
  self.list:go(math.min(current, #self.areas))
  self.changes = self.changes + 1
end

-- Swaps the current area with the one `by` places further (-1 up, 1 down).
function Screen:move(by)
  local current = self.list.current
  local other = current + by
  if not self.areas[current] or not self.areas[other] then return end
  self.areas[current], self.areas[other] = self.areas[other], self.areas[current]
  self.list:go(other)
  self.changes = self.changes + 1
end

function Screen:colours()
  colour_picker.run(self.app, function() self:draw() end)
end

-- What the keys do; a handler returns true when the screen ends.
local key_handlers = {
  [K.ESC] = Screen.leave,
  [K.F1] = function() help.show("config") end,
  [K.ENTER] = Screen.edit,
  [K.DEL] = Screen.remove,
}
local letter_handlers = {
  A = Screen.add,
  E = Screen.edit,
  ["-"] = function(self) self:move(-1) end,
  ["+"] = function(self) self:move(1) end,
  W = function(self) self:write() end,
  O = Screen.colours,
}

function Screen:on_key(key)
  local handler = key_handlers[key] or letter_handlers[ui.letter(key)]
  if handler then return handler(self) end
  self.list:key(key)
  return false
end

-- A click or a turn of the wheel: on the list, and a second click on an area edits it.
function Screen:on_click(code, row)
  local what, _, again = self.list:click(code, row)
  if what == "row" and again then self:edit() end
  return false
end

function Screen:on_event(key, code, row)
  if key then return self:on_key(key) end
  if code then return self:on_click(code, row) end
  return false
end

-- Runs the screen until Esc.
function screen.run(app)
  local self = new_screen(app)
  local saved = ui.areas_begin()
  self:draw()
  while not self:on_event(ui.read()) do self:draw() end
  ui.areas_end(saved)
end

return screen
