-- The manager's changes of many files on the screens, with the keyboard, on a fresh copy of the
-- sample board whose first list names LISTER.ZIP in two records: the move's question counts
-- the records, Esc typed with the answer stops the move before a file (nothing moved), the
-- move then done moves the file with both records, the rename form's old name is replaced by
-- the first key typed, the editor writes a long new line wrapped as it showed it, and the
-- import names an upload whose archive cannot be read. Then the lists are checked.
--
--   doslayer run --frontend=headless --drive=C:BOARD bulk_test.lua BOARD
local here = arg[0]:match("^(.*)/[^/]*$") or "."
package.path = here .. "/?.lua;" .. package.path
local walk = require("walk")
local t = require("testing")

local board = arg[1]
local enter, escape, space, insert, ctrl_w = 13, 27, 32, 22, 23

-- The board as the walk wants it: a second record for LISTER.ZIP, and an upload that only
-- looks like an archive.
local function prepare_board()
  local file = assert(io.open(board .. "/FILES/UTIL/FILES.BBS", "ab"))
  file:write("LISTER.ZIP        365  12-20-26  Listed again under viewers\r\n")
  file:close()
  file = assert(io.open(board .. "/UPLOAD/BROKEN.ZIP", "wb"))
  file:write("PK\3\4 this upload was cut off in the transfer")
  file:close()
end

local steps = {
  { run = prepare_board, keys = enter },
  { keys = enter },
  { keys = { space, "M" } },
  { picture = "bulk_move_choose", keys = enter },
  { picture = "bulk_move_confirm", keys = { enter, escape } },
  { picture = "bulk_move_stopped", keys = enter },
  { picture = "bulk_still_tagged", keys = { "M", enter, enter } },
  { picture = "bulk_move_done" },
  { keys = "R" },
  { picture = "bulk_rename_form", keys = "S.ARJ" },
  { picture = "bulk_rename_typed", keys = enter },
  { keys = enter },
  { keys = { "E", enter } },
  -- The keyboard's buffer holds 15 keys: the long line goes in a few at a time.
  { keys = { insert, "A much longer " } },
  { keys = "first line that" },
  { keys = " the editor wra" },
  { keys = "ps at the width" },
  { picture = "bulk_editor_wrapped", keys = { " of the list ", ctrl_w } },
  { picture = "bulk_edited", keys = "I" },
  { picture = "bulk_import_problem", keys = escape },
  { keys = escape },
  { keys = { escape, enter } },
}

local differences = walk.run(steps, { "C:\\BBS\\AREAS.CFG", "--lock-wait=0", "--machine-clock" })

t.case("every screen looked as its picture", function()
  t.eq(differences, "", "differences")
end)

local function read(path)
  return (t.read_file(board .. "/" .. path) or "<missing>"):gsub("\r\n", "\n")
end

t.case("the file moved with both its records, and the edit is wrapped as it was shown", function()
  t.eq(read("FILES/UTIL/FILES.BBS"),
       TOCP437("═══ Utilities ═══\n") ..
       "S.ARJ             285  12-20-26  [00] A much longer first line that the editor\n" ..
       "                                  wraps at the width of the list Disk sweeper:\n" ..
       "                                  finds lost clusters\n" ..
       "                                  and cross-linked files.\n" ..
       "PKLITE.ZIP      41230  03-15-93  [12] Executable compressor (not on disk)\n",
       "the first area's list")
  local games = read("FILES/GAMES/FILES.BBS")
  local _, count = games:gsub("\nLISTER.ZIP ", "")
  t.eq(count, 2, "both records of LISTER.ZIP in the second area: " .. games)
  t.truthy(t.read_file(board .. "/FILES/GAMES/LISTER.ZIP"), "LISTER.ZIP was moved")
  t.truthy(t.read_file(board .. "/FILES/UTIL/S.ARJ"), "SWEEP.ARJ was renamed")
end)

t.finish()
