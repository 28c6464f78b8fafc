-- TBROWSEDB and DBEDIT over a table of the database run time, with the screen compared as
-- pictures: scrolling, hitting the top and the bottom, deleted records passed over, a frozen
-- column while panning; DBEDIT's keys and its user function. Run with a scratch folder as C:.
local t = require("testing")

local legend = { [0x07] = ".", [0x70] = "h" }
local function planes(top, left, bottom, right)
  return t.planes(top, left, bottom, right, legend)
end
local lines = t.lines

-- MEMBERS: seven records, the third deleted.
local function members()
  DBCREATE("C:\\MEMBERS", { { "NAME", "C", 8, 0 }, { "CITY", "C", 8, 0 },
                            { "VISITS", "N", 4, 0 } })
  DBUSEAREA(true, nil, "C:\\MEMBERS")
  local rows = { { "ALICE", "PARIS", 12 }, { "BERT", "OSLO", 3 }, { "CAROL", "ROME", 40 },
                 { "DAVE", "LIMA", 7 }, { "ERIN", "BONN", 19 }, { "FRANK", "KIEV", 2 },
                 { "GRACE", "RIGA", 31 } }
  for _, row in ipairs(rows) do
    DBAPPEND()
    for position, value in ipairs(row) do FIELDPUT(position, value) end
  end
  DBGOTO(3)
  DBDELETE()
  DBGOTOP()
end

t.setup(function()
  SETCOLOR("")
  CLS()
end)

t.case("TBROWSEDB: the records in the area's order, scrolling and hitting the ends", function()
  members()
  local browse = TBROWSEDB(0, 0, 3, 19)
  browse:addColumn(TBCOLUMNNEW("Name", function() return FIELDGET(1) end))
  browse:addColumn(TBCOLUMNNEW("Visits", function() return FIELDGET(3) end))
  browse:forceStable()
  t.eq(planes(0, 0, 3, 19), lines("Name     Visits     ", "ALICE            12 ",
                                  "BERT              3 ", "CAROL            40 "))
  for _ = 1, 3 do browse:down() end
  browse:forceStable()
  t.eq(RECNO(), 4)
  t.eq(planes(1, 0, 3, 8), lines("BERT     ", "CAROL    ", "DAVE     "), "scrolled a row")
  browse:goBottom()
  browse:forceStable()
  t.eq(RECNO() .. "," .. browse.rowPos, "7,3")
  browse:down()
  t.truthy(browse.hitBottom, "hitBottom on the last record")
  t.eq(RECNO(), 7, "still on it, not at the end of file")
  browse:goTop()
  browse:up()
  t.truthy(browse.hitTop, "hitTop on the first")
  SETDELETED(true)
  browse:refreshAll()
  browse:forceStable()
  t.eq(planes(1, 0, 3, 8), lines("ALICE    ", "BERT     ", "DAVE     "),
       "SETDELETED: the deleted record passed over")
  SETDELETED(false)
  DBCLOSEAREA()
end)

t.case("TBROWSEDB: a frozen column stays while the others pan", function()
  members()
  local browse = TBROWSEDB(0, 0, 2, 17)
  for position = 1, 3 do
    browse:addColumn(TBCOLUMNNEW(FIELDNAME(position), function() return FIELDGET(position) end))
  end
  browse.freeze = 1
  browse:forceStable()
  t.eq(planes(0, 0, 0, 17), "NAME     CITY     ")
  browse:panEnd()
  browse:forceStable()
  t.eq(planes(0, 0, 1, 17), lines("NAME     VISITS   ", "ALICE           12"),
       "the last column cut at the right edge")
  local _, colours = planes(1, 0, 1, 17)
  t.eq(colours, ".........hhhhhhhhh", "the current column, the last one")
  DBCLOSEAREA()
end)

t.case("DBEDIT: every field by default, the keys move, Esc ends", function()
  members()
  local seen = {}
  t.drive({
    function() seen.first = planes(0, 0, 2, 29) end,
    function() pc.type({ K.DOWN, K.DOWN, K.RIGHT }) end,
    function()
      local text, colours = planes(0, 0, 3, 29)
      seen.moved, seen.colours = text, colours
    end,
    function() pc.type({ K.ESC }) end,
  }, function() return DBEDIT(0, 0, 4, 29) end)
  t.eq(seen.first, lines("NAME     CITY     VISITS      ", "ALICE    PARIS            12  ",
                         "BERT     OSLO              3  "), "the fields, their names as headings")
  t.eq(seen.colours, lines("..............................", "..............................",
                           "..............................", ".........hhhhhhhh............."),
       "CAROL's city, after Down, Down, Right")
  t.eq(RECNO(), 3)
  DBCLOSEAREA()
end)

t.case("DBEDIT's user function: idle, hitting the ends, keys it handles, refresh and quit",
       function()
  members()
  local calls = {}
  local function user(mode, column)
    calls[#calls + 1] = mode .. ":" .. column
    if mode == 4 and LASTKEY() == K.DEL then
      DBDELETE()
      return 2                                       -- read the records again
    end
    if mode == 4 and LASTKEY() == K.ESC then return 0 end
    return 1
  end
  t.drive({
    function() pc.type({ K.UP }) end,               -- at the top: mode 1
    function() pc.type({ K.DEL }) end,              -- a key of its own: mode 4
    function() pc.type({ K.ESC }) end,
  }, function() return DBEDIT(0, 0, 4, 25, { "NAME", "VISITS * 2" }, user, nil,
                              { "Member", "Twice" }) end)
  t.eq(table.concat(calls, " "), "0:1 1:1 0:1 4:1 0:1 4:1", "idle, top, idle, Del, idle, Esc")
  t.truthy(DELETED(), "the first record deleted by the user function")
  t.eq(planes(0, 0, 1, 20), lines("Member   Twice       ", "ALICE            24  "))
  DBCLOSEAREA()
end)

t.finish()
