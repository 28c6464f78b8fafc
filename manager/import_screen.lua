-- The import of an area's new files: the files in its folder that no record lists and those
-- waiting in its upload folder, each with the description found inside its archive. A
-- accepts the highlighted file (a record with that description, the upload log, the
-- uploader's statistics: the manager's import of that one file), E accepts it and opens the
-- record editor on it, S skips it; Esc ends. The push-buttons under the pane do the same with
-- the mouse.
local dosfile = require("dosfile")
local help = require("help")
local manager = require("manager")
local ui = require("ui")

local screen = {}

-- The hot-area codes of the push-buttons under the pane.
local button = { accept = 11, edit = 12, skip = 13, done = 14 }

local keys = {
  { "F1", "Help", K.F1 }, { "A", "Accept", 65 }, { "E", "Accept+edit", 69 },
  { "S", "Skip", 83 }, { "Esc", "Done", K.ESC },
}

-- The candidates: {name, size, where ("folder" or "upload"), description {lines}, problem (why
-- the archive's description cannot be read, or nil)}.
function screen.candidates(app, area)
  local found, seen = {}, {}
  local entries = app:entries(area)
  for _, entry in ipairs(entries) do
    if entry.flag == "new" then
      seen[entry.name] = true
      found[#found + 1] = { name = entry.name, size = entry.file.size, where = "folder",
                            path = dosfile.join(area.folder, entry.name) }
    end
  end
  if area.upload and area.upload ~= "" then
    local files, names = manager.folder_files(area.upload)
    for _, name in ipairs(names) do
      if not seen[name] then
        found[#found + 1] = { name = name, size = files[name].size, where = "upload",
                              path = dosfile.join(area.upload, name) }
      end
    end
  end
  for _, candidate in ipairs(found) do
    local description, problem = manager.archive_description(candidate.path)
    candidate.description, candidate.problem = description or {}, problem
  end
  return found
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
  local list = ui.list({ top = 3, left = 1, bottom = 14, right = 77, count = #candidates,
    text = function(i)
      local candidate = candidates[i]
      return string.format(" %-12s %9d  %-6s  %s", candidate.name, candidate.size,
                           candidate.where, candidate.problem and "(the description cannot be read)"
                           or candidate.description[1] or "(no description)")
    end,
    attribute = function() return ui.colour.new end })

  local function draw()
    DISPBEGIN()
    ui.areas_clear()
    ui.page("Import", keys)
    ABOX(1, 0, 15, 79, ui.frame.single, ui.colour.list_frame, ui.colour.list, 0)
    ATSAY(1, 2, string.format(" Import into area %d  %s   %d waiting, %d accepted ",
                              area.number, area.name, #candidates, accepted),
          ui.colour.list_frame)
    ATSAY(2, 1, string.format(" %-12s %9s  %-6s  %s", "Name", "Size", "From", "Description"),
          ui.colour.list_head)
    list.count = #candidates
    list:go(math.min(list.current, math.max(1, #candidates)))
    list:draw()
    ABOX(16, 0, 23, 79, ui.frame.single, ui.colour.details_frame, ui.colour.details, 0)
    local candidate = candidates[list.current]
    if candidate then
      ui.say(16, 2, " Description inside " .. candidate.name .. " ", ui.colour.details_frame)
      local lines = candidate.description
      if candidate.problem then
        lines = { "The description cannot be read:", candidate.problem,
                  "Accepting the file gives it an empty description." }
      end
      for offset = 1, 4 do
        ATSAY(16 + offset, 2, ui.fit(lines[offset] or "", 76), ui.colour.details)
      end
    end
    list:set_areas(100)
    ui.buttons(21, 2, ui.colour.details, { { "Accept", button.accept },
                                           { "Accept and edit", button.edit },
                                           { "Skip", button.skip }, { "Done", button.done } })
    DISPEND()
  end

  local function accept(with_edit)
    local candidate = candidates[list.current]
    if not candidate then return end
    local done, records = ui.change(function()
      return app:import(area, "Sysop", { candidate.name })
    end)
    if not done then return end
    if #records == 0 then
      ui.alert_failure(ui.dos(candidate.name .. " was not imported: see the error log."))
    else
      accepted = accepted + 1
      ui.chirp()
    end
    table.remove(candidates, list.current)
    if with_edit and #records > 0 then edit(candidate.name) end
  end

  draw()
  while true do
    local key, code, row = ui.read()
    local letter = key and key >= 32 and key < 127 and string.char(key):upper()
    if key == K.ESC then break end
    if key == K.F1 then help.show("import")
    elseif letter == "A" then accept(false)
    elseif letter == "E" then accept(true)
    elseif letter == "S" then table.remove(candidates, list.current)
    elseif key then list:key(key)
    elseif code == button.accept then accept(false)
    elseif code == button.edit then accept(true)
    elseif code == button.skip then table.remove(candidates, list.current)
    elseif code == button.done then break
    elseif code then
      list:click(code, row)
    end
    if #candidates == 0 then break end
    draw()
  end
  return accepted
end

return screen
