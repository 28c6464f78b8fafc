-- The manager's screen furniture: its colours, the title and status rows with the clock and
-- the keyboard lights, hot areas with the mouse, the wait for a key or a click, scrolling
-- lists with a scroll bar, pop-ups over saved regions and the messages of failures. Every
-- cell goes through the layer's routines and the host run time; the screen is 80 x 25.
local dosfile = require("dosfile")

local ui = {}

ui.colour = {
  desk = 0x19,          -- light blue shade on blue
  title = 0x30,         -- black on cyan
  title_bright = 0x3F,  -- bright white on cyan
  clock = 0x1F,         -- bright white on blue
  status = 0x70,        -- black on grey
  status_hot = 0x74,    -- red on grey
  light_on = 0x4F,      -- bright white on red
  light_off = 0x78,     -- dark grey on grey
  list = 0x1B,          -- light cyan on blue: the rows of a list
  list_frame = 0x1F,    -- bright white on blue
  list_head = 0x1E,     -- yellow on blue: column heads
  highlight = 0x70,     -- black on grey: the current row
  tagged = 0x1A,        -- light green on blue: a tagged row
  offline = 0x17,       -- grey on blue: an offline record
  new = 0x1D,           -- light magenta on blue: a file no record lists
  bar = 0x13,           -- cyan on blue: the scroll bar's track
  thumb = 0x1F,         -- bright white on blue: its thumb and arrows
  details = 0x30,       -- black on cyan: the details pane
  details_frame = 0x3F, -- bright white on cyan
  dialog = 0x70,        -- black on grey
  dialog_frame = 0x7F,  -- bright white on grey
  dialog_highlight = 0x1F,  -- bright white on blue: the current row of a list in a dialog
  shadow = 0x08,        -- dark grey on black
  progress = 0x2F,      -- bright white on green: the done part of a progress bar
  help = 0x1F,          -- bright white on blue
}

-- The colour schemes the configuration screen offers: each changes some of the colours above
-- (the first is the set above). `ui.use_scheme(name)` makes one the screens' colours.
local blue = {}
for key, value in pairs(ui.colour) do blue[key] = value end
ui.schemes = {
  { name = "blue", label = "Blue desk, blue lists" },
  { name = "black", label = "Black desk, black lists", colours = {
    desk = 0x08, list = 0x07, list_frame = 0x0F, list_head = 0x0E, tagged = 0x0A,
    offline = 0x08, new = 0x0D, bar = 0x08, thumb = 0x0F, clock = 0x0F, help = 0x0F } },
  { name = "grey", label = "Grey lists, cyan pane", colours = {
    desk = 0x78, list = 0x70, list_frame = 0x7F, list_head = 0x71, tagged = 0x72,
    offline = 0x78, new = 0x75, bar = 0x78, thumb = 0x70, highlight = 0x1F, clock = 0x70,
    help = 0x70 } },
}
ui.scheme = "blue"

-- Makes the scheme of that name the colours; false when there is none.
function ui.use_scheme(name)
  for _, scheme in ipairs(ui.schemes) do
    if scheme.name == name then
      for key, value in pairs(blue) do ui.colour[key] = value end
      for key, value in pairs(scheme.colours or {}) do ui.colour[key] = value end
      ui.scheme = name
      return true
    end
  end
  return false
end

-- Texts of the sources are UTF-8; the run time's TOCP437 gives the bytes a PC shows.
ui.dos = TOCP437

ui.frame = {
  single = ui.dos("┌─┐│┘─└│ "),
  double = ui.dos("╔═╗║╝═╚║ "),
}

-- INKEY codes the screens use.
ui.key = {
  enter = 13, escape = 27, tab = 9, space = 32, backspace = 8, up = 5, down = 24, left = 19,
  right = 4, home = 1, finish = 6, page_up = 18, page_down = 3, delete = 7, f1 = 28,
}

function ui.say(row, column, text, attribute)
  ATSAY(row, column, ui.dos(text), attribute)
end

-- Cuts or pads `text` (CP437 bytes) to `width` columns.
function ui.fit(text, width)
  if #text > width then return text:sub(1, width) end
  return text .. string.rep(" ", width - #text)
end

function ui.centre(row, left, right, text, attribute)
  local length = utf8.len(text)
  ui.say(row, left + (right - left + 1 - length) // 2, text, attribute)
end

-- The page every screen starts from: the title row, the blue desk and the status row with the
-- screen's keys. `keys` is a list of {label, text, code}: each is drawn as "label text" and is
-- a hot area that gives `code` as if it were typed.
function ui.page(name, keys)
  ABOX(1, 0, 23, 79, ui.dos("░░░░░░░░░"), ui.colour.desk, ui.colour.desk, 0)
  ATSAY(0, 0, string.rep(" ", 80), ui.colour.title)
  ui.say(0, 1, "≡ File areas", ui.colour.title_bright)
  ui.say(0, 14, "│ " .. name, ui.colour.title)
  ui.status(keys)
  ui.last_clock, ui.last_lights = nil, nil
  ui.tick()
end

-- The status row's keys, each one a hot area.
ui.status_keys = {}
function ui.status(keys)
  ATSAY(24, 0, string.rep(" ", 80), ui.colour.status)
  for code in pairs(ui.status_keys) do ui.areas[code] = nil end
  ui.status_keys = {}
  -- Two blanks between the keys, or one when two would not leave room for them all.
  local total = 0
  for _, key in ipairs(keys) do total = total + utf8.len(key[1]) + 1 + utf8.len(key[2]) end
  local gap = total + 2 * (#keys - 1) + 1 > 80 and 1 or 2
  local column = 1
  for index, key in ipairs(keys) do
    local width = utf8.len(key[1]) + 1 + utf8.len(key[2])
    if column + width > 80 then break end
    ui.say(24, column, key[1], ui.colour.status_hot)
    ui.say(24, column + utf8.len(key[1]) + 1, key[2], ui.colour.status)
    local code = 900 + index
    ui.area(code, 24, column, 24, column + width - 1)
    ui.status_keys[code] = key[3]
    column = column + width + gap
  end
end

local function clock_text()
  local seconds = CLOCKH() // 100
  return string.format("%02d:%02d:%02d", seconds // 3600 % 24, seconds // 60 % 60, seconds % 60)
end

-- The clock (CLOCKH) at the top right and the Shift and Scroll Lock lights beside it, written
-- only when they change.
function ui.tick()
  local clock = clock_text()
  if clock ~= ui.last_clock then
    ATSAY(0, 70, " " .. clock .. " ", ui.colour.clock)
    ui.last_clock = clock
  end
  local shift, scroll = KBD_SHIFT(), KBD_SCROLL()
  local lights = tostring(shift) .. tostring(scroll)
  if lights ~= ui.last_lights then
    ATSAY(0, 56, " SHIFT ", shift and ui.colour.light_on or ui.colour.light_off)
    ATSAY(0, 63, " SCRL ", scroll and ui.colour.light_on or ui.colour.light_off)
    ui.last_lights = lights
  end
end

-- Sounds: a short chirp for a done change, a low buzz for a refusal or a failure.
function ui.chirp() NOISE(880, 10, 3, 220) end
function ui.buzz() NOISE(220, 20, 2, -40) end

-- The code ui.read returns for a turn of the mouse wheel (hot areas have positive codes), and
-- the rows a notch scrolls a list or a text.
ui.wheel_code = -1
ui.wheel_rows = 3

-- Resets the driver and shows its cursor; asks for the wheel (INT 33h function 11h answers
-- 574Dh with CX bit 0 when the mouse has one, and from then on function 3 counts its notches
-- in BH).
function ui.start_mouse()
  REG_AX(0)
  INTERRUPT(0x33)
  ui.mouse = REG_AX() == 0xFFFF
  ui.wheel = false
  if ui.mouse then
    REG_AX(1)
    INTERRUPT(0x33)
    REG_AX(0x11)
    REG_CX(0)
    INTERRUPT(0x33)
    ui.wheel = REG_AX() == 0x574D and REG_CX() & 1 == 1
  end
end

-- The wheel's notches since the last look (positive down the page), from function 3's BH.
-- Function 3 clears the count, and the layer's own mouse routines call it too: the count is
-- read right after each wait for a key, where the front-ends hand over the wheel's turns.
local function wheel_notches()
  if not ui.wheel then return 0 end
  REG_AX(3)
  INTERRUPT(0x33)
  local count = REG_BX() // 256
  return count >= 128 and count - 256 or count
end

function ui.stop_mouse()
  if ui.mouse then
    REG_AX(2)
    INTERRUPT(0x33)
  end
end

-- Hot areas. A screen or a pop-up owns the table while it runs: `areas_begin` keeps the table
-- below (MT_SAVE) and starts an empty one, `areas_end` puts it back.
ui.areas = {}
local empty_table = "\0\0\0\0\0\0\1"

function ui.areas_begin()
  local saved = { table = MT_SAVE(), areas = ui.areas, status_keys = ui.status_keys }
  MT_RESTORE(empty_table)
  ui.areas, ui.status_keys = {}, {}
  return saved
end

function ui.areas_end(saved)
  MT_RESTORE(saved.table)
  ui.areas, ui.status_keys = saved.areas, saved.status_keys
end

-- Empties the hot-area table, for a screen drawn anew.
function ui.areas_clear()
  MT_RESTORE(empty_table)
  ui.areas, ui.status_keys = {}, {}
end

function ui.area(code, top, left, bottom, right)
  MT_SET(code, 1, top, left, bottom, right)
  ui.areas[code] = { top = top, left = left, bottom = bottom, right = right }
end

-- The area the mouse chose and the cell of the click, or nil. A click with the button still
-- down is found by ME_EVENT and followed to its release by MT_INAREAD; a click that came and
-- went while INKEY waited is found from the driver's press count and place (INT 33h function
-- 5, asked first, since ME_EVENT's own queries clear it).
local function mouse_choice()
  if not ui.mouse then return nil end
  REG_AX(5)
  REG_BX(0)
  INTERRUPT(0x33)
  local held, presses = REG_AX() & 1, REG_BX()
  local row, column = REG_DX() // 8, REG_CX() // 8
  local event = ME_EVENT()
  if event ~= 0 then
    local code = event // 65536
    local area = ui.areas[code]
    if area and MT_INAREAD(1, area.top, area.left, area.bottom, area.right, 0, 0) then
      return code, MROW(), MCOL()
    end
    return nil
  end
  if presses > 0 and held == 0 then
    local found
    for code, area in pairs(ui.areas) do
      if row >= area.top and row <= area.bottom and column >= area.left and column <= area.right
         and (not found or code > found) then
        found = code
      end
    end
    if found then return found, row, column end
  end
  return nil
end

-- Waits for a key, a click or a turn of the wheel, keeping the clock and the lights up to date.
-- Returns the key code, or nil with the code of the hot area clicked and the clicked row and
-- column. A click on a key of the status row returns that key. A turn of the wheel returns
-- nil, ui.wheel_code and the notches (positive down the page).
function ui.read(options)
  local quiet = options and options.quiet
  while true do
    if not quiet then ui.tick() end
    local key = INKEY(0.1)
    if key ~= 0 then return key end
    local notches = wheel_notches()
    if notches ~= 0 then return nil, ui.wheel_code, notches end
    local code, row, column = mouse_choice()
    if code then
      if ui.status_keys[code] then return ui.status_keys[code] end
      return nil, code, row, column
    end
  end
end

-- The header REST_SCRN needs before the 4000 cells of a stored screen (INTRO, GOODBYE).
local full_screen_header = string.char(0xFF, 1, 1, 25, 80, 26, 81, 2, 1, 1)

function ui.show_stored_screen(cells)
  REST_SCRN(full_screen_header .. cells)
end

-- Runs `work` as a pop-up: the screen under it is saved (SAVE_SCRN) and put back (REST_SCRN)
-- afterwards, the hot areas likewise. Returns what `work` returns.
function ui.popup(work)
  local screen = SAVE_SCRN()
  local areas = ui.areas_begin()
  local results = table.pack(pcall(work))
  ui.areas_end(areas)
  REST_SCRN(screen)
  -- The cells put back hold the clock and the lights as they were: write them afresh.
  ui.last_clock, ui.last_lights = nil, nil
  ui.tick()
  if not results[1] then error(results[2], 0) end
  return table.unpack(results, 2, results.n)
end

-- A dialog box that grows from its centre (XBXX) with a shadow, and its title on the top edge.
function ui.dialog(top, left, bottom, right, title)
  XBXX(top, left, bottom, right, ui.colour.dialog, 3, ui.colour.shadow, ui.frame.double, 2000)
  ABOX(top, left, bottom, right, ui.frame.double, ui.colour.dialog_frame, ui.colour.dialog, 0)
  if title then ui.centre(top, left, right, "╡ " .. title .. " ╞", ui.colour.dialog_frame) end
end

-- Push-buttons (BDRAW) in a row at `row` from `column`, on a background of attribute
-- `background` (their shadows take its background colour): each is {label, code}, drawn
-- "< label >" and a hot area of `code`; the first is drawn selected (the default). Returns
-- the column after the last.
function ui.buttons(row, column, background, buttons)
  CUA_TEXT(background)
  CUA_TITLE(0x70)     -- black on grey
  CUA_HILITE(0x7F)    -- bright white on grey
  for index, button in ipairs(buttons) do
    BDRAW(row, column, button[1], index == 1)
    local width = #button[1] + 4
    ui.area(button[2], row, column, row, column + width - 1)
    column = column + width + 2
  end
  return column
end

-- ALERT with a beep first, for a failure or a refusal.
function ui.alert_failure(message, options)
  ui.buzz()
  return ALERT(message, options)
end

-- The one-line message of an error raised by the data layer (a Failure) or by Lua.
function ui.message(failure)
  if type(failure) == "table" and failure.message then return failure.message end
  return tostring(failure)
end

-- Runs a change of the data layer. While another node holds a lock (DOS error 33) the user is
-- asked to retry or cancel; another failure is shown with the error log's words. Returns
-- true and the change's results, or false and the failure.
function ui.change(work)
  while true do
    local results = table.pack(pcall(work))
    if results[1] then return table.unpack(results, 1, results.n) end
    local failure = results[2]
    if not dosfile.is_failure(failure) then error(failure, 0) end
    local message = ui.message(failure):gsub(";", ",")
    if failure.code == 33 then
      local answer = ui.alert_failure(ui.dos("Another node is using this now.;" .. message),
                                      { "Retry", "Cancel" })
      if answer ~= 1 then return false, failure end
    else
      ui.alert_failure(ui.dos(message))
      return false, failure
    end
  end
end

-- A scrolling list in a window: rows top..bottom, columns left..right, the scroll bar in the
-- column right + 1. `list.count` items; `list.text(i)` gives an item's row (CP437, cut to
-- the width) and `list.attribute(i)` its colour; `list.highlight()`, when given, the current
-- row's colour. Moving the highlight rewrites only the rows
-- that change, unless the window scrolls.
local List = {}
List.__index = List

function ui.list(options)
  local list = setmetatable(options, List)
  list.current = list.current or 1
  list.first = list.first or 1
  list.height = list.bottom - list.top + 1
  list.width = list.right - list.left + 1
  return list
end

function List:row_of(index) return self.top + index - self.first end

function List:draw_item(index)
  local row = self:row_of(index)
  if index > self.count then
    ATSAY(row, self.left, string.rep(" ", self.width), ui.colour.list)
    return
  end
  local attribute = index == self.current and (self.highlight and self.highlight() or
                                               ui.colour.highlight) or self.attribute(index)
  ATSAY(row, self.left, ui.fit(self.text(index), self.width), attribute)
end

-- The scroll bar: arrows at the ends, a thumb whose place in the track is the current item's
-- place in the list.
function List:draw_bar()
  local column = self.right + 1
  ATSAY(self.top, column, ui.dos("▲"), ui.colour.thumb)
  ATSAY(self.bottom, column, ui.dos("▼"), ui.colour.thumb)
  local track = self.height - 2
  if track < 1 then return end
  local thumb = 0
  if self.count > 1 then thumb = ((self.current - 1) * (track - 1)) // (self.count - 1) end
  for offset = 0, track - 1 do
    local thumb_here = offset == thumb
    ATSAY(self.top + 1 + offset, column, ui.dos(thumb_here and "█" or "░"),
          thumb_here and ui.colour.thumb or ui.colour.bar)
  end
  self.thumb_row = self.top + 1 + thumb
end

function List:draw()
  DISPBEGIN()
  for index = self.first, self.first + self.height - 1 do self:draw_item(index) end
  self:draw_bar()
  DISPEND()
end

-- Moves the highlight to `index` (kept within the list), scrolling the window when it leaves
-- it.
function List:go(index)
  if self.count == 0 then return end
  index = math.max(1, math.min(self.count, index))
  local before = self.current
  self.current = index
  if index < self.first then
    self.first = index
    self:draw()
  elseif index > self.first + self.height - 1 then
    self.first = index - self.height + 1
    self:draw()
  elseif index ~= before then
    DISPBEGIN()
    self:draw_item(before)
    self:draw_item(index)
    self:draw_bar()
    DISPEND()
  end
end

-- Scrolls the window by `rows` (negative up) within the list, the highlight moving with it
-- (at the ends of the list it goes on to the first or the last item). The whole window is
-- drawn anew; the item highlighted before is not drawn on its own, as its row may now lie
-- outside the window.
function List:scroll(rows)
  if self.count == 0 then return end
  self.first = math.max(1, math.min(self.first + rows, self.count - self.height + 1))
  self.current = math.max(1, math.min(self.count, self.current + rows))
  if self.current < self.first then
    self.first = self.current
  elseif self.current > self.first + self.height - 1 then
    self.first = self.current - self.height + 1
  end
  self:draw()
end

-- Handles a movement key; true when the key was one.
function List:key(key)
  local k = ui.key
  if key == k.up then self:go(self.current - 1)
  elseif key == k.down then self:go(self.current + 1)
  elseif key == k.page_up then self:scroll(-self.height)
  elseif key == k.page_down then self:scroll(self.height)
  elseif key == k.home then self:go(1)
  elseif key == k.finish then self:go(self.count)
  else return false end
  return true
end

-- The hot areas of the list (its rows) and of its scroll bar, under codes base to base + 3.
function List:set_areas(base)
  self.base = base
  ui.area(base, self.top, self.left, self.bottom, self.right)
  ui.area(base + 1, self.top, self.right + 1, self.top, self.right + 1)
  ui.area(base + 2, self.bottom, self.right + 1, self.bottom, self.right + 1)
  ui.area(base + 3, self.top + 1, self.right + 1, self.bottom - 1, self.right + 1)
end

-- Handles a click on the list's areas: returns "row" and the item clicked (the highlight is
-- moved there; `again` tells that it was the current item already), "bar" for a click on the
-- scroll bar or a turn of the wheel (already acted on; ui.read's notches come as `row`), or
-- nil for another area.
function List:click(code, row)
  if code == ui.wheel_code then
    self:scroll(row * ui.wheel_rows)
    return "bar"
  elseif code == self.base then
    local index = self.first + row - self.top
    if index > self.count then return "bar" end
    local again = index == self.current
    self:go(index)
    return "row", index, again
  elseif code == self.base + 1 then self:go(self.current - 1); return "bar"
  elseif code == self.base + 2 then self:go(self.current + 1); return "bar"
  elseif code == self.base + 3 then
    self:key(row < (self.thumb_row or row) and ui.key.page_up or ui.key.page_down)
    return "bar"
  end
  return nil
end

-- One event of a pick list, as ui.read gave it: Enter, or a click on the item already
-- highlighted, chooses it (its index is returned); other keys and clicks move the highlight
-- or scroll, and nil is returned.
function List:choice(key, code, row)
  if key == ui.key.enter then return self.current end
  if key then
    self:key(key)
  elseif code then
    local what, index, again = self:click(code, row)
    if what == "row" and again then return index end
  end
  return nil
end

return ui
