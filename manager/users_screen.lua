-- The users: every record of the user table with its level and upload and download counts,
-- the board's totals under the list; Enter (or a second click) edits a user's level.
local help = require("help")
local ui = require("ui")

local screen = {}

local keys = {
  { "F1", "Help", K.F1 }, { "Enter", "Edit", K.ENTER }, { "S", "Sort", 83 },
  { "Esc", "Back", K.ESC },
}

local sorts = { "table", "uploads", "name" }
local sort_names = { table = "table order", uploads = "uploads", name = "name" }

local function shown_date(date)
  if not date then return "-" end
  return date:sub(1, 4) .. "-" .. date:sub(5, 6) .. "-" .. date:sub(7, 8)
end

-- Asks for the user's new level (0-255); nil when cancelled.
local function ask_level(user)
  return ui.popup(function()
    local top = ui.middle(9)
    ui.dialog(top, 18, top + 5, 61, "User")
    -- Names are the table's code page 437 bytes.
    ATSAY(top + 1, 20, "Name:  " .. user.name, ui.colour.dialog)
    ui.say(top + 2, 20, "Level:", ui.colour.dialog)
    ui.say(top + 3, 20, "0 to 255; Enter saves, Esc cancels", ui.colour.dialog)
    local getlist = {}
    local get = GET(getlist, top + 2, 27, user.level, "999", function(field)
      return field.value >= 0 and field.value <= 255
    end)
    ui.status(" ~F1~ Help  ~Enter~ saves  ~Esc~ cancels")
    SETCURSOR(1)
    help.during("users", function() READ(getlist) end)
    SETCURSOR(0)
    if LASTKEY() == K.ESC then return nil end
    return get.value
  end)
end

function screen.run(app)
  local users, sort_by = {}, "table"
  local list
  local function load()
    users = app:users():all()
    table.sort(users, function(a, b)
      if sort_by == "uploads" and a.uploads ~= b.uploads then return a.uploads > b.uploads end
      if sort_by == "name" then return a.name:upper() < b.name:upper() end
      return a.number < b.number
    end)
    list.count = #users
    list.current = math.min(math.max(1, list.current), math.max(1, #users))
  end
  -- The totals take the four rows under the list, above the frame's bottom edge.
  local last = ui.last_row()
  list = ui.list({ top = 3, left = 1, bottom = last - 6, right = 77, count = 0,
    text = function(i)
      local user = users[i]
      return string.format(" %-20s %3d %6d %10d %6d %10d %s", user.name:sub(1, 20), user.level,
                           user.uploads, user.upbytes, user.downloads, user.dnbytes,
                           shown_date(user.lastupload))
    end,
    attribute = function() return ui.colour.list end })

  local function draw()
    DISPBEGIN()
    ui.areas_clear()
    ui.page("Users", keys)
    ABOX(1, 0, last - 1, 79, ui.frame.single, ui.colour.list_frame, ui.colour.list, 0)
    ui.say(1, 2, " USERS.DBF  sorted by " .. sort_names[sort_by] .. " ", ui.colour.list_frame)
    ATSAY(2, 1, string.format(" %-20s %3s %6s %10s %6s %10s %s", "Name", "Lvl", "Upl.",
                              "Bytes up", "Dnl.", "Bytes down", "Last upload"),
          ui.colour.list_head)
    list:draw()
    local uploads, upbytes, downloads, dnbytes, top = 0, 0, 0, 0, nil
    for _, user in ipairs(users) do
      uploads, upbytes = uploads + user.uploads, upbytes + user.upbytes
      downloads, dnbytes = downloads + user.downloads, dnbytes + user.dnbytes
      if not top or user.uploads > top.uploads then top = user end
    end
    ATSAY(last - 5, 1, ui.dos(string.rep("─", 78)), ui.colour.list_frame)
    ui.say(last - 4, 2, string.format("%s   %s, %s   %s, %s", ui.count(#users, "user"),
                                      ui.count(uploads, "upload"), ui.count(upbytes, "byte"),
                                      ui.count(downloads, "download"), ui.count(dnbytes, "byte")),
           ui.colour.list_head)
    if top and top.uploads > 0 then
      ATSAY(last - 3, 2, string.format("Most uploads: %s (%s, %s)", top.name,
                                       ui.count(top.uploads, "file"),
                                       ui.count(top.upbytes, "byte")), ui.colour.list_head)
    end
    if uploads > 0 then
      ui.say(last - 2, 2, string.format("Downloads per upload: %.1f", downloads / uploads),
             ui.colour.list_head)
    end
    list:set_areas(100)
    DISPEND()
  end

  local function edit()
    local user = users[list.current]
    if not user then return end
    local level = ask_level(user)
    if not level or level == user.level then return end
    local ok = ui.change(function()
      app:run("changing the level of " .. user.name, function()
        app:users():update(user.name, function(record) record.level = level end)
      end)
    end)
    if ok then ui.chirp() end
  end

  local saved = ui.areas_begin()
  if not ui.change(load) then
    ui.areas_end(saved)
    return
  end
  draw()
  while true do
    local key, code, row = ui.read()
    local letter = key and key >= 32 and key < 127 and string.char(key):upper()
    if key == K.ESC then break end
    if key == K.F1 then help.show("users")
    elseif key == K.ENTER then edit(); ui.change(load); draw()
    elseif letter == "S" then
      for index, name in ipairs(sorts) do
        if name == sort_by then sort_by = sorts[index % #sorts + 1]; break end
      end
      ui.change(load)
      draw()
    elseif key then list:key(key)
    elseif code then
      local what, _, again = list:click(code, row)
      if what == "row" and again then edit(); ui.change(load); draw() end
    end
  end
  ui.areas_end(saved)
end

return screen
