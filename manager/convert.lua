-- Uploads repacked as ZIP (ARC_ZIP: libarchive's ZIP writer): an ARJ, LZH, RAR, 7z, tar or ZIP
-- file of an area becomes NAME.ZIP with every member's name, bytes and stamp (FILE_ID.DIZ
-- among them), the original file's date and time, and, when the board has one, its advert
-- file (BBSAD.TXT beside the configuration) as one more member. The new ZIP is tested before
-- it takes the original's place; the records follow the new name (a sized record gets the new
-- size). Under the area's lock; a step that fails undoes the ones before.
local archive = require("archive")
local config = require("config")
local dosfile = require("dosfile")
local manager = require("manager")

local convert = {}

convert.advert_name = "BBSAD.TXT"

-- The board's advert file, or nil when it has none.
function convert.advert(app)
  local path = config.beside(app.paths.config, convert.advert_name)
  return dosfile.exists(path) and path or nil
end

local function base_of(name)
  return name:match("^([^.]+)") or name
end

-- Repacks the archive `name` of the area as a ZIP, with the advert when `with_advert`; returns
-- the new name and the count of members written.
function convert.to_zip(app, area, name, with_advert)
  name = name:upper()
  local new = base_of(name) .. ".ZIP"
  local doing = string.format("converting %s of area %d to ZIP", name, area.number)
  return app:run(doing, function()
    manager.check_writable(area)
    if not archive.is_archive(name) then dosfile.refuse(name .. " is no archive") end
    return app.locks:with({ area.number }, function()
      local list = app:read_list(area)
      local files = manager.folder_files(area.folder)
      if not files[name] then
        dosfile.refuse(string.format("area %d has no file %s", area.number, name))
      end
      if new ~= name and (files[new] or list:find(new)) then
        dosfile.refuse(string.format("area %d has a file %s already", area.number, new))
      end
      local source = dosfile.join(area.folder, name)
      local made = dosfile.join(area.folder, base_of(name) .. ".$$Z")
      local kept = dosfile.join(area.folder, base_of(name) .. ".$$O")
      local target = dosfile.join(area.folder, new)
      local step = app:steps(doing)
      step(function()
        if dosfile.exists(made) then dosfile.erase(made) end
        local count = ARC_ZIP(source, made, with_advert and convert.advert(app) or nil)
        if not count or not ARC_TEST(made) then
          dosfile.refuse(name .. " cannot be repacked: " .. ARC_ERROR())
        end
        dosfile.set_stamp(made, dosfile.stamp(source))
      end, function() if dosfile.exists(made) then dosfile.erase(made) end end)
      step(function()
        dosfile.rename(source, kept)
        return function() dosfile.rename(kept, source) end
      end)
      step(function()
        dosfile.rename(made, target)
        return function() dosfile.rename(target, made) end
      end)
      local size = manager.folder_files(area.folder)[new].size
      step(function()
        for _, record in ipairs(list:find_all(name)) do
          if record.sized then
            record.size = size
            list:touch(record)
          end
        end
        if new ~= name then list:rename(name, new) end
        app:write_list(area, list)
      end)
      local erased, failure = pcall(dosfile.erase, kept)
      if not erased then app.logs:failure(doing, failure) end
      local members = ARC_LIST(target)
      return new, members and #members or 0
    end)
  end)
end

return convert
