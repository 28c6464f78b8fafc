-- Archive listings and the descriptions inside archives, through the host functions ARC_LIST,
-- ARC_READ and ARC_ERROR (the archives library, reading through the emulated DOS).
local archive = {}

-- The extensions of the archives the manager looks into.
archive.extensions = { ZIP = true, LZH = true, LHA = true, ARJ = true, RAR = true, ["7Z"] = true,
                       TAR = true, TGZ = true }

function archive.is_archive(name)
  local extension = name:match("%.([^.\\]+)$")
  return extension ~= nil and archive.extensions[extension:upper()] == true
end

-- The members: {name, size, packed (nil when the format does not keep it), date "YYYYMMDD",
-- time "HH:MM:SS", method, folder}; nil and the reason when the archive cannot be read.
function archive.list(path)
  local members = ARC_LIST(path)
  if not members then return nil, ARC_ERROR() end
  local list = {}
  for _, member in ipairs(members) do
    list[#list + 1] = {
      name = member[1], size = member[2], packed = member[3] >= 0 and member[3] or nil,
      date = member[4], time = member[5], method = member[6], folder = member[7],
    }
  end
  return list
end

-- The uploader's description inside an archive: the text of FILE_ID.DIZ, else of DESC.SDI;
-- nil when the file is not an archive or has neither, and nil and the reason when the archive
-- cannot be read or the member cannot be unpacked.
function archive.description(path)
  if not archive.is_archive(path) then return nil end
  local text = ARC_READ(path, { "FILE_ID.DIZ", "DESC.SDI" }, 4096)
  if text then return text end
  local reason = ARC_ERROR()
  if reason ~= "" then return nil, reason end
  return nil
end

return archive
