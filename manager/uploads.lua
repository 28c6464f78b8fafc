-- The checks an upload passes before it enters an area, and the import that makes them: a
-- file of that name in another area, the same bytes (size and CRC-32, from the duplicate
-- index) as a file of any area, and an archive that fails its test (every member read whole
-- and checked). Each upload (a new file of the area's folder, or one waiting in its upload
-- folder) is then accepted (imported, with its problems logged as accepted), skipped (it
-- stays where it is; a problem is logged as the reason it was refused) or held (moved to the
-- holding folder beside the configuration, HOLD, and logged). The uploader of each is the one
-- the upload log names for it, or the name given.
local archive = require("archive")
local config = require("config")
local dosfile = require("dosfile")
local duplicates = require("duplicates")
local manager = require("manager")

local uploads = {}

uploads.hold_name = "HOLD"

-- The holding folder: HOLD beside the configuration.
function uploads.hold_folder(app)
  return config.beside(app.paths.config, uploads.hold_name)
end

-- Who uploaded `name`: the newest line of the upload log that names it (in any area, with the
-- size when one is given), nil when none does. The board's own upload routine writes these
-- lines as the manager does ("... area N NAME SIZE bytes by USER").
function uploads.logged_uploader(app, name, size)
  local bytes = dosfile.read(app.paths.uploads)
  local found
  local wanted = name:upper()
  for line in (bytes or ""):gmatch("[^\r\n]+") do
    local logged, logged_size, user =
      line:match("^%d+%-%d+%-%d+ %d+:%d+:%d+ area %d+ (%S+) (%d+) bytes by (.+)$")
    if logged and logged:upper() == wanted and (not size or tonumber(logged_size) == size) then
      found = user
    end
  end
  return found
end

-- Where every name is: name -> the numbers of the areas that list it or hold a file of it.
local function names_of_areas(app)
  local where = {}
  local function note(name, number)
    local areas = where[name] or {}
    where[name] = areas
    areas[number] = true
  end
  for _, area in ipairs(app:areas()) do
    local ok, list = pcall(app.read_list, app, area)
    if ok then
      for _, record in ipairs(list:records()) do note(record.name, area.number) end
    end
    local listed, files = pcall(manager.folder_files, area.folder)
    if listed then
      for name in pairs(files) do note(name, area.number) end
    end
  end
  return where
end

-- What the checks of one import share: where every name is, and the duplicate index.
function uploads.survey(app)
  return { names = names_of_areas(app),
           index = duplicates.refresh(app, function(area)
             return (manager.folder_files(area.folder))
           end) }
end

-- The problems of an upload of `area` (a candidate {name, size, path, where}): a list of
-- {kind "name"|"bytes"|"damaged", text}, empty when it may go in.
function uploads.problems(survey, area, candidate)
  local problems = {}
  local others = {}
  for number in pairs(survey.names[candidate.name] or {}) do
    if number ~= area.number then others[#others + 1] = number end
  end
  table.sort(others)
  for _, number in ipairs(others) do
    problems[#problems + 1] = { kind = "name", text = string.format("area %d has a file %s",
                                                                   number, candidate.name) }
  end
  local except = candidate.where == "folder" and { area = area.number, name = candidate.name }
  -- An upload another node took meanwhile cannot be read: it has no bytes to compare.
  local compared, same = pcall(duplicates.same_bytes, survey.index, candidate.path,
                               candidate.size, except or nil)
  for _, entry in ipairs(compared and same or {}) do
    problems[#problems + 1] = { kind = "bytes", text = string.format(
      "the same bytes as %s in area %d", entry.name, entry.area) }
  end
  if archive.is_archive(candidate.name) and not ARC_TEST(candidate.path) then
    problems[#problems + 1] = { kind = "damaged", text = "the archive fails its test: " ..
                                                         ARC_ERROR() }
  end
  return problems
end

-- The problems as one line ("; " between them).
function uploads.reasons(problems)
  local texts = {}
  for _, problem in ipairs(problems) do texts[#texts + 1] = problem.text end
  return table.concat(texts, "; ")
end

-- The area's uploads: {name, size, where ("folder": a new file of the area's folder, "upload":
-- waiting in its upload folder), path, description {lines}, problem (why the description
-- cannot be read, or nil), problems (the checks'), uploader (the upload log's, or nil)}.
function uploads.candidates(app, area, survey)
  survey = survey or uploads.survey(app)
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
    candidate.problems = uploads.problems(survey, area, candidate)
    candidate.uploader = uploads.logged_uploader(app, candidate.name, candidate.size)
  end
  return found
end

-- Moves an upload to the holding folder (made when missing), keeping its stamp; a file of
-- that name held before is replaced.
function uploads.hold(app, area, candidate)
  local folder = uploads.hold_folder(app)
  local target = dosfile.join(folder, candidate.name)
  app:run(string.format("holding %s of area %d", candidate.name, area.number), function()
    manager.check_writable(area)
    if not ISDIR(folder) and not MKDIR(folder) then
      dosfile.fail("making the holding folder " .. folder, DOS_ERROR())
    end
    if dosfile.exists(target) then dosfile.erase(target) end
    if dosfile.drive_of(candidate.path) == dosfile.drive_of(target) then
      dosfile.rename(candidate.path, target)
    else
      dosfile.copy(candidate.path, target)
      dosfile.erase(candidate.path)
    end
  end)
  app.logs:failure(string.format("import into area %d %s", area.number, candidate.name),
                   "held in " .. folder .. ": " .. uploads.reasons(candidate.problems))
  return target
end

-- Imports the uploads chosen: `choices` is a list of {candidate, action "accept"|"hold"|
-- "skip", uploader}. Held ones go to the holding folder; a skipped one with problems is
-- logged as refused; the accepted ones are imported (each uploader credited with theirs),
-- their problems logged as accepted. Returns the records added and the candidates held.
function uploads.import(app, area, choices, progress)
  local by_uploader, order, held = {}, {}, {}
  for _, choice in ipairs(choices) do
    local candidate = choice.candidate
    local doing = string.format("import into area %d %s", area.number, candidate.name)
    if choice.action == "hold" then
      uploads.hold(app, area, candidate)
      held[#held + 1] = candidate
    elseif choice.action == "skip" then
      if #candidate.problems > 0 then
        app.logs:failure(doing, "refused: " .. uploads.reasons(candidate.problems))
      end
    else
      if #candidate.problems > 0 then
        app.logs:failure(doing, "accepted anyway: " .. uploads.reasons(candidate.problems))
      end
      local uploader = choice.uploader or candidate.uploader or "Sysop"
      if not by_uploader[uploader] then
        by_uploader[uploader] = {}
        order[#order + 1] = uploader
      end
      local names = by_uploader[uploader]
      names[#names + 1] = candidate.name
    end
  end
  local added = {}
  for _, uploader in ipairs(order) do
    for _, record in ipairs(app:import(area, uploader, by_uploader[uploader], progress)) do
      added[#added + 1] = record
    end
  end
  table.sort(added, function(a, b) return a.name < b.name end)
  return added, held
end

return uploads
