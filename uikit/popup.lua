-- What stands over a screen for a while: pop-ups over saved regions, dialog boxes and panels,
-- push-buttons, and the stored screens (INTRO, GOODBYE).
local colours = require("uikit.colours")
local hot_areas = require("uikit.hot_areas")
local input = require("uikit.input")
local list_module = require("uikit.list")
local rows = require("uikit.rows")
local text = require("uikit.text")

local popup = {}

local colour = colours.colour

-- Runs `work` as a pop-up: the screen under it is saved (SAVE_SCRN) and put back (REST_SCRN)
-- afterwards, the hot areas and what the status row stands for likewise (a pop-up may show
-- its own keys there), also when `work` raises an error (which is raised again). Returns what
-- `work` returns.
function popup.popup(work)
  local screen = SAVE_SCRN()
  local areas = hot_areas.areas_begin()
  local status = rows.status_state()
  local results = table.pack(pcall(work))
  hot_areas.areas_end(areas)
  REST_SCRN(screen)
  rows.set_status_state(status)
  rows.refresh_rows()
  if not results[1] then error(results[2], 0) end
  return table.unpack(results, 2, results.n)
end

-- A dialog box that grows from its centre (XBXX) with a shadow, and its title on the top edge.
function popup.dialog(top, left, bottom, right, title)
  XBXX(top, left, bottom, right, colour.dialog, 3, colour.shadow, text.frame.double, 2000)
  ABOX(top, left, bottom, right, text.frame.double, colour.dialog_frame, colour.dialog, 0)
  if title then text.edge_title(top, left, right, title, colour.dialog_frame) end
end

-- A panel in the dialogs' colours, drawn at once: a double frame, a shadow below and to the
-- right (shadow position 3, as on the numeric keypad) and its title on the top edge.
function popup.panel(top, left, bottom, right, title)
  ABOX(top, left, bottom, right, text.frame.double, colour.dialog_frame, colour.dialog, 3,
       colour.shadow)
  if title then text.edge_title(top, left, right, title, colour.dialog_frame) end
end

-- Push-buttons (BDRAW) in a row at `row` from `column`, on a background of attribute
-- `background` (their shadows take its background colour): each is {label, code}, drawn
-- "< label >" and a hot area of `code`; the first is drawn selected (the default). Returns
-- the column after the last.
function popup.buttons(row, column, background, buttons)
  CUA_TEXT(background)
  CUA_TITLE(0x70)     -- black on grey
  CUA_HILITE(0x7F)    -- bright white on grey
  for index, button in ipairs(buttons) do
    BDRAW(row, column, button[1], index == 1)
    local width = #button[1] + 4
    hot_areas.area(button[2], row, column, row, column + width - 1)
    column = column + width + 2
  end
  return column
end

-- A menu in a dialog over the screen: `items` are labels (UTF-8); the first letter marked
-- with "~" (as in "~T~ag all") is the item's key. Enter, the item's key, or a second click on
-- it chooses; Esc (or a click outside the menu's rows) cancels. Returns the index chosen, or
-- nil. The status row says how to choose.
function popup.choose(title, items)
  local width = utf8.len(title) + 6
  local keys = {}
  for index, item in ipairs(items) do
    width = math.max(width, utf8.len((item:gsub("~", ""))) + 6)
    local key = item:match("~(.)~")
    if key then keys[key:upper()] = index end
  end
  local left = (80 - width) // 2
  local top = rows.middle(12 - (#items + 3) // 2)
  return popup.popup(function()
    popup.dialog(top, left, top + #items + 1, left + width - 1, title)
    rows.status(" ~Enter~ or the letter chooses  ~Esc~ cancels")
    local menu = list_module.list({ top = top + 1, left = left + 1, bottom = top + #items,
                                    right = left + width - 3, count = #items,
                                    text = function(i)
                                      return text.dos(" " .. items[i]:gsub("~", ""))
                                    end,
                                    attribute = function() return colour.dialog end,
                                    highlight = function() return colour.dialog_highlight end })
    menu:draw()
    menu:set_areas(800)
    while true do
      local key, code, row = input.read()
      if key == K.ESC then return nil end
      local by_letter = keys[text.letter(key) or ""]
      if by_letter then return by_letter end
      local chosen = menu:choice(key, code, row)
      if chosen then return chosen end
    end
  end)
end

-- Shows a stored screen (INTRO, GOODBYE): its 80 x 25 cells, in the middle of a taller
-- screen (the rows above and below blank). REST_SCRN takes a header before the cells: FFh,
-- then top, left, bottom, right, rows and columns, each plus one.
function popup.show_stored_screen(cells)
  local top = rows.middle(0)
  if MAXROW() > 24 then ABOX(0, 0, MAXROW(), 79, string.rep(" ", 9), 0x07, 0x07, 0) end
  REST_SCRN(string.char(0xFF, top + 1, 1, top + 25, 80, 26, 81, 2, 1, 1) .. cells)
end

-- Shows a stored screen until a key or a click anywhere (the whole screen is one hot area);
-- a turn of the wheel has nothing to scroll there and is passed over. The stored screen has
-- its own top and bottom rows: the clock and the lights are left out.
function popup.show_stored_screen_until_key(cells)
  popup.show_stored_screen(cells)
  local saved = hot_areas.areas_begin()
  hot_areas.area(1, 0, 0, MAXROW(), 79)
  input.read_key_or_click({ quiet = true })
  hot_areas.areas_end(saved)
end

return popup
