-- The areas: every area of the configuration with its number, name, files listed, bytes in
-- the folder, and the counts of new and offline files; Enter (or a second click) opens one.
local config_screen = require("config_screen")
local files_screen = require("files_screen")
local help = require("help")
local lists_screen = require("lists_screen")
local search_screen = require("search_screen")
local statistics = require("statistics")
local ui = require("ui")
local users_screen = require("users_screen")
local viewer = require("viewer")

local screen = {}

local keys = {
  { "F1", "Help", K.F1 }, { "Enter", "Open", K.ENTER }, { "F", "Find", 70 },
  { "U", "Users", 85 }, { "L", "Error log", 76 }, { "C", "Config", 67 },
  { "T", "Tools", 84 }, { "Esc", "Quit", K.ESC },
}

-- The board's tools (T): each gives what the status row says afterwards, or nil.
local tools = {
  { "~L~ists for callers (NEWFILES, ALLFILES)", function(app) return lists_screen.run(app) end },
  { "~S~tatistics and top downloads", function(app)
    viewer.show("Statistics", statistics.report(app, 20))
  end },
}

local function run_tool(app)
  local labels = {}
  for index, tool in ipairs(tools) do labels[index] = tool[1] end
  local chosen = ui.choose("Tools", labels)
  return chosen and tools[chosen][2](app)
end

-- The error log, newest first, in the viewer.
local function error_log(app)
  local lines = {}
  local ok, logged = pcall(app.logs.errors, app.logs)
  if not ok then
    ui.alert_failure(ui.dos(ui.message(logged)))
    return
  end
  for index = #logged, 1, -1 do lines[#lines + 1] = logged[index] end
  if #lines == 0 then lines[1] = "The error log is empty." end
  viewer.show("ERRORS.LOG, newest first", lines)
end

-- The list's frame from row 2; its last row four above the status row (20 in 25 rows), the
-- area's description under it.
local top = 2
local function list_bottom() return ui.last_row() - 4 end

-- A row for each area, with its counts from the list joined with the folder.
function screen.summaries(app)
  local rows = {}
  for _, area in ipairs(app:areas()) do
    local ok, entries, counts = pcall(app.entries, app, area)
    local row = { area = area }
    if ok then
      local bytes = 0
      for _, entry in ipairs(entries) do
        if entry.file then bytes = bytes + entry.file.size end
      end
      row.text = string.format(" %5d  %-24s %6d %12d %6d %8d", area.number, area.name:sub(1, 24),
                               counts.listed, bytes, counts.new, counts.offline)
    else
      row.text = string.format(" %5d  %-24s %s", area.number, area.name:sub(1, 24),
                               ui.message(entries))
    end
    rows[#rows + 1] = row
  end
  return rows
end

local function draw(rows, list)
  local bottom = list.bottom
  DISPBEGIN()
  ui.areas_clear()
  ui.page("Areas", keys)
  ABOX(top, 2, bottom + 2, 77, ui.frame.double, ui.colour.list_frame, ui.colour.list, 3,
       ui.colour.shadow)
  ui.centre(top, 2, 77, "╡ File areas ╞", ui.colour.list_frame)
  ui.say(top + 1, 4, "   No  Name                      Files        Bytes    New  Offline",
         ui.colour.list_head)
  list:draw()
  local area = rows[list.current] and rows[list.current].area
  -- The configuration's texts are code page 437 bytes already.
  ATSAY(bottom + 1, 4, ui.fit(area and area.description or "", 70), ui.colour.list_head)
  list:set_areas(100)
  DISPEND()
end

-- Runs the screen until Esc.
function screen.run(app)
  local rows = screen.summaries(app)
  local list = ui.list({ top = top + 2, left = 4, bottom = list_bottom(), right = 74,
                         count = #rows,
                         text = function(i) return rows[i].text end,
                         attribute = function() return ui.colour.list end })
  draw(rows, list)
  local function open()
    local row = rows[list.current]
    if not row then return end
    files_screen.run(app, row.area)
    local current = list.current
    rows = screen.summaries(app)
    list.count = #rows
    list:go(math.min(current, #rows))
    draw(rows, list)
  end
  while true do
    local key, code, row = ui.read()
    if key == K.ESC and ALERT("Leave the file-area manager?", { "Quit", "Cancel" }) == 1 then
      return
    end
    local letter = key and key >= 32 and key < 127 and string.char(key):upper()
    if key == K.F1 then help.show("areas")
    elseif key == K.ENTER then open()
    elseif letter == "F" or letter == "U" or letter == "C" then
      if letter == "F" then search_screen.run(app)
      elseif letter == "U" then users_screen.run(app)
      else config_screen.run(app) end
      rows = screen.summaries(app)
      list.count = #rows
      draw(rows, list)
    elseif letter == "L" then error_log(app)
    elseif letter == "T" then
      local notice = run_tool(app)
      rows = screen.summaries(app)
      list.count = #rows
      draw(rows, list)
      if notice then ui.notice(notice) end
    elseif key and list:key(key) then draw(rows, list)
    elseif code then
      local what, _, again = list:click(code, row)
      if what == "row" and again then open() elseif what then draw(rows, list) end
    end
  end
end

return screen
