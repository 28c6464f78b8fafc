-- The sysop's tools on the screens, with the keyboard and the mouse, on a fresh copy of the
-- sample board: the areas' Tools (a list for callers written and shown, the statistics), the
-- files' tag menu (by a mask, inverted, none), and the files' Tools: the list written sorted,
-- cleaned (the offline record marked, chosen with a click), descriptions wrapped again, a
-- copy to another area, a conversion to ZIP, the old files asked for and left. Each step
-- compared as a picture; then the files.
--
--   doslayer run --frontend=headless --drive=C:BOARD sysop_test.lua BOARD
local here = arg[0]:match("^(.*)/[^/]*$") or "."
package.path = here .. "/?.lua;" .. package.path
local walk = require("walk")
local t = require("testing")

local board = arg[1]
local enter, escape, down, ctrl_y = K.ENTER, K.ESC, K.DOWN, K.CTRL_Y

-- At most 15 keys a step: the BIOS key buffer holds no more.
local steps = {
  { keys = enter },
  { keys = "T" },
  { picture = "sysop_area_tools", keys = "L" },
  -- The kind is one letter: typing it goes on to the next field.
  { picture = "sysop_list_form", keys = { "A", enter, "1,3", enter, enter, enter } },
  { picture = "sysop_list_shown", keys = escape },
  { picture = "sysop_list_written", keys = { "T", "S" } },
  { picture = "sysop_statistics", keys = escape },
  { keys = enter },
  { keys = "+" },
  { picture = "sysop_tag_menu", keys = "M" },
  { keys = { ctrl_y, "*.ARJ", enter } },
  { picture = "sysop_tagged_by_mask", keys = { "+", "I" } },
  { picture = "sysop_tags_inverted", keys = { "+", "N" } },
  { keys = "T" },
  { picture = "sysop_file_tools", keys = { "S", "N" } },
  { picture = "sysop_sorted", keys = { "T", "L" } },
  -- Remove, Mark or Cancel: Mark with a click.
  { picture = "sysop_clean_question", click = { 14, 38 } },
  { picture = "sysop_cleaned", keys = { "T", "W" } },
  -- Two digits fill the width's field, which ends the form.
  { keys = { ctrl_y, "30" } },
  { picture = "sysop_wrapped", keys = { "T", "C" } },
  { keys = enter },
  { picture = "sysop_copy_question", keys = enter },
  { picture = "sysop_copied", keys = { down, down, "T", "Z" } },
  { picture = "sysop_zip_question", keys = enter },
  -- Half a year on, the files are old: the list of them asks, and Esc leaves them.
  { picture = "sysop_zipped", run = function() pc.setdate(2027, 6, 20) end, keys = { "T", "O" } },
  { keys = { ctrl_y, "1", enter } },
  { picture = "sysop_old_files", keys = escape },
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

t.case("the list for callers holds the areas chosen", function()
  local list = read("BBS/ALLFILES.TXT")
  t.truthy(list:find(" Area 1  Utilities", 1, true) and list:find(" Area 3  Texts", 1, true),
           list)
  t.truthy(not list:find("Area 2", 1, true), list)
end)

t.case("the first area's list: sorted, the offline record marked, wrapped, SWEEP as ZIP", function()
  t.eq(read("FILES/UTIL/FILES.BBS"),
       TOCP437("═══ Utilities ═══\n") ..
       "LISTER.ZIP        365  12-20-26  [03] LISTER 2.1 - a fast text file\n" ..
       "                                  viewer Scrolls, searches,\n" ..
       "                                  prints. Freeware.\n" ..
       "PKLITE.ZIP      41230  03-15-93  [12] (offline) Executable compressor (not on disk)\n" ..
       "SWEEP.ZIP         437  12-20-26  [00] Disk sweeper: finds lost clusters\n" ..
       "                                  and cross-linked files.\n", "the list")
  t.truthy(t.read_file(board .. "/FILES/UTIL/SWEEP.ZIP"), "SWEEP.ZIP is there")
  t.eq(t.read_file(board .. "/FILES/UTIL/SWEEP.ARJ"), nil, "and SWEEP.ARJ no longer")
  t.truthy(read("FILES/GAMES/FILES.BBS"):find("LISTER.ZIP ", 1, true), "the copy's record")
  t.truthy(t.read_file(board .. "/FILES/GAMES/LISTER.ZIP"), "the copy")
end)

t.finish()
