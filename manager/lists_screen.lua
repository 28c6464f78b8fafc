-- The lists for callers on the screen (T on the areas, then Lists): a form of the list's kind
-- (new files since a date, or all files), the date, the areas (blank: every area), the width
-- and the DOS file; the list is written (callers_lists.lua) and shown in the viewer.
local callers_lists = require("callers_lists")
local config = require("config")
local dosfile = require("dosfile")
local help = require("help")
local ui = require("ui")
local viewer = require("viewer")

local screen = {}

local function iso(date)
  return date:sub(1, 4) .. "-" .. date:sub(5, 6) .. "-" .. date:sub(7, 8)
end

-- The form; nil when cancelled, else {kind, since, areas, width, path}.
local function ask(app)
  return ui.popup(function()
    local top = ui.middle(7)
    ui.dialog(top, 8, top + 9, 71, "A list for callers")
    local labels = { "List:", "Since:", "Areas:", "Width:", "File:" }
    for index, label in ipairs(labels) do ui.say(top + index, 10, label, ui.colour.dialog) end
    ui.say(top + 1, 30, "N new files since the date, A all files", ui.colour.dialog)
    ui.say(top + 3, 53, "blank: every area", ui.colour.dialog)
    ui.say(top + 4, 30, "columns, 60 to 132", ui.colour.dialog)
    local message_row = top + 7
    local function refuse(text)
      ui.buzz()
      ATSAY(message_row, 10, ui.fit(ui.dos(text), 60), ui.colour.dialog)
      return false
    end
    local getlist = {}
    local kind = GET(getlist, top + 1, 17, "N", "!", function(get)
      return get.value == "N" or get.value == "A" or refuse("The list is N or A.")
    end)
    local since = GET(getlist, top + 2, 17, iso(callers_lists.days_ago(7)), nil, function(get)
      return pcall(callers_lists.date, get.value) or refuse("The date is YYYY-MM-DD.")
    end)
    local areas = GET(getlist, top + 3, 17, PADR("", 36), nil, function(get)
      return get.value:match("^[%d, ]*$") ~= nil or refuse("Areas are numbers: 1,3,7.")
    end)
    local width = GET(getlist, top + 4, 17, 79, "999", function(get)
      return (get.value >= callers_lists.narrowest and get.value <= callers_lists.widest) or
             refuse("The width is 60 to 132 columns.")
    end)
    local file = GET(getlist, top + 5, 17, PADR(config.beside(app.paths.config, "NEWFILES.TXT"),
                                                 50), "@!")
    ui.status(" ~F1~ Help  ~Enter~ next field, writes from the last  ~Esc~ cancels")
    SETCURSOR(1)
    help.during("lists", function() READ(getlist) end)
    SETCURSOR(0)
    if LASTKEY() == K.ESC then return nil end
    local numbers
    for word in areas.value:gmatch("%d+") do
      numbers = numbers or {}
      numbers[#numbers + 1] = tonumber(word)
    end
    local path = file.value:gsub("%s+$", "")
    if kind.value == "A" and path == config.beside(app.paths.config, "NEWFILES.TXT") then
      path = config.beside(app.paths.config, "ALLFILES.TXT")
    end
    return { kind = kind.value == "N" and "new" or "all", since = callers_lists.date(since.value),
             areas = numbers, width = width.value, path = path }
  end)
end

-- Asks, writes the list and shows it; says what was written on the status row.
function screen.run(app)
  local wanted = ask(app)
  if not wanted then return end
  local ok, totals = ui.change(function() return callers_lists.write(app, wanted.path, wanted) end)
  if not ok then return end
  ui.chirp()
  viewer.show(wanted.path, viewer.lines(dosfile.read(wanted.path) or ""))
  return string.format("Wrote %s: %s in %s.", wanted.path, ui.count(totals.files, "file"),
                       ui.count(totals.areas, "area"))
end

return screen
