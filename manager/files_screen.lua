-- The files of one area: the list joined with the folder in a scrolling window (marks for
-- tagged, new and offline files, name, size, date, the first description line), a pane with
-- the current file's whole record, sorting, tagging, and the changes: the record editor,
-- move, rename and delete. Every change goes through the manager (its locks, its log).
local archive = require("archive")
local dosfile = require("dosfile")
local files_tools = require("files_tools")
local help = require("help")
local import_screen = require("import_screen")
local manager = require("manager")
local ui = require("ui")
local viewer = require("viewer")

local screen = {}

-- Where the parts stand, from the screen's last row (the status row): the list's frame from
-- row 1 and its rows from row 3, the pane of six rows above the status row. In 25 rows the
-- list has 14 rows; it grows with the screen.
local function layout()
  local last = ui.last_row()
  return { top = 1, bottom = last - 7, list_top = 3, list_bottom = last - 8,
           pane_top = last - 6, pane_bottom = last - 1 }
end

local sorts = { "list", "name", "date", "size" }
local sort_names = { list = "list order", name = "name", date = "date", size = "size" }

-- Codes of the screen's hot areas (the list takes 100-103).
local area_code = { sort_name = 10, sort_size = 11, sort_date = 12 }

local keys = {
  { "F1", "Help", K.F1 }, { "Spc", "Tag", K.SPACE }, { "+", "Tags", 43 }, { "E", "Edit", 69 },
  { "M", "Move", 77 }, { "R", "Ren", 82 }, { "Del", "Delete", K.DEL },
  { "I", "Import", 73 }, { "T", "Tools", 84 }, { "Esc", "Back", K.ESC },
}

local function entry_size(entry)
  if entry.file then return entry.file.size end
  return entry.record and entry.record.size
end

-- YYYYMMDD, from the file or else from a sized record's date; "" when neither has one.
local function entry_date(entry)
  if entry.file then return entry.file.date end
  local date = entry.record and entry.record.date
  if not date then return "" end
  return string.format("%04d%02d%02d", date.year, date.month, date.day)
end

-- The size as the list and the pane show it: a size of 4 GiB or more (which DOS cannot give)
-- is the host's, marked with "*"; "" when neither the file nor a sized record has one.
local function size_shown(entry)
  if entry.file then return manager.size_text(entry.file) end
  local size = entry.record and entry.record.size
  return size and string.format("%d", size) or ""
end

local function shown_date(date)
  if date == "" then return "" end
  return date:sub(1, 4) .. "-" .. date:sub(5, 6) .. "-" .. date:sub(7, 8)
end

local function description(entry)
  return entry.record and entry.record.description or {}
end

local State = {}
State.__index = State

-- Reads the area's entries again and sorts them; the highlight stays on the same name when
-- it is still there.
function State:load()
  local current = self.entries and self.entries[self.list.current]
  self.entries, self.counts, self.file_list = self.app:entries(self.area)
  for index, entry in ipairs(self.entries) do entry.order = index end
  self.keyed = false
  local still = {}
  for _, entry in ipairs(self.entries) do
    if self.tagged[entry.name] then still[entry.name] = true end
  end
  self.tagged = still
  self:sort(current and current.name)
end

-- The orders, on keys worked out once per reading (State:sort): a comparison only compares.
local compare = {
  list = function(a, b) return a.order < b.order end,
  name = function(a, b) return a.name < b.name end,
  date = function(a, b)
    local x, y = a.date_key, b.date_key
    if x ~= y then return x > y end
    return a.name < b.name
  end,
  size = function(a, b)
    local x, y = a.size_key, b.size_key
    if x ~= y then return x > y end
    return a.name < b.name
  end,
}

-- load, with the user asked to retry while another node holds the area's lock; false when
-- the list could not be read (the entries shown stay as they were).
function State:reload()
  return (ui.change(function() self:load() end))
end

function State:sort(keep_name)
  if not self.keyed and (self.sort_by == "date" or self.sort_by == "size") then
    for _, entry in ipairs(self.entries) do
      entry.date_key = entry_date(entry)
      entry.size_key = entry_size(entry) or -1
    end
    self.keyed = true
  end
  table.sort(self.entries, compare[self.sort_by])
  self.list.count = #self.entries
  self.list.current = 1
  for index, entry in ipairs(self.entries) do
    if entry.name == keep_name then self.list.current = index end
  end
  self.list.first = math.max(1, math.min(self.list.first,
                                         self.list.current, #self.entries - self.list.height + 1))
  if self.list.current >= self.list.first + self.list.height then
    self.list.first = self.list.current - self.list.height + 1
  end
end

function State:row_text(index)
  local entry = self.entries[index]
  local mark = self.tagged[entry.name] and ui.dos("√") or " "
  local flag = entry.flag == "new" and "N" or entry.flag == "offline" and "O" or " "
  return string.format("%s%s %-12s %9s %-10s %s", mark, flag, entry.name, size_shown(entry),
                       shown_date(entry_date(entry)), description(entry)[1] or "")
end

function State:row_attribute(index)
  local entry = self.entries[index]
  if self.tagged[entry.name] then return ui.colour.tagged end
  if entry.flag == "new" then return ui.colour.new end
  if entry.flag == "offline" then return ui.colour.offline end
  return ui.colour.list
end

function State:draw_frame()
  local area = self.area
  local top, bottom = self.rows.top, self.rows.bottom
  ABOX(top, 0, bottom, 79, ui.frame.single, ui.colour.list_frame, ui.colour.list, 0)
  -- The configuration's texts are code page 437 bytes already.
  ATSAY(top, 2, string.format(" Area %d  %s  %s ", area.number, area.name, area.folder),
        ui.colour.list_frame)
  ui.say(2, 1, "   Name              Size Date       Description", ui.colour.list_head)
  self:draw_counts()
end

function State:draw_counts()
  local tagged, bytes, seen = 0, 0, {}
  for _, entry in ipairs(self.entries) do
    if self.tagged[entry.name] and not seen[entry.name] then
      seen[entry.name] = true
      tagged, bytes = tagged + 1, bytes + (entry_size(entry) or 0)
    end
  end
  local text = string.format(" %s  %d new  %d offline  %d tagged (%s)  sorted by %s ",
                             ui.count(#self.entries, "file"), self.counts.new,
                             self.counts.offline, tagged, ui.count(bytes, "byte"),
                             sort_names[self.sort_by])
  ATSAY(self.rows.bottom, 1, ui.dos(string.rep("─", 78)), ui.colour.list_frame)
  ui.say(self.rows.bottom, 2, text, ui.colour.list_frame)
end

-- The pane under the list: the current entry's name, size, date, counter and state, and its
-- whole description (as many lines as the pane holds).
function State:draw_pane()
  local pane_top, pane_bottom = self.rows.pane_top, self.rows.pane_bottom
  ABOX(pane_top, 0, pane_bottom, 79, ui.frame.single, ui.colour.details_frame,
       ui.colour.details, 0)
  local entry = self.entries[self.list.current]
  if not entry then
    ui.say(pane_top + 1, 2, "No files in this area.", ui.colour.details)
    return
  end
  local size = size_shown(entry)
  local state = entry.flag == "new" and "new: not in FILES.BBS" or
                entry.flag == "offline" and "offline: the file is missing" or "listed"
  local downloads = entry.record and entry.record.downloads
  ui.say(pane_top, 2, " " .. entry.name .. " ", ui.colour.details_frame)
  ui.say(pane_top + 1, 2, string.format("%s bytes   %s   %s   %s",
                                        size ~= "" and size or "?",
                                        shown_date(entry_date(entry)),
                                        downloads and ("downloads " .. downloads) or "no counter",
                                        state), ui.colour.details)
  local lines = description(entry)
  local room = pane_bottom - pane_top - 2
  for offset = 1, room do
    local line = lines[offset] or ""
    if offset == room and #lines > room then
      line = string.format("... %d more lines", #lines - room + 1)
    end
    ATSAY(pane_top + 1 + offset, 2, ui.fit(line, 76), ui.colour.details)
  end
end

function State:draw()
  DISPBEGIN()
  ui.areas_clear()
  ui.page("Files", keys)
  self:draw_frame()
  self.list:draw()
  self:draw_pane()
  self:set_areas()
  -- The result of the change just made, in place of the keys until the next key.
  if self.notice then
    ui.notice(self.notice)
    self.notice = nil
  end
  DISPEND()
end

function State:set_areas()
  self.list:set_areas(100)
  ui.area(area_code.sort_name, 2, 4, 2, 15)
  ui.area(area_code.sort_size, 2, 17, 2, 26)
  ui.area(area_code.sort_date, 2, 27, 2, 37)
end

function State:moved()
  DISPBEGIN()
  self:draw_pane()
  DISPEND()
end

function State:redraw_list()
  DISPBEGIN()
  self.list:draw()
  self:draw_counts()
  self:draw_pane()
  DISPEND()
end

function State:toggle_tag(index)
  local entry = self.entries[index]
  if not entry then return end
  self.tagged[entry.name] = not self.tagged[entry.name] or nil
  self.list:draw_item(index)
  self:draw_counts()
end

-- The names an operation acts on: the tagged files in the order shown (a name listed by
-- several records once), or the current one.
function State:targets()
  local names, seen = {}, {}
  for _, entry in ipairs(self.entries) do
    if self.tagged[entry.name] and not seen[entry.name] then
      seen[entry.name] = true
      names[#names + 1] = entry.name
    end
  end
  if #names == 0 and self.entries[self.list.current] then
    names[1] = self.entries[self.list.current].name
  end
  return names
end

-- Runs a bulk change with a progress bar in a box over the screen: `work(progress)` is the
-- data layer's one-pass change, which calls `progress(index, count, name)` before each file;
-- the bar shows the file being handled, and Esc stops the change after it (the files done
-- stay done). Then a summary: how many were done, whether Esc stopped it, the failures (the
-- first three; all are in ERRORS.LOG); a change of one file that went well needs none, and
-- `done_notice` says it on the status row instead. Returns the outcome.
local function bulk_with_progress(verb, count, work, state, done_notice)
  local outcome
  ui.popup(function()
    local top = ui.middle(9)
    ui.dialog(top, 14, top + 5, 65, verb)
    ui.say(top + 4, 16, "Esc stops after this file", ui.colour.dialog)
    ui.status(" ~Esc~ stops after this file")
    local function progress(index, total, name)
      ATSAY(top + 1, 16, ui.fit(string.format("%s %s (%d of %d)", verb, name, index, total), 48),
            ui.colour.dialog)
      local filled = (index - 1) * 48 // math.max(total, 1)
      ATSAY(top + 3, 16, string.rep(" ", filled), ui.colour.progress)
      ATSAY(top + 3, 16 + filled, ui.dos(string.rep("░", 48 - filled)), ui.colour.dialog)
      return INKEY() ~= K.ESC
    end
    local ok, result = ui.change(function() return work(progress) end)
    outcome = ok and result or { done = {}, failures = {}, cancelled = true }
    ATSAY(top + 3, 16, string.rep(" ", 48), ui.colour.progress)
  end)
  local failures = outcome.failures
  if count == 1 and #outcome.done == 1 and #failures == 0 and not outcome.cancelled then
    ui.chirp()
    state.notice = done_notice
    return outcome
  end
  local summary = string.format("%s: %d of %d done.", verb, #outcome.done, count)
  if outcome.cancelled then summary = summary .. ";Stopped by Esc." end
  for index, failure in ipairs(failures) do
    if index > 3 then
      summary = summary .. string.format(";... and %d more (see ERRORS.LOG)", #failures - 3)
      break
    end
    summary = summary .. ";" .. failure[1] .. ": " .. ui.message(failure[2]):gsub(";", ",")
  end
  if #failures > 0 then ui.buzz() else ui.chirp() end
  ALERT(ui.dos(summary))
  return outcome
end

-- Clears the tags of the files a bulk change did; those it did not do (it failed for them,
-- or Esc stopped it before them) stay tagged.
function State:untag(outcome)
  for _, name in ipairs(outcome.done) do self.tagged[name] = nil end
end

-- What a change of `names` is called in its question: the name, or the count of files, with
-- the count of records when a name has more than one ("TESS.ZIP (8 records)").
function State:what(names)
  local records = 0
  local wanted = {}
  for _, name in ipairs(names) do wanted[name] = true end
  for _, entry in ipairs(self.entries) do
    if entry.record and wanted[entry.name] then records = records + 1 end
  end
  local what = #names == 1 and names[1] or ui.count(#names, "file")
  if records > #names then what = what .. string.format(" (%d records)", records) end
  return what
end

-- Asks for another area (a pop-up list of them); nil when cancelled.
function State:choose_area(title)
  local others = {}
  for _, area in ipairs(self.app:areas()) do
    if area.number ~= self.area.number then others[#others + 1] = area end
  end
  if #others == 0 then
    ui.alert_failure("There is no other area.")
    return nil
  end
  return ui.popup(function()
    local height = math.min(#others, 10 + ui.last_row() - 24)
    local dialog_top = ui.middle(6) - (height > 10 and (height - 10) // 2 or 0)
    ui.dialog(dialog_top, 20, dialog_top + height + 3, 59, title)
    ui.say(dialog_top + height + 2, 22, "Enter chooses, Esc cancels", ui.colour.dialog)
    ui.status(" ~Enter~ chooses  ~Esc~ cancels")
    local list = ui.list({ top = dialog_top + 1, left = 21, bottom = dialog_top + height,
                           right = 57, count = #others,
                           text = function(i)
                             return string.format(" %5d  %s", others[i].number,
                                                  others[i].name)
                           end,
                           attribute = function() return ui.colour.dialog end,
                           highlight = function() return ui.colour.dialog_highlight end })
    list:draw()
    list:set_areas(200)
    while true do
      local key, code, row = ui.read()
      if key == K.ESC then return nil end
      if key == K.ENTER then return others[list.current] end
      if key then list:key(key) end
      if code then
        local what, index, again = list:click(code, row)
        if what == "row" and again then return others[index] end
      end
    end
  end)
end

function State:move()
  local names = self:targets()
  if #names == 0 then return end
  local target = self:choose_area("Move to area")
  if not target then return end
  if ALERT(string.format("Move %s;to area %d %s?", self:what(names), target.number, target.name),
           { "Move", "Cancel" }) ~= 1 then
    return
  end
  self:untag(bulk_with_progress("Moving", #names, function(progress)
    return self.app:move_files(names, self.area, target, progress)
  end, self, string.format("Moved %s to area %d %s.", names[1], target.number, target.name)))
  self:reload()
end

function State:delete()
  local names = self:targets()
  if #names == 0 then return end
  if ALERT(ui.dos(string.format("Delete %s;file and record?", self:what(names))),
           { "Delete", "Cancel" }) ~= 1 then
    return
  end
  self:untag(bulk_with_progress("Deleting", #names, function(progress)
    return self.app:delete_files(self.area, names, progress)
  end, self, string.format("Deleted %s.", names[1])))
  self:reload()
end

-- The status row of a form.
local form_status = " ~F1~ Help  ~Enter~ takes it  ~Esc~ cancels"

-- Asks for a new name in a one-field form (GET/READ); nil when cancelled or unchanged. The
-- field shows the old name, which the first key typed replaces (@K).
local function ask_name(old)
  return ui.popup(function()
    local top = ui.middle(9)
    ui.dialog(top, 20, top + 4, 59, "Rename")
    ui.say(top + 1, 22, "Old name: " .. old, ui.colour.dialog)
    ui.say(top + 2, 22, "New name:", ui.colour.dialog)
    local getlist = {}
    local get = GET(getlist, top + 2, 32, PADR(old, 12), "@K!")
    ui.status(form_status)
    SETCURSOR(1)
    help.during("files", function() READ(getlist) end)
    SETCURSOR(0)
    if LASTKEY() == K.ESC then return nil end
    local new = get.value:gsub("%s+$", "")
    if new == "" or new == old then return nil end
    return new
  end)
end

function State:rename()
  local entry = self.entries[self.list.current]
  if not entry then return end
  local new = ask_name(entry.name)
  if not new then return end
  -- A name that cannot be taken is refused before the question, for the reason the change
  -- would give.
  local problem = manager.name_problem(new)
  for _, other in ipairs(self.entries) do
    if not problem and other.name == new:upper() then
      problem = string.format("area %d has a file %s already", self.area.number, other.name)
    end
  end
  if problem then
    ui.alert_failure(ui.dos(string.format("%s cannot be renamed to %s:;%s.", entry.name, new,
                                          problem)))
    return
  end
  if ALERT(ui.dos(string.format("Rename %s;to %s?", self:what({ entry.name }), new:upper())),
           { "Rename", "Cancel" }) ~= 1 then
    return
  end
  local ok = ui.change(function() self.app:rename(self.area, entry.name, new) end)
  if ok then
    ui.chirp()
    self.notice = string.format("Renamed %s to %s.", entry.name, new:upper())
    if self.tagged[entry.name] then
      self.tagged[entry.name], self.tagged[new:upper()] = nil, true
    end
    entry.name = new:upper()
  end
  self:reload()
end

-- The description as the editor shows it: one paragraph per line of the record.
local function description_text(lines)
  return table.concat(lines, "\r\n")
end

-- The editor's text back into description lines as the editor showed them: a soft return
-- (where it wrapped a line) and a hard return each end a line; trailing blanks and trailing
-- empty lines go.
local function description_lines(text)
  text = text:gsub("\141\n", "\r\n")
  local lines = {}
  for line in (text .. "\r\n"):gmatch("(.-)\r\n") do
    lines[#lines + 1] = (line:gsub("%s+$", ""))
  end
  while #lines > 0 and lines[#lines] == "" do lines[#lines] = nil end
  return lines
end
screen.description_lines = description_lines

-- Who uploaded `name` into the area, from the newest line of the upload log that names it
-- (FILES.BBS keeps no uploader); nil when the log has none.
function screen.uploader(app, area, name)
  local bytes = dosfile.read(app.paths.uploads)
  local found
  local wanted = "area " .. area.number .. " " .. name .. " "
  for line in (bytes or ""):gmatch("[^\r\n]+") do
    local rest = line:match("^%d+%-%d+%-%d+ %d+:%d+:%d+ (.*)$")
    if rest and rest:sub(1, #wanted) == wanted then
      found = rest:match(" bytes by (.*)$") or found
    end
  end
  return found
end

-- The width the editor wraps descriptions at: the list's own (FileList:wrap_width), at most
-- the editor window's 60 columns.
function State:wrap_width()
  return math.min(60, self.file_list and self.file_list:wrap_width() or 45)
end

-- The status row of the record editor's two parts.
local counter_status = " ~F1~ Help  ~Enter~ takes the counter  ~Esc~ cancels"
local description_status = " ~F1~ Help  ~Ctrl-W~ saves  ~Esc~ cancels  ~Ins~ insert or overwrite"

-- MEMOEDIT's user function in the description: Esc after a change asks before the changes go
-- (32: the key is passed over and editing goes on); every other call takes the editor's own
-- action (0).
local function ask_before_dropping(mode)
  if mode ~= 2 or LASTKEY() ~= K.ESC then return 0 end
  if ALERT("Drop the changes to the description?", { "Drop", "Keep editing" }) == 1 then
    return 0
  end
  return 32
end

-- The record editor: the download counter in a form (with the uploader from the upload log
-- beside it), then the description in MEMOEDIT; saved
-- through the manager (its lock; Retry or Cancel while another node holds it). A new file
-- gets its record first, when the user agrees.
function State:edit()
  local entry = self.entries[self.list.current]
  if not entry then return end
  if entry.flag == "new" then
    if ALERT(ui.dos(entry.name .. " is not in FILES.BBS yet.;Add a record for it?"),
             { "Add", "Cancel" }) ~= 1 then
      return
    end
    local ok = ui.change(function() self.app:import(self.area, "Sysop", { entry.name }) end)
    self:reload()
    if not ok then return end
    entry = self.entries[self.list.current]
  end
  local record = entry.record
  local saved = ui.popup(function()
    local top = ui.middle(4)
    ui.dialog(top, 6, top + 17, 73, "Record " .. entry.name)
    ui.say(top + 1, 8, "Downloads:", ui.colour.dialog)
    ui.say(top + 1, 26, "Enter takes it, Esc cancels", ui.colour.dialog)
    local uploader = screen.uploader(self.app, self.area, entry.name)
    ATSAY(top + 2, 8, ui.fit("Uploader:  " .. (uploader or "not in UPLOADS.LOG"), 62),
          ui.colour.dialog)
    ui.say(top + 3, 8, "Description (Ctrl-W saves, Esc cancels):", ui.colour.dialog)
    ABOX(top + 4, 8, top + 15, 71, ui.frame.single, ui.colour.dialog_frame, ui.colour.list, 0)
    NG_DISP(description_text(record.description), top + 5, 9, top + 14, 70, ui.colour.list)
    local getlist = {}
    local counter = GET(getlist, top + 1, 19, record.downloads or 0, "9999")
    ui.status(counter_status)
    SETCURSOR(1)
    help.during("editor", function() READ(getlist) end)
    if LASTKEY() == K.ESC then
      SETCURSOR(0)
      return nil
    end
    ui.say(top + 1, 26, "Ctrl-W saves, Esc cancels   ", ui.colour.dialog)
    ui.status(description_status)
    local original = description_text(record.description)
    local text = help.during("editor", function()
      return MEMOEDIT(original, top + 5, 9, top + 14, 70, true, ask_before_dropping,
                      self:wrap_width())
    end)
    SETCURSOR(0)
    if LASTKEY() == K.ESC then return nil end
    -- Text the user left as it was keeps its lines, even where the editor wrapped them.
    local lines = text:gsub("\141\n", "") == original and record.description or
                  description_lines(text)
    return { downloads = counter.value, description = lines }
  end)
  if not saved then return end
  local ok = ui.change(function()
    self.app:edit(self.area, entry.name, function(changed)
      changed.description = saved.description
      if changed.downloads or saved.downloads ~= 0 then changed.downloads = saved.downloads end
    end)
  end)
  if ok then
    ui.chirp()
    self.notice = string.format("Saved the record of %s.", entry.name)
  end
  self:reload()
end

local function new_state(app, area)
  local state = setmetatable({ app = app, area = area, tagged = {}, sort_by = "list",
                               rows = layout(), date_of = entry_date }, State)
  -- A bulk change with its progress and summary, for the tools (files_tools.lua).
  function state.bulk(verb, count, work, done_notice)
    return bulk_with_progress(verb, count, work, state, done_notice)
  end
  state.list = ui.list({ top = state.rows.list_top, left = 1, bottom = state.rows.list_bottom,
                         right = 77, count = 0,
                         text = function(i) return state:row_text(i) end,
                         attribute = function(i) return state:row_attribute(i) end })
  return state
end

-- Draws the screen once and returns its state (for a picture, and for measuring the keys:
-- `state.list:key(code)` moves the highlight as the screen does).
function screen.show(app, area)
  local state = new_state(app, area)
  state:load()
  state:draw()
  return state
end

-- The members of an archive in a list (name, size, packed size, date, time, method); Enter
-- or a second click shows a member in the viewer.
local function archive_view(path, name, members)
  local archive_keys = { { "F1", "Help", K.F1 }, { "Enter", "View", K.ENTER },
                         { "Esc", "Back", K.ESC } }
  ui.popup(function()
    ui.page("Archive", archive_keys)
    local last = ui.last_row()
    ABOX(1, 0, last - 1, 79, ui.frame.single, ui.colour.list_frame, ui.colour.list, 0)
    ui.say(1, 2, string.format(" %s  %s ", name, ui.count(#members, "member")),
           ui.colour.list_frame)
    ATSAY(2, 1, string.format("  %-26s %9s %10s %-10s %-8s %s", "Name", "Size", "Packed", "Date",
                              "Time", "Method"), ui.colour.list_head)
    local list = ui.list({ top = 3, left = 1, bottom = last - 2, right = 77, count = #members,
      text = function(i)
        local member = members[i]
        local date = member.date
        return string.format("  %-26s %9d %10s %s-%s-%s %s %s%s", member.name:sub(1, 26),
                             member.size, member.packed and tostring(member.packed) or "-",
                             date:sub(1, 4), date:sub(5, 6), date:sub(7, 8), member.time,
                             member.method, member.folder and "  folder" or "")
      end,
      attribute = function(i)
        return members[i].folder and ui.colour.offline or ui.colour.list
      end })
    list:draw()
    list:set_areas(100)
    while true do
      local key, code, row = ui.read()
      local chosen
      if key == K.ESC then return end
      if key == K.F1 then
        help.show("archive")
      else
        chosen = list:choice(key, code, row)
      end
      local member = chosen and members[chosen]
      if member and not member.folder then
        local bytes = ARC_READ(path, member.name:match("([^/\\]+)$"))
        if bytes then
          viewer.show(name .. " " .. member.name, viewer.lines(bytes))
        else
          ui.alert_failure(ui.dos(member.name .. " cannot be unpacked here.;" ..
                                  (ARC_ERROR() ~= "" and ARC_ERROR() or "")))
        end
      end
    end
  end)
end

-- V: an archive's members, or a file's text in the viewer.
function State:view()
  local entry = self.entries[self.list.current]
  if not entry then return end
  if not entry.file then
    ui.alert_failure(ui.dos(entry.name .. " is offline: the file is not in the folder."))
    return
  end
  local path = dosfile.join(self.area.folder, entry.name)
  if archive.is_archive(entry.name) then
    local members, reason = archive.list(path)
    if not members then
      ui.alert_failure(ui.dos(entry.name .. ": " .. tostring(reason)))
      return
    end
    archive_view(path, entry.name, members)
  else
    local bytes = dosfile.read(path)
    if not bytes then
      ui.alert_failure(ui.dos(entry.name .. " cannot be read."))
      return
    end
    viewer.show(entry.name, viewer.lines(bytes))
  end
end

-- Runs the screen until Esc, the highlight first on `start_name` when it is given.
function screen.run(app, area, start_name)
  local state = new_state(app, area)
  if not state:reload() then return end
  if start_name then state:sort(start_name) end
  local saved_areas = ui.areas_begin()
  state:draw()
  while true do
    local key, code, row, column = ui.read()
    local letter = key and key >= 32 and key < 127 and string.char(key):upper()
    local redraw = false
    if key == K.ESC then break
    elseif key == K.F1 then help.show("files")
    elseif key == K.SPACE then
      state:toggle_tag(state.list.current)
      state.list:go(state.list.current + 1)
      state:moved()
    elseif key == K.ENTER or letter == "E" then state:edit(); redraw = true
    elseif letter == "M" then state:move(); redraw = true
    elseif letter == "V" then state:view()
    elseif letter == "I" then
      import_screen.run(app, area, function(name)
        state:reload()
        state:sort(name)
        state:draw()
        state:edit()
      end)
      state:reload()
      redraw = true
    elseif letter == "R" then state:rename(); redraw = true
    elseif key == 43 then files_tools.tags(state)
    elseif letter == "T" then
      state.notice = files_tools.run(state)
      redraw = true
    elseif key == K.DEL then state:delete(); redraw = true
    elseif letter == "S" then
      for index, name in ipairs(sorts) do
        if name == state.sort_by then state.sort_by = sorts[index % #sorts + 1]; break end
      end
      state:sort(state.entries[state.list.current] and state.entries[state.list.current].name)
      state:redraw_list()
    elseif key and state.list:key(key) then state:moved()
    elseif code == area_code.sort_name or code == area_code.sort_size or
           code == area_code.sort_date then
      state.sort_by = code == area_code.sort_name and "name" or
                      code == area_code.sort_size and "size" or "date"
      state:sort(state.entries[state.list.current] and state.entries[state.list.current].name)
      state:redraw_list()
    elseif code then
      local what, index, again = state.list:click(code, row)
      if what == "row" and column <= 2 then
        state:toggle_tag(index)
        state:moved()
      elseif what == "row" and again then
        state:edit(); redraw = true
      elseif what then
        state:moved()
      end
    end
    if redraw then state:draw() end
  end
  ui.areas_end(saved_areas)
end

return screen
