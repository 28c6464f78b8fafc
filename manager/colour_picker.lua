-- The colour schemes (O on the configuration screen): a list of them in a dialog over the
-- screen, the highlighted one shown at once on the whole screen. Enter (or Write, or a second
-- click) asks to write it to COLOURS.CFG beside the configuration; Esc (or Cancel) puts the
-- colours back as they were. The manager reads the file when it starts.
local config = require("config")
local dosfile = require("dosfile")
local ui = require("ui")

local picker = {}

-- COLOURS.CFG: a comment line and `scheme=NAME`.
function picker.path(app) return config.beside(app.paths.config, "COLOURS.CFG") end

-- Makes the scheme COLOURS.CFG names the colours; returns its name, or nil when the file is
-- missing or names none known.
function picker.load(app)
  local bytes = dosfile.read(picker.path(app))
  local name = bytes and bytes:match("scheme=(%w+)")
  if name and ui.use_scheme(name) then return name end
  return nil
end

-- The dialog's place (its top row in 25 rows), its list's first row and the hot areas' codes.
local left, right = 22, 57
local function top() return ui.middle(7) end
local function list_top() return top() + 1 end
local button = { write = 11, cancel = 12 }
local list_base = 200

local function buttons_row() return list_top() + #ui.schemes + 1 end

local function scheme_index(name)
  for index, scheme in ipairs(ui.schemes) do
    if scheme.name == name then return index end
  end
  return nil
end

local Picker = {}
Picker.__index = Picker

-- `redraw()` draws the screen under the dialog, in the colours of the moment.
local function new_picker(app, redraw)
  local self = setmetatable({ app = app, redraw = redraw, before = ui.current_scheme() }, Picker)
  self.list = ui.list({ top = list_top(), left = left + 1, bottom = list_top() + #ui.schemes - 1,
                        right = right - 2, count = #ui.schemes,
                        current = scheme_index(self.before) or 1,
                        text = function(i) return " " .. ui.schemes[i].label end,
                        attribute = function() return ui.colour.dialog end,
                        highlight = function() return ui.colour.dialog_highlight end })
  return self
end

function Picker:highlighted() return ui.schemes[self.list.current].name end

function Picker:draw_dialog()
  ui.dialog(top(), left, buttons_row() + 2, right, "Colours")
  self.list:draw()
  self.list:set_areas(list_base)
  ui.buttons(buttons_row(), left + 3, ui.colour.dialog,
             { { "Write", button.write }, { "Cancel", button.cancel } })
end

-- The highlighted scheme on the whole screen, the dialog over it.
function Picker:preview()
  ui.use_scheme(self:highlighted())
  DISPBEGIN()
  self.redraw()
  self:draw_dialog()
  DISPEND()
end

-- Asks to write the highlighted scheme and writes it, under the configuration's lock; true
-- when it was written.
function Picker:write()
  local name, path = self:highlighted(), picker.path(self.app)
  local question = string.format("Write the colours %s;to %s?", name, path)
  if ALERT(question, { "Write", "Cancel" }) ~= 1 then return false end
  local ok = ui.change(function()
    self.app:run("writing the colours", function()
      self.app.locks:with({ 0 }, function()
        dosfile.replace(path, "; colour scheme of the manager's screens\r\nscheme=" .. name ..
                              "\r\n")
      end)
    end)
  end)
  if ok then ui.chirp() end
  return ok
end

-- What the keys and the push-buttons ask for: "write" or "cancel".
local key_requests = { [K.ENTER] = "write", [K.ESC] = "cancel" }
local button_requests = { [button.write] = "write", [button.cancel] = "cancel" }

-- A key: a request, or a movement of the highlight (previewed).
function Picker:on_key(key)
  if key_requests[key] then return key_requests[key] end
  if self.list:key(key) then self:preview() end
  return nil
end

-- A click or a turn of the wheel: a push-button's request, a second click on a scheme (write),
-- or a movement of the highlight (previewed).
function Picker:on_click(code, row)
  if button_requests[code] then return button_requests[code] end
  local what, _, again = self.list:click(code, row)
  if what then self:preview() end
  if what == "row" and again then return "write" end
  return nil
end

-- Runs the picker until a scheme is written or the user cancels (the colours are then put
-- back). `redraw()` draws the screen under it.
function picker.run(app, redraw)
  local self = new_picker(app, redraw)
  self:preview()
  while true do
    local key, code, row = ui.read()
    local request
    if key then request = self:on_key(key) elseif code then request = self:on_click(code, row) end
    if request == "cancel" then break end
    if request == "write" then
      if self:write() then return end
      self:preview()
    end
  end
  ui.use_scheme(self.before)
end

return picker
