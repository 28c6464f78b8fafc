-- The configuration screen with the keyboard, on a fresh copy of the sample board: an area
-- added (a folder that is not there refused first), moved up, another taken out, the changes
-- written on confirmation; the colours previewed and written; then a change discarded at Esc.
-- Each step compared as a picture; then the configuration's bytes checked: the comment line and
-- the unchanged areas' lines kept, the new order, nothing of the discarded change.
--
--   doslayer run --frontend=headless --drive=C:BOARD config_test.lua BOARD
local here = arg[0]:match("^(.*)/[^/]*$") or "."
package.path = here .. "/?.lua;" .. package.path
local walk = require("walk")
local t = require("testing")

local board = arg[1]
local up, down, enter, escape = K.UP, K.DOWN, K.ENTER, K.ESC
local delete, home, ctrl_y = K.DEL, K.HOME, K.CTRL_Y

t.case("the area lines written in a new order, comments and unchanged lines kept", function()
  local config = require("config")
  local function area(number, name)
    return { number = number, name = name, folder = "C:\\" .. name, format = "plain", level = 0,
             description = "" }
  end
  local a, b, c = area(1, "A"), area(2, "B"), area(3, "C")
  local cases = {
    { what = "swapped, each line keeping its bytes and the place's line end",
      bytes = " 1 |A|C:\\A|plain||0|\n;note\r\n2|B|C:\\B|plain||0|\r\n", areas = { b, a },
      result = "2|B|C:\\B|plain||0|\n;note\r\n 1 |A|C:\\A|plain||0|\r\n" },
    { what = "one taken out, one added after the last area line",
      bytes = "1|A|C:\\A|plain||0|\r\n2|B|C:\\B|plain||0|\r\n;end\r\n", areas = { a, c },
      result = "1|A|C:\\A|plain||0|\r\n3|C|C:\\C|plain||0|\r\n;end\r\n" },
    { what = "all taken out: the comments stay",
      bytes = ";top\r\n1|A|C:\\A|plain||0|\r\n", areas = {}, result = ";top\r\n" },
    { what = "added to an empty file: the header first",
      bytes = "", areas = { a },
      result = "; number|name|folder|format|upload folder|level|description\r\n" ..
               "1|A|C:\\A|plain||0|\r\n" },
    { what = "added after a last line without its end",
      bytes = "1|A|C:\\A|plain||0|", areas = { a, b },
      result = "1|A|C:\\A|plain||0|\r\n2|B|C:\\B|plain||0|\r\n" },
  }
  for _, case in ipairs(cases) do
    t.eq(config.parse(case.bytes, "X.CFG"):with_areas(case.areas), case.result, case.what)
  end
  t.fails("area 1 is there twice", function()
    config.parse("", "X.CFG"):with_areas({ a, area(1, "D") })
  end)
  t.fails("cannot hold |", function()
    config.parse("", "X.CFG"):with_areas({ area(4, "x|y") })
  end)
end)

-- At most 15 keys a step: the BIOS key buffer holds no more.
local steps = {
  { keys = enter },
  { keys = "C" },
  { picture = "config", keys = "A" },
  { picture = "config_add", keys = { "4\r", "Uploads\r" } },
  { keys = "C:\\NOPE\r" },
  { picture = "config_no_folder", keys = { home, ctrl_y, "C:\\UPLOAD\r" } },
  { keys = { "\r", "\r", "5\r" } },
  { keys = { "New uploads\r", "\r" } },
  { picture = "config_added", keys = "-" },
  { picture = "config_moved", keys = { up, delete } },
  { picture = "config_remove", keys = enter },
  { picture = "config_removed", keys = "W" },
  { picture = "config_write", keys = enter },
  { picture = "config_written", keys = "O" },
  { picture = "colours", keys = down },
  { picture = "colours_black", keys = enter },
  { picture = "colours_confirm", keys = enter },
  { picture = "colours_written", keys = "A" },
  { keys = { "9\r", "Scratch\r" } },
  { keys = "C:\\UPLOAD\r" },
  { keys = { "\r", "\r", "\r", "\r", "\r" } },
  { keys = escape },
  { picture = "config_unwritten", keys = "D" },
  { picture = "config_areas", keys = escape },
  { picture = "config_quit_confirm", keys = enter },
  { picture = "config_goodbye" },
}

local differences = walk.run(steps, { "C:\\BBS\\AREAS.CFG", "--lock-wait=0", "--machine-clock" })

t.case("every screen looked as its picture", function()
  t.eq(differences, "", "differences")
end)

t.case("the configuration holds the written changes, comment and untouched lines kept", function()
  t.eq(t.read_file(board .. "/BBS/AREAS.CFG"),
       "; number|name|folder|format|upload folder|level|description\r\n" ..
       "1|Utilities|C:\\FILES\\UTIL|sized|C:\\UPLOAD|10|Disk and file utilities\r\n" ..
       "4|Uploads|C:\\UPLOAD|plain||5|New uploads\r\n" ..
       "3|Texts|C:\\FILES\\TEXTS|plain||0|Board rules and reading\r\n", "AREAS.CFG")
  t.truthy(t.read_file(board .. "/FILES/GAMES/FILES.BBS"), "the removed area's files stay")
end)

t.case("the colours chosen are written beside the configuration and read at the start", function()
  t.eq(t.read_file(board .. "/BBS/COLOURS.CFG"),
       "; colour scheme of the manager's screens\r\nscheme=black\r\n", "COLOURS.CFG")
  local ui = require("ui")
  ui.use_scheme("blue")
  local app = require("manager").open("C:\\BBS\\AREAS.CFG")
  t.eq(require("colour_picker").load(app), "black", "the scheme read")
  t.eq(ui.colour.list, 0x07, "the lists' colour")
  app:close()
end)

t.finish()
