-- The error log (ERRORS.LOG) and the upload log (UPLOADS.LOG) beside the configuration: text
-- files of CR LF lines that the manager only appends to, each line under its lock.
--
--   ERRORS.LOG:  2026-12-23 19:45:02 move GAME.ZIP 1 2: renaming C:\A1\GAME.ZIP to
--                C:\A2\GAME.ZIP: DOS error 5 (access denied) [FERROR 5, DOS_ERROR 5]
--   UPLOADS.LOG: 2026-12-23 19:45:02 area 1 GAME.ZIP 12345 bytes by Jane Doe
local dosfile = require("dosfile")
local locks = require("locks")

local logs = {}

local Logs = {}
Logs.__index = Logs

function logs.open(error_path, upload_path, lock_set)
  return setmetatable({ error_path = error_path, upload_path = upload_path, locks = lock_set },
                      Logs)
end

local function one_line(text)
  return (text:gsub("[\r\n]+", " "))
end

-- Appends a failure (a Failure or any error value) with what was being done. A failure to log
-- is not raised: the caller is already reporting one.
function Logs:failure(doing, failure)
  local message, code, dos_error
  if dosfile.is_failure(failure) then
    message, code, dos_error = failure.message, failure.code, failure.dos_error
  else
    message, code, dos_error = tostring(failure), 0, DOS_ERROR()
  end
  local line = string.format("%s %s: %s [FERROR %d, DOS_ERROR %d]\r\n", dosfile.timestamp(),
                             one_line(doing), one_line(message), code, dos_error)
  pcall(function()
    self.locks:with({ locks.error_log }, function() dosfile.append(self.error_path, line) end)
  end)
end

-- Appends a line for each file ({name, size}) uploaded to an area, all in one write.
function Logs:uploads(area_number, files, uploader)
  local lines = {}
  local stamp = dosfile.timestamp()
  for _, file in ipairs(files) do
    lines[#lines + 1] = string.format("%s area %d %s %d bytes by %s\r\n", stamp, area_number,
                                      file.name, file.size, one_line(uploader))
  end
  self.locks:with({ locks.upload_log },
                  function() dosfile.append(self.upload_path, table.concat(lines)) end)
end

-- The error log's lines (without their endings), oldest first; none when there is no log.
function Logs:errors()
  local bytes = dosfile.read(self.error_path)
  local lines = {}
  for line in (bytes or ""):gmatch("([^\r\n]+)") do lines[#lines + 1] = line end
  return lines
end

return logs
