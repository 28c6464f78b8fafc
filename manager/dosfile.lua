-- Files through the emulated DOS: every read, write, rename, erase, stamp and lock of the
-- application goes through the host's file functions (FOPEN, FREAD, FWRITE, FCREATE, FERASE,
-- FRENAME), the layer's routines (DOSLOCK, F_SETDATE, F_SETTIME, DOS_ERROR) and INT 21h through
-- the register slots, so drives, aliases, confinement and locks hold as they did on DOS.
--
-- A failure raises a Failure (a table with `message`, `code` = FERROR's DOS error code and
-- `dos_error` = DOS_ERROR()); callers catch it with pcall and log it (errors.lua).
--
-- Tests inject a failure into any one changing call (create, write, close of a written file,
-- erase, rename, stamp) with `dosfile.fail_at(n)`: the n-th such call from then on fails
-- before it reaches DOS, with code 29 (write fault), as if DOS had refused it.
local dosfile = {}

local Failure = {}
Failure.__index = Failure
Failure.__tostring = function(failure) return failure.message end

-- The run time's DOSERRTEXT gives the words of the code.
function dosfile.explain(code)
  return string.format("DOS error %d (%s)", code, DOSERRTEXT(code))
end

-- Raises a Failure for `what` with the code given (FERROR's by default).
function dosfile.fail(what, code)
  code = code or FERROR()
  error(setmetatable({
    message = what .. ": " .. dosfile.explain(code),
    code = code,
    dos_error = DOS_ERROR(),
  }, Failure), 0)
end

function dosfile.is_failure(value)
  return getmetatable(value) == Failure
end

-- A failure that is not a DOS call's (a damaged file, a missing record): code 0.
function dosfile.refuse(message)
  error(dosfile.failure(message), 0)
end

-- The failure `refuse` raises, made without raising it.
function dosfile.failure(message)
  return setmetatable({ message = message, code = 0, dos_error = DOS_ERROR() }, Failure)
end

local injected_at = nil

function dosfile.fail_at(n) injected_at = n end

-- Counts one changing call; true when it is the one chosen to fail.
local function injected()
  if injected_at == nil then return false end
  injected_at = injected_at - 1
  if injected_at == 0 then
    injected_at = nil
    return true
  end
  return false
end

local function check_injection(what)
  if injected() then dosfile.fail(what, 29) end
end

local chunk_bytes = 32768

-- Open modes: files are opened in the sharing mode deny none, so that several nodes may read
-- and append to the same files at once (DOS refuses a compatibility-mode open of a file that
-- another program has open); the locks (locks.lua) keep their changes apart.
dosfile.shared_read = 0 + 64
dosfile.shared_read_write = 2 + 64

-- The whole file's bytes; nil and the DOS error code when it cannot be opened.
function dosfile.read(path)
  local handle = FOPEN(path, dosfile.shared_read)
  if handle < 0 then return nil, FERROR() end
  local parts = {}
  local buffer = REF(string.rep(" ", chunk_bytes))
  while true do
    local count = FREAD(handle, buffer, chunk_bytes)
    if FERROR() ~= 0 then
      local code = FERROR()
      FCLOSE(handle)
      dosfile.fail("reading " .. path, code)
    end
    if count > 0 then parts[#parts + 1] = buffer.value:sub(1, count) end
    if count < chunk_bytes then break end
  end
  FCLOSE(handle)
  return table.concat(parts)
end

-- Writes `bytes` from the handle's position; raises when DOS writes fewer.
function dosfile.write_handle(handle, bytes, path)
  local at = 1
  while at <= #bytes do
    local piece = bytes:sub(at, at + chunk_bytes - 1)
    check_injection("writing " .. path)
    local written = FWRITE(handle, piece)
    if written ~= #piece then
      local code = FERROR()
      dosfile.fail("writing " .. path, code ~= 0 and code or 39)
    end
    at = at + #piece
  end
end

-- Creates (or truncates) the file and writes `bytes` into it.
function dosfile.create(path, bytes)
  check_injection("creating " .. path)
  local handle = FCREATE(path, 0)
  if handle < 0 then dosfile.fail("creating " .. path) end
  local ok, failure = pcall(dosfile.write_handle, handle, bytes, path)
  if not ok then
    FCLOSE(handle)
    FERASE(path)
    error(failure, 0)
  end
  if injected() or not FCLOSE(handle) then
    FERASE(path)
    dosfile.fail("closing " .. path, FERROR() ~= 0 and FERROR() or 29)
  end
end

-- Writes `bytes` over the file's bytes from `offset` on (a change that keeps the file's length
-- and is one write: no moment without the file, as `replace` has).
function dosfile.write_at(path, offset, bytes)
  local handle = FOPEN(path, 2)
  if handle < 0 then dosfile.fail("opening " .. path) end
  if FSEEK(handle, offset, 0) ~= offset then
    local code = FERROR()
    FCLOSE(handle)
    dosfile.fail("seeking in " .. path, code ~= 0 and code or 25)
  end
  local ok, failure = pcall(dosfile.write_handle, handle, bytes, path)
  if not ok then
    FCLOSE(handle)
    error(failure, 0)
  end
  if injected() or not FCLOSE(handle) then
    dosfile.fail("closing " .. path, FERROR() ~= 0 and FERROR() or 29)
  end
end

function dosfile.exists(path)
  local handle = FOPEN(path, dosfile.shared_read)
  if handle < 0 then return false end
  FCLOSE(handle)
  return true
end

function dosfile.erase(path)
  check_injection("deleting " .. path)
  if FERASE(path) ~= 0 then dosfile.fail("deleting " .. path) end
end

function dosfile.rename(old, new)
  check_injection("renaming " .. old .. " to " .. new)
  if FRENAME(old, new) ~= 0 then dosfile.fail("renaming " .. old .. " to " .. new) end
end

-- The name a replacement is written under before it takes the file's place: the same name
-- with the extension $$$.
function dosfile.replacement_name(path)
  local base = path:match("^(.-)%.[^.\\:]*$") or path
  return base .. ".$$$"
end

-- Replaces a file so that it is always whole: the new bytes go into NAME.$$$, which is closed
-- before the old file is deleted and the new one renamed into its place. DOS has no rename
-- that replaces, so between the two there is a moment without the file; `recover` (run by
-- every reader under the same lock) completes a replacement that was cut off there.
function dosfile.replace(path, bytes)
  local new = dosfile.replacement_name(path)
  dosfile.create(new, bytes)
  if dosfile.exists(path) then
    local ok, failure = pcall(dosfile.erase, path)
    if not ok then
      FERASE(new)
      error(failure, 0)
    end
  end
  dosfile.rename(new, path)
end

-- Completes a replacement cut off between its delete and its rename; a NAME.$$$ beside an
-- existing file is an unfinished write and is removed.
function dosfile.recover(path)
  local new = dosfile.replacement_name(path)
  if not dosfile.exists(new) then return end
  if dosfile.exists(path) then
    FERASE(new)
  else
    FRENAME(new, path)
  end
end

-- Appends bytes to the end of a file, creating it when missing.
function dosfile.append(path, bytes)
  local handle = FOPEN(path, dosfile.shared_read_write)
  if handle < 0 then
    check_injection("creating " .. path)
    handle = FCREATE(path, 0)
    if handle < 0 then dosfile.fail("creating " .. path) end
  end
  FSEEK(handle, 0, 2)
  local ok, failure = pcall(dosfile.write_handle, handle, bytes, path)
  FCLOSE(handle)
  if not ok then error(failure, 0) end
end

-- INT 21h with the register slots; `set` maps slot accessors to values. Returns whether the
-- carry flag came back clear.
local function dos_call(set)
  for accessor, value in pairs(set) do _G[accessor](value) end
  INTERRUPT(0x21)
  return not REG_CARRY()
end

-- The DOS date and time now: year, month, day, hour, minute, second.
function dosfile.now()
  dos_call({ REG_AX = 0x2A00 })
  local year, month, day = REG_CX(), REG_DH(), REG_DL()
  dos_call({ REG_AX = 0x2C00 })
  return year, month, day, REG_CH(), REG_CL(), REG_DH()
end

-- Sets the DOS date and time (functions 2Bh and 2Dh); false when DOS refuses them.
function dosfile.set_clock(year, month, day, hour, minute, second)
  local date_ok = dos_call({ REG_AX = 0x2B00, REG_CX = year, REG_DX = month << 8 | day })
  date_ok = date_ok and REG_AL() == 0
  dos_call({ REG_AX = 0x2D00, REG_CX = hour << 8 | minute, REG_DX = second << 8 })
  return date_ok and REG_AL() == 0
end

function dosfile.timestamp()
  local year, month, day, hour, minute, second = dosfile.now()
  return string.format("%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second)
end

-- A file's stamp (function 57h of an open handle): {year, month, day, hour, minute, second}.
function dosfile.stamp(path)
  local handle = FOPEN(path, dosfile.shared_read)
  if handle < 0 then dosfile.fail("opening " .. path) end
  local ok = dos_call({ REG_AX = 0x5700, REG_BX = handle })
  local date, time = REG_DX(), REG_CX()
  FCLOSE(handle)
  if not ok then dosfile.fail("reading the date of " .. path, REG_AX()) end
  return {
    year = 1980 + (date >> 9), month = date >> 5 & 15, day = date & 31,
    hour = time >> 11, minute = time >> 5 & 63, second = (time & 31) * 2,
  }
end

-- The two characters F_SETDATE reads as the year field: its arithmetic takes the two
-- characters' codes minus "0" as tens and units, and a value of 80 or more less 80, so years
-- 1980 to 2059 are written as their offset from 1980 ("00" to "79") and later years as the
-- offset plus 80, whose tens go past "9" (2060 is ":0").
local function year_field(year)
  local offset = year - 1980
  if offset < 0 or offset > 127 then dosfile.refuse("no DOS date holds the year " .. year) end
  if offset >= 80 then offset = offset + 80 end
  return string.char(48 + offset // 10, 48 + offset % 10)
end

-- Sets a file's stamp with F_SETDATE and F_SETTIME.
function dosfile.set_stamp(path, stamp)
  check_injection("setting the date of " .. path)
  local date = string.format("%02d/%02d/", stamp.month, stamp.day) .. year_field(stamp.year)
  local time = string.format("%02d:%02d:%02d", stamp.hour, stamp.minute, stamp.second)
  if not F_SETDATE(path, date) then dosfile.fail("setting the date of " .. path, DOS_ERROR()) end
  if not F_SETTIME(path, time) then dosfile.fail("setting the time of " .. path, DOS_ERROR()) end
end

-- Copies a file (to another drive), keeping its date and time; a failure removes the copy.
function dosfile.copy(from, to)
  local source = FOPEN(from, dosfile.shared_read)
  if source < 0 then dosfile.fail("opening " .. from) end
  check_injection("creating " .. to)
  local target = FCREATE(to, 0)
  if target < 0 then
    local code = FERROR()
    FCLOSE(source)
    dosfile.fail("creating " .. to, code)
  end
  local ok, failure = pcall(function()
    local buffer = REF(string.rep(" ", chunk_bytes))
    while true do
      local count = FREAD(source, buffer, chunk_bytes)
      if FERROR() ~= 0 then dosfile.fail("reading " .. from) end
      if count == 0 then break end
      dosfile.write_handle(target, buffer.value:sub(1, count), to)
      if count < chunk_bytes then break end
    end
  end)
  FCLOSE(source)
  FCLOSE(target)
  if ok then ok, failure = pcall(dosfile.set_stamp, to, dosfile.stamp(from)) end
  if not ok then
    FERASE(to)
    error(failure, 0)
  end
end

-- The drive letter of a DOS path ("C" for "C:\X"), or the current drive's.
function dosfile.drive_of(path)
  local letter = path:match("^(%a):")
  if letter then return letter:upper() end
  return CUR_DRIVE():sub(1, 1):upper()
end

-- A file name joined to a folder path.
function dosfile.join(folder, name)
  if folder:sub(-1) == "\\" or folder:sub(-1) == ":" then return folder .. name end
  return folder .. "\\" .. name
end

-- How long a lock is waited for, in seconds of real time.
dosfile.lock_wait_seconds = 10

-- Locks a region of an open handle, retrying while another program holds it (code 33) for at
-- most `lock_wait_seconds` of real time (another node lets go in real time, not in the
-- emulated machine's time). Raises when it stays locked.
function dosfile.lock(handle, offset, length, what)
  local deadline = os.time() + dosfile.lock_wait_seconds
  while true do
    local code = DOSLOCK(handle, 0, offset, length)
    if code == 0 then return end
    if code ~= 33 or os.time() >= deadline then
      dosfile.fail(what .. " is locked by another program", code)
    end
  end
end

function dosfile.unlock(handle, offset, length)
  DOSLOCK(handle, 1, offset, length)
end

return dosfile
