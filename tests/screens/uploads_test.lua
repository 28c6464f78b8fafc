-- The import screen's upload checks, with the keyboard and the mouse, on a fresh copy of the
-- sample board with more uploads: two copies of an area's files under new names, an archive
-- cut off, and HEXED.ZIP, which the upload log credits to Jane Doe. The flagged ones are
-- marked and told in the pane; accepting one asks first (Cancel, then Accept with a click);
-- one is held with H, another with a click on Hold; the uploader of one is typed. Then the
-- lists, the folders and the logs are checked.
--
--   doslayer run --frontend=headless --drive=C:BOARD uploads_test.lua BOARD
local here = arg[0]:match("^(.*)/[^/]*$") or "."
package.path = here .. "/?.lua;" .. package.path
local walk = require("walk")
local t = require("testing")
local dosfile = require("dosfile")

local board = arg[1]
local escape, down = K.ESC, K.DOWN

local function copy(from, to)
  local source = assert(io.open(board .. "/" .. from, "rb"))
  local bytes = source:read("a")
  source:close()
  local target = assert(io.open(board .. "/" .. to, "wb"))
  target:write(bytes)
  target:close()
  return bytes
end

-- The new uploads get the sample's stamp, so the pictures do not hang on the day they run.
local function prepare_board()
  local lister = copy("FILES/UTIL/LISTER.ZIP", "UPLOAD/COPY.ZIP")
  local file = assert(io.open(board .. "/UPLOAD/CUT.ZIP", "wb"))
  file:write(lister:sub(1, 200))
  file:close()
  local stamp = dosfile.stamp("C:\\FILES\\UTIL\\LISTER.ZIP")
  dosfile.set_stamp("C:\\UPLOAD\\COPY.ZIP", stamp)
  dosfile.set_stamp("C:\\UPLOAD\\CUT.ZIP", stamp)
  copy("FILES/UTIL/SWEEP.ARJ", "UPLOAD/DUP.ARJ")
  dosfile.set_stamp("C:\\UPLOAD\\DUP.ARJ", dosfile.stamp("C:\\FILES\\UTIL\\SWEEP.ARJ"))
  local hexed = io.open(board .. "/UPLOAD/HEXED.ZIP", "rb"):read("a")
  file = assert(io.open(board .. "/BBS/UPLOADS.LOG", "wb"))
  file:write(string.format("2026-12-20 09:00:00 area 1 HEXED.ZIP %d bytes by Jane Doe\r\n",
                           #hexed))
  file:close()
end

local steps = {
  { run = prepare_board, keys = K.ENTER },
  { keys = K.ENTER },
  { keys = "I" },
  -- COPY.ZIP: the same bytes as LISTER.ZIP; CUT.ZIP: cut off; HEXED.ZIP: Jane Doe's.
  { picture = "uploads_flagged", keys = "A" },
  { picture = "uploads_accept_question", keys = escape },
  { keys = { down, "H" } },
  -- DUP.ARJ, the same bytes as SWEEP.ARJ: held with a click on the push-button.
  { picture = "uploads_held", click = { 21, 48 } },
  { picture = "uploads_logged_uploader", keys = "A" },
  { keys = "U" },
  { picture = "uploads_uploader_form", keys = { K.CTRL_Y, "Bob Smith", K.ENTER } },
  { picture = "uploads_typed_uploader", keys = "A" },
  { click = { 13, 33 } },
  { picture = "uploads_done", keys = escape },
  { keys = { escape, K.ENTER } },
}

local differences = walk.run(steps, { "C:\\BBS\\AREAS.CFG", "--lock-wait=0", "--machine-clock" })

t.case("every screen looked as its picture", function()
  t.eq(differences, "", "differences")
end)

local function read(path)
  return (t.read_file(board .. "/" .. path) or "<missing>"):gsub("\r\n", "\n")
end

t.case("the accepted uploads are listed, the held one is in HOLD", function()
  local list = read("FILES/UTIL/FILES.BBS")
  t.truthy(list:find("COPY.ZIP ", 1, true), list)
  t.truthy(list:find("HEXED.ZIP ", 1, true), list)
  t.truthy(not list:find("CUT.ZIP", 1, true), list)
  t.truthy(t.read_file(board .. "/BBS/HOLD/CUT.ZIP"), "CUT.ZIP is held")
  t.truthy(t.read_file(board .. "/BBS/HOLD/DUP.ARJ"), "DUP.ARJ is held")
  t.eq(t.read_file(board .. "/UPLOAD/CUT.ZIP"), nil, "and no longer waits")
end)

t.case("the uploaders and the problems are logged", function()
  local uploaded = read("BBS/UPLOADS.LOG")
  t.truthy(uploaded:find("area 1 HEXED.ZIP 294 bytes by Jane Doe\n$") or
           uploaded:find("area 1 HEXED.ZIP 294 bytes by Jane Doe\n.*COPY.ZIP"), uploaded)
  t.truthy(uploaded:find("area 1 COPY.ZIP 365 bytes by Bob Smith\n", 1, true), uploaded)
  local errors = read("BBS/ERRORS.LOG")
  t.truthy(errors:find("import into area 1 CUT.ZIP: held in C:\\BBS\\HOLD: the archive fails " ..
                       "its test", 1, true), errors)
  t.truthy(errors:find("import into area 1 COPY.ZIP: accepted anyway: the same bytes as " ..
                       "LISTER.ZIP in area 1", 1, true), errors)
end)

t.finish()
