-- The import of an area's new files: the files in its folder that no record lists and those
-- waiting in its upload folder, each with the description found inside its archive, the
-- uploader the upload log names, and what the upload checks found (uploads.lua: a name another
-- area has, the same bytes as a file of an area, an archive that fails its test), marked "!"
-- in the list and told in the pane. A accepts the highlighted file (a flagged one after a
-- question: accept anyway), E accepts it and opens the record editor on it, S skips it, H
-- moves it to the holding folder, U types its uploader; Esc ends. The push-buttons under the
-- pane do the same with the mouse.
local help = require("help")
local ui = require("ui")
local uploads = require("uploads")

local screen = {}

-- The hot-area codes of the push-buttons under the pane.
local button = { accept = 11, edit = 12, skip = 13, hold = 14, done = 15 }

local keys = {
  { "F1", "Help", K.F1 }, { "A", "Accept", 65 }, { "E", "Accept+edit", 69 },
  { "S", "Skip", 83 }, { "H", "Hold", 72 }, { "U", "Uploader", 85 }, { "Esc", "Done", K.ESC },
}

-- The candidates with what the checks found (see uploads.candidates).
function screen.candidates(app, area)
  return uploads.candidates(app, area)
end

-- The uploader a file is credited to: the one typed here, the upload log's, or Sysop.
local function uploader_of(candidate)
  return candidate.typed_uploader or candidate.uploader or "Sysop"
end

local function uploader_note(candidate)
  if candidate.typed_uploader then return uploader_of(candidate) .. " (typed)" end
  if candidate.uploader then return candidate.uploader .. " (UPLOADS.LOG)" end
  return "Sysop (no line in UPLOADS.LOG)"
end

-- The pane's three rows of text: the problems first, then the description (or why it cannot
-- be read).
local function pane_lines(candidate)
  local lines = {}
  for _, problem in ipairs(candidate.problems) do lines[#lines + 1] = "! " .. problem.text end
  if candidate.problem then
    lines[#lines + 1] = "The description cannot be read: " .. candidate.problem
  else
    for _, line in ipairs(candidate.description) do lines[#lines + 1] = line end
  end
  return lines
end

-- Asks for the uploader's name in a one-field form; nil when cancelled or left blank.
local function ask_uploader(candidate)
  return ui.popup(function()
    local top = ui.middle(9)
    ui.dialog(top, 14, top + 4, 65, "Uploader of " .. candidate.name)
    ui.say(top + 2, 16, "Name:", ui.colour.dialog)
    local getlist = {}
    local get = GET(getlist, top + 2, 22, PADR(uploader_of(candidate), 30))
    ui.status(" ~F1~ Help  ~Enter~ takes it  ~Esc~ cancels")
    SETCURSOR(1)
    help.during("import", function() READ(getlist) end)
    SETCURSOR(0)
    if LASTKEY() == K.ESC then return nil end
    local name = get.value:gsub("%s+$", "")
    return name ~= "" and name or nil
  end)
end

-- Runs the screen; `edit(name)` opens the record editor on an accepted file. Returns the
-- count of files accepted.
function screen.run(app, area, edit)
  local ok, candidates = ui.change(function() return screen.candidates(app, area) end)
  if not ok then return 0 end
  if #candidates == 0 then
    ui.alert_failure(ui.dos(string.format("Area %d has no new files and no uploads waiting.",
                                          area.number)))
    return 0
  end
  local accepted = 0
  -- The pane of eight rows above the status row, the list above it (12 rows in 25).
  local pane_top = ui.last_row() - 8
  local list = ui.list({ top = 3, left = 1, bottom = pane_top - 2, right = 77,
                         count = #candidates,
    text = function(i)
      local candidate = candidates[i]
      return string.format(" %-12s %9d  %-6s %s %s", candidate.name, candidate.size,
                           candidate.where, #candidate.problems > 0 and "!" or " ",
                           candidate.problem and "(the description cannot be read)"
                           or candidate.description[1] or "(no description)")
    end,
    attribute = function(i)
      return #candidates[i].problems > 0 and ui.colour.offline or ui.colour.new
    end })

  local function draw()
    DISPBEGIN()
    ui.areas_clear()
    ui.page("Import", keys)
    ABOX(1, 0, pane_top - 1, 79, ui.frame.single, ui.colour.list_frame, ui.colour.list, 0)
    ATSAY(1, 2, string.format(" Import into area %d  %s   %d waiting, %d accepted ",
                              area.number, area.name, #candidates, accepted),
          ui.colour.list_frame)
    ATSAY(2, 1, string.format(" %-12s %9s  %-6s %s %s", "Name", "Size", "From", " ",
                              "Description"), ui.colour.list_head)
    list.count = #candidates
    list:go(math.min(list.current, math.max(1, #candidates)))
    list:draw()
    ABOX(pane_top, 0, pane_top + 7, 79, ui.frame.single, ui.colour.details_frame,
         ui.colour.details, 0)
    local candidate = candidates[list.current]
    if candidate then
      ui.say(pane_top, 2, " " .. candidate.name .. " ", ui.colour.details_frame)
      ATSAY(pane_top + 1, 2, ui.fit(ui.dos("Uploader: ") .. uploader_note(candidate), 76),
            ui.colour.details)
      local lines = pane_lines(candidate)
      for offset = 1, 3 do
        ATSAY(pane_top + 1 + offset, 2, ui.fit(lines[offset] or "", 76), ui.colour.details)
      end
    end
    list:set_areas(100)
    ui.buttons(pane_top + 5, 2, ui.colour.details, { { "Accept", button.accept },
                                                     { "Accept and edit", button.edit },
                                                     { "Skip", button.skip },
                                                     { "Hold", button.hold },
                                                     { "Done", button.done } })
    DISPEND()
  end

  -- After a file went in or out the others are checked again: one may now be a duplicate of
  -- the file accepted.
  local function check_again()
    local refreshed, survey = ui.change(function() return uploads.survey(app) end)
    if not refreshed then return end
    for _, candidate in ipairs(candidates) do
      candidate.problems = uploads.problems(survey, area, candidate)
    end
  end

  local function accept(with_edit)
    local candidate = candidates[list.current]
    if not candidate then return end
    if #candidate.problems > 0 and
       ALERT(ui.dos(candidate.name .. ": " .. uploads.reasons(candidate.problems):gsub(";", ",") ..
                    ";Accept it anyway?"), { "Accept", "Cancel" }) ~= 1 then
      return
    end
    local done, records = ui.change(function()
      return uploads.import(app, area, { { candidate = candidate, action = "accept",
                                           uploader = uploader_of(candidate) } })
    end)
    if not done then return end
    if #records == 0 then
      ui.alert_failure(ui.dos(candidate.name .. " was not imported: see the error log."))
    else
      accepted = accepted + 1
      ui.chirp()
    end
    table.remove(candidates, list.current)
    check_again()
    if with_edit and #records > 0 then edit(candidate.name) end
  end

  local function skip()
    local candidate = candidates[list.current]
    if not candidate then return end
    uploads.import(app, area, { { candidate = candidate, action = "skip" } })
    table.remove(candidates, list.current)
  end

  local function hold()
    local candidate = candidates[list.current]
    if not candidate then return end
    local done = ui.change(function()
      uploads.import(app, area, { { candidate = candidate, action = "hold" } })
    end)
    if done then
      ui.chirp()
      table.remove(candidates, list.current)
    end
  end

  local function type_uploader()
    local candidate = candidates[list.current]
    if not candidate then return end
    candidate.typed_uploader = ask_uploader(candidate) or candidate.typed_uploader
  end

  local letter_actions = {
    A = function() accept(false) end, E = function() accept(true) end, S = skip, H = hold,
    U = type_uploader,
  }
  local button_actions = {
    [button.accept] = function() accept(false) end, [button.edit] = function() accept(true) end,
    [button.skip] = skip, [button.hold] = hold,
  }

  draw()
  while true do
    local key, code, row = ui.read()
    local action = key and letter_actions[ui.letter(key)] or code and button_actions[code]
    if key == K.ESC or code == button.done then break end
    if key == K.F1 then help.show("import")
    elseif action then action()
    elseif key then list:key(key)
    elseif code then list:click(code, row)
    end
    if #candidates == 0 then break end
    draw()
  end
  return accepted
end

return screen
