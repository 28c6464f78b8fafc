-- The locks that keep several nodes apart while they change the manager's files: regions of
-- one lock file, AREAS.LCK beside the configuration, locked with DOSLOCK (DOS function 5Ch).
-- The file holds no data; its regions stand for what they guard:
--
--   byte 0                the configuration
--   byte N (1-65535)      the file list of area N
--   byte 65536            the error log
--   byte 65537            the upload log
--   byte 65538            the creation of the user table
--   byte 65539            the duplicate index (FILES.CRC)
--
-- A change takes the lock, re-reads what it changes, writes it and lets go. Several areas are
-- locked in rising order, so two nodes never wait for each other in a circle.
local dosfile = require("dosfile")

local locks = {}

locks.configuration = 0
locks.error_log = 65536
locks.upload_log = 65537
locks.user_table = 65538
locks.duplicate_index = 65539

local Locks = {}
Locks.__index = Locks

function locks.open(path)
  local handle = FOPEN(path, dosfile.shared_read_write)
  if handle < 0 then
    handle = FCREATE(path, 0)
    if handle < 0 then dosfile.fail("making the lock file " .. path) end
    FCLOSE(handle)
    handle = FOPEN(path, dosfile.shared_read_write)
    if handle < 0 then dosfile.fail("opening the lock file " .. path) end
  end
  return setmetatable({ path = path, handle = handle, held = {} }, Locks)
end

local function region_name(region)
  if region == locks.configuration then return "the configuration" end
  if region == locks.error_log then return "the error log" end
  if region == locks.upload_log then return "the upload log" end
  if region == locks.duplicate_index then return "the duplicate index" end
  if region == locks.user_table then return "the user table" end
  return "area " .. region
end

-- Runs `work` with the regions locked (each once, in rising order); lets them go however
-- `work` ends, and passes on its results or its error. A region this program holds already
-- is not locked twice.
function Locks:with(regions, work)
  local sorted, seen = {}, {}
  for _, region in ipairs(regions) do
    if not seen[region] and not self.held[region] then
      seen[region] = true
      sorted[#sorted + 1] = region
    end
  end
  table.sort(sorted)
  local taken = {}
  local results = table.pack(pcall(function()
    for _, region in ipairs(sorted) do
      dosfile.lock(self.handle, region, 1, region_name(region))
      taken[#taken + 1] = region
      self.held[region] = true
    end
    return work()
  end))
  for index = #taken, 1, -1 do
    dosfile.unlock(self.handle, taken[index], 1)
    self.held[taken[index]] = nil
  end
  if not results[1] then error(results[2], 0) end
  return table.unpack(results, 2, results.n)
end

function Locks:close()
  if self.handle then FCLOSE(self.handle) end
  self.handle = nil
end

return locks
