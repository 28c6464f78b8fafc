-- The files screen's sysop tools: bulk tagging (+: all, none, invert, by a wildcard mask, by a
-- date range, the new files, the offline records) and the Tools menu (T): view, copy to
-- another area, the list sorted on disk, cleaned of offline records, descriptions read again
-- from the archives or wrapped again, conversion to ZIP, and the files older than a number of
-- days moved or deleted. An action that takes files takes the tagged ones (in the order
-- shown), or else the current one. Each gives what the status row says afterwards.
local callers_lists = require("callers_lists")
local convert = require("convert")
local help = require("help")
local maintenance = require("maintenance")
local manager = require("manager")
local ui = require("ui")

local tools = {}

-- Asks for one value in a small form; nil on Esc. `valid(value)` gives nil or the reason the
-- value is refused.
local function ask(title, prompt, value, picture, valid)
  return ui.popup(function()
    local top = ui.middle(9)
    ui.dialog(top, 12, top + 5, 67, title)
    ui.say(top + 2, 14, prompt, ui.colour.dialog)
    local getlist = {}
    local get = GET(getlist, top + 2, 15 + utf8.len(prompt), value, picture, function(field)
      local problem = valid and valid(field.value)
      if problem then
        ui.buzz()
        ATSAY(top + 4, 14, ui.fit(ui.dos(problem), 52), ui.colour.dialog)
        return false
      end
      return true
    end)
    ui.status(" ~F1~ Help  ~Enter~ takes it  ~Esc~ cancels")
    SETCURSOR(1)
    help.during("tools", function() READ(getlist) end)
    SETCURSOR(0)
    if LASTKEY() == K.ESC then return nil end
    return type(get.value) == "string" and get.value:gsub("%s+$", "") or get.value
  end)
end

-- The names of `names` as a question shows them: the first few, then how many more.
local function named(names)
  local shown = {}
  for index = 1, math.min(#names, 4) do shown[index] = names[index] end
  local text = table.concat(shown, ", ")
  if #names > 4 then text = text .. string.format(" and %d more", #names - 4) end
  return text
end

---------------------------------------------------------------------------------------------
-- Bulk tagging.

local function tag_where(state, wanted)
  for _, entry in ipairs(state.entries) do
    if wanted(entry) then state.tagged[entry.name] = true end
  end
end

local function date_problem(text)
  if text == "" then return nil end
  local ok = pcall(callers_lists.date, text)
  return not ok and "A date is YYYY-MM-DD, or blank." or nil
end

local tag_actions = {
  function(state) tag_where(state, function() return true end) end,
  function(state) state.tagged = {} end,
  function(state)
    local before = state.tagged
    state.tagged = {}
    tag_where(state, function(entry) return not before[entry.name] end)
  end,
  function(state)
    local mask = ask("Tag by a mask", "Mask:", PADR("*.ZIP", 12), "@!")
    if not mask or mask == "" then return end
    local matches = manager.wildcard_matcher(mask)
    tag_where(state, function(entry) return matches(entry.name) end)
  end,
  function(state)
    local from = ask("Tag by date", "From (YYYY-MM-DD, blank: any):", PADR("", 10), nil,
                     date_problem)
    if not from then return end
    local to = ask("Tag by date", "To (YYYY-MM-DD, blank: any):", PADR("", 10), nil, date_problem)
    if not to then return end
    local low = from ~= "" and callers_lists.date(from) or "00000000"
    local high = to ~= "" and callers_lists.date(to) or "99999999"
    tag_where(state, function(entry)
      local date = state.date_of(entry)
      return date ~= "" and date >= low and date <= high
    end)
  end,
  function(state) tag_where(state, function(entry) return entry.flag == "new" end) end,
  function(state) tag_where(state, function(entry) return entry.flag == "offline" end) end,
}

-- The tag menu (+): tags as chosen, the list drawn again.
function tools.tags(state)
  local chosen = ui.choose("Tag", { "Tag ~a~ll", "Tag ~n~one", "~I~nvert the tags",
                                    "By a ~m~ask ...", "By ~d~ate ...", "The n~e~w files",
                                    "The ~o~ffline records" })
  if not chosen then return end
  tag_actions[chosen](state)
  state:redraw_list()
end

---------------------------------------------------------------------------------------------
-- The Tools menu.

local function copy(state)
  local names = state:targets()
  if #names == 0 then return nil end
  local target = state:choose_area("Copy to area")
  if not target then return nil end
  if ALERT(ui.dos(string.format("Copy %s;to area %d %s?", state:what(names), target.number,
                                target.name)), { "Copy", "Cancel" }) ~= 1 then
    return nil
  end
  state:untag(state.bulk("Copying", #names, function(progress)
    return maintenance.copy_files(state.app, names, state.area, target, progress)
  end, string.format("Copied %s to area %d %s.", names[1], target.number, target.name)))
  state:reload()
  return state.notice
end

local function sort_on_disk(state)
  local chosen = ui.choose("Write the list sorted", { "By ~n~ame", "By ~d~ate, newest first",
                                                      "By ~s~ize, largest first" })
  if not chosen then return nil end
  local order = maintenance.orders[chosen]
  local ok, changed = ui.change(function()
    return maintenance.sort(state.app, state.area, order)
  end)
  state:reload()
  if not ok then return nil end
  ui.chirp()
  return changed and string.format("FILES.BBS written sorted by %s.", order) or
         string.format("FILES.BBS is in %s order already.", order)
end

local function clean(state)
  local ok, names = ui.change(function() return maintenance.offline(state.app, state.area) end)
  if not ok then return nil end
  if #names == 0 then return "The list has no offline records." end
  local answer = ALERT(ui.dos(string.format("%s:;%s;Remove them from FILES.BBS, or mark them?",
                                            ui.count(#names, "offline record"), named(names))),
                       { "Remove", "Mark", "Cancel" })
  if answer ~= 1 and answer ~= 2 then return nil end
  local done, cleaned = ui.change(function()
    return maintenance.clean(state.app, state.area, answer == 2)
  end)
  state:reload()
  if not done then return nil end
  ui.chirp()
  return string.format("%s %s.", answer == 2 and "Marked" or "Removed",
                       ui.count(#cleaned, "offline record"))
end

local function reread(state)
  local names = state:targets()
  if #names == 0 then return nil end
  local ok, changed, problems = ui.change(function()
    return maintenance.reread(state.app, state.area, names)
  end)
  state:reload()
  if not ok then return nil end
  if #problems > 0 then
    local lines = {}
    for index = 1, math.min(#problems, 3) do
      lines[index] = problems[index][1] .. ": " .. problems[index][2]:gsub(";", ",")
    end
    ui.alert_failure(ui.dos(string.format("%s read again.;%s", ui.count(#changed, "description"),
                                          table.concat(lines, ";"))))
    return nil
  end
  ui.chirp()
  return string.format("%s read again from the archives.", ui.count(#changed, "description"))
end

local function reformat(state)
  local names = state:targets()
  if #names == 0 then return nil end
  local width = ask("Wrap the descriptions", "Width (20 to 76):", state:wrap_width(), "99",
                    function(value)
                      return (value < 20 or value > 76) and "The width is 20 to 76." or nil
                    end)
  if not width then return nil end
  local ok, changed = ui.change(function()
    return maintenance.reformat(state.app, state.area, width, names)
  end)
  state:reload()
  if not ok then return nil end
  ui.chirp()
  return string.format("%s wrapped at %d columns.", ui.count(#changed, "description"), width)
end

local function age(state)
  local days = ask("Old files", "Older than (days):", 365, "9999")
  if not days then return nil end
  local ok, names = ui.change(function()
    return maintenance.older_than(state.app, state.area, days)
  end)
  if not ok then return nil end
  if #names == 0 then return string.format("No file is older than %s.", ui.count(days, "day")) end
  local answer = ALERT(ui.dos(string.format("%s older than %s:;%s", ui.count(#names, "file"),
                                            ui.count(days, "day"), named(names))),
                       { "Move", "Delete", "Cancel" })
  if answer == 1 then
    local target = state:choose_area("Move the old files to area")
    if not target then return nil end
    state:untag(state.bulk("Moving", #names, function(progress)
      return state.app:move_files(names, state.area, target, progress)
    end, string.format("Moved %s to area %d %s.", names[1], target.number, target.name)))
  elseif answer == 2 then
    if ALERT(ui.dos(string.format("Delete %s;file and record?", state:what(names))),
             { "Delete", "Cancel" }) ~= 1 then
      return nil
    end
    state:untag(state.bulk("Deleting", #names, function(progress)
      return state.app:delete_files(state.area, names, progress)
    end, string.format("Deleted %s.", names[1])))
  else
    return nil
  end
  state:reload()
  return state.notice
end

-- The screen's conversion of `names` (the files screen's state): asked first (with the advert
-- or without, when the board has one), each file in turn; says the result on the status row.
local function convert_files(state, names)
  local advert = convert.advert(state.app)
  local question = string.format("Repack %s as ZIP?", state:what(names))
  local buttons = { "Convert", "Cancel" }
  if advert then
    question = question .. ";" .. convert.advert_name .. " goes in too."
    buttons = { "Convert", "Without " .. convert.advert_name, "Cancel" }
  end
  local answer = ALERT(ui.dos(question), buttons)
  if answer ~= 1 and not (advert and answer == 2) then return nil end
  local done, last = 0, nil
  for _, name in ipairs(names) do
    local ok, new = ui.change(function()
      return convert.to_zip(state.app, state.area, name, advert ~= nil and answer == 1)
    end)
    if ok then
      done, last = done + 1, new
      if state.tagged[name] then state.tagged[name], state.tagged[new] = nil, true end
    end
  end
  state:reload()
  if done == 0 then return nil end
  ui.chirp()
  if done == 1 then return string.format("Repacked %s as %s.", names[1], last) end
  return string.format("Repacked %s as ZIP.", ui.count(done, "file"))
end

local function to_zip(state)
  local names = state:targets()
  if #names == 0 then return nil end
  return convert_files(state, names)
end

local menu = {
  { "~V~iew the file (an archive's members, or its text)", function(state) state:view() end },
  { "~C~opy to another area", copy },
  { "Write the list ~s~orted (by name, date or size)", sort_on_disk },
  { "C~l~ean the list of offline records", clean },
  { "~R~ead the descriptions again from the archives", reread },
  { "~W~rap the descriptions again at a width", reformat },
  { "Convert to ~Z~IP", to_zip },
  { "~O~ld files: move or delete those older than N days", age },
}

-- The Tools menu (T); returns what the status row says afterwards.
function tools.run(state)
  local labels = {}
  for index, item in ipairs(menu) do labels[index] = item[1] end
  local chosen = ui.choose("Tools", labels)
  if not chosen then return nil end
  return menu[chosen][2](state)
end

return tools
