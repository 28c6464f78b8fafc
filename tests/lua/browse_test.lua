-- The browse objects over an array, with the program's skip, top and bottom blocks: the screen
-- as pictures after stabilizing, step by step; scrolling, pages, the ends and hitTop and
-- hitBottom; panning with frozen columns; colour blocks, colorRect and the highlight; the
-- column methods and the names in any case.
local t = require("testing")

local legend = { [0x17] = ".", [0x70] = "h", [0x14] = "r", [0x1E] = "y" }
local function planes(top, left, bottom, right)
  return t.planes(top, left, bottom, right, legend)
end
local lines = t.lines

local files = {
  { "ALPHA.ZIP", 12034, "03/01/94" }, { "BETA.ARJ", 880, "03/02/94" },
  { "GAMMA.LZH", -1, "03/03/94" }, { "DELTA.TXT", 42, "03/04/94" },
  { "EPSILON.ZIP", 99999, "03/05/94" }, { "ZETA.ZIP", 7, "03/06/94" },
  { "ETA.ZIP", 5, "03/07/94" }, { "THETA.ZIP", 6, "03/08/94" },
}

-- A browse of `data` in the window, its blocks moving an index; the index is returned too.
local function array_browse(data, top, left, bottom, right)
  local browse = TBROWSENEW(top, left, bottom, right)
  local position = { index = 1, skips = 0 }
  browse.skipBlock = function(rows)
    position.skips = position.skips + 1
    local to = math.max(1, math.min(#data, position.index + rows))
    local moved = to - position.index
    position.index = to
    return moved
  end
  browse.goTopBlock = function() position.index = 1 end
  browse.goBottomBlock = function() position.index = #data end
  return browse, position
end

-- The file list: Name, Size (two heading lines, a footing, negative sizes in pair 3) and Date,
-- with line-drawing separators.
local function file_browse(top, left, bottom, right)
  local browse, position = array_browse(files, top, left, bottom, right)
  browse.headSep = TOCP437("═╤═")
  browse.colSep = TOCP437(" │ ")
  browse.footSep = TOCP437("═╧═")
  browse.colorSpec = "W/B,N/W,R/B,GR+/B"
  browse:addColumn(TBCOLUMNNEW("Name", function() return files[position.index][1] end))
  local size = TBCOLUMNNEW("Size;bytes", function() return files[position.index][2] end)
  size.width = 6
  size.footing = "total"
  size.colorBlock = function(value) return value < 0 and { 3, 2 } or { 1, 2 } end
  browse:addColumn(size)
  browse:addColumn(TBCOLUMNNEW("Date", function() return files[position.index][3] end))
  return browse, position
end

t.setup(function()
  SETCOLOR("W/B,N/W")
  CLS()
end)

t.case("a browse stabilizes a step at a time: the headings first, then a row each call",
       function()
  local browse = file_browse(1, 2, 9, 30)
  t.eq(browse:stabilize(), false, "the first step")
  t.eq(planes(1, 2, 5, 30), lines(
    "          │ Size   │         ",
    "Name      │ bytes  │ Date    ",
    "══════════╤════════╤═════════",
    "                             ",
    "                             "), "headings and the separator, no row yet")
  t.eq(browse:stabilize(), false, "the second step")
  t.eq(planes(4, 2, 5, 30), lines(
    "ALPHA.ZIP │  12034 │ 03/01/94",
    "                             "), "one row")
  local steps = 2
  while not browse:stabilize() do steps = steps + 1 end
  t.eq(steps, browse.rowCount, "a step for the headings and one a row, the last one stable")
  t.truthy(browse.stable, "stable")
  local text, colours = planes(1, 2, 9, 30)
  t.eq(text, lines(
    "          │ Size   │         ",
    "Name      │ bytes  │ Date    ",
    "══════════╤════════╤═════════",
    "ALPHA.ZIP │  12034 │ 03/01/94",
    "BETA.ARJ  │    880 │ 03/02/94",
    "GAMMA.LZH │     -1 │ 03/03/94",
    "DELTA.TXT │     42 │ 03/04/94",
    "══════════╧════════╧═════════",
    "          │ total  │         "), "the whole browse")
  t.eq(colours, lines(
    ".............................",
    ".............................",
    ".............................",
    "hhhhhhhhh....................",
    ".............................",
    "............rrrrrr...........",
    ".............................",
    ".............................",
    "............................."), "the current cell highlighted, a negative size in red")
  t.eq(browse.rowCount, 4)
  t.eq(ROW() .. "," .. COL(), "4,2", "the cursor on the current cell")
end)

t.case("Down and Up scroll at the window's edges and stop at the data's ends", function()
  local browse, position = file_browse(1, 2, 9, 30)
  browse:forceStable()
  for _ = 1, 4 do browse:down() end
  browse:forceStable()
  t.eq(browse.rowPos, 4, "the last row of the window")
  t.eq(position.index, 5)
  t.eq(planes(4, 2, 7, 30), lines(
    "BETA.ARJ  │    880 │ 03/02/94",
    "GAMMA.LZH │     -1 │ 03/03/94",
    "DELTA.TXT │     42 │ 03/04/94",
    "EPSILON.Z │  99999 │ 03/05/94"), "scrolled up a row; Name keeps the width of its first value")
  local _, colours = planes(4, 2, 7, 30)
  t.eq(colours, lines(
    ".............................",
    "............rrrrrr...........",
    ".............................",
    "hhhhhhhhh...................."), "the highlight went along; the old one is gone")
  for _ = 1, 5 do browse:down() end
  browse:forceStable()
  t.truthy(browse.hitBottom, "hitBottom at the last row")
  t.eq(planes(7, 2, 7, 10), "THETA.ZIP", "the last row at the bottom")
  browse:up()
  t.truthy(not browse.hitBottom, "a move clears hitBottom")
  for _ = 1, 9 do browse:up() end
  browse:forceStable()
  t.truthy(browse.hitTop, "hitTop at the first row")
  t.eq(browse.rowPos, 1)
  t.eq(planes(4, 2, 4, 10), "ALPHA.ZIP")
end)

t.case("pages, the ends, and the window kept full where the data allows", function()
  local browse, position = file_browse(1, 2, 9, 30)
  browse:forceStable()
  browse:down()
  browse:pageDown()
  browse:forceStable()
  t.eq(position.index, 6, "a page on from the second row")
  t.eq(browse.rowPos, 2, "the same row of the window")
  t.eq(planes(4, 2, 7, 10), lines("EPSILON.Z", "ZETA.ZIP ", "ETA.ZIP  ", "THETA.ZIP"))
  browse:pageDown()
  browse:forceStable()
  t.eq(position.index, 8, "as far as the data goes")
  t.eq(browse.rowPos, 4, "the window still full")
  browse:pageDown()
  t.truthy(browse.hitBottom, "nothing further")
  browse:pageUp()
  browse:forceStable()
  t.eq(position.index, 4)
  t.eq(planes(4, 2, 7, 10), lines("ALPHA.ZIP", "BETA.ARJ ", "GAMMA.LZH", "DELTA.TXT"))
  browse:pageUp()
  browse:forceStable()
  t.eq(position.index .. "," .. browse.rowPos, "1,1", "to the first row")
  browse:pageUp()
  t.truthy(browse.hitTop, "nothing before")
  browse:goBottom()
  browse:forceStable()
  t.eq(position.index .. "," .. browse.rowPos, "8,4", "goBottom: the last row at the bottom")
  t.eq(planes(4, 2, 4, 10), "EPSILON.Z")
  browse:goTop()
  browse:forceStable()
  t.eq(position.index .. "," .. browse.rowPos, "1,1")
  t.eq(planes(4, 2, 4, 10), "ALPHA.ZIP")
end)

t.case("fewer rows than the window: the rest is blank and Down stops at the last", function()
  local short = { { "ONE" }, { "TWO" } }
  local browse, position = array_browse(short, 0, 0, 4, 9)
  browse:addColumn(TBCOLUMNNEW("Item", function() return short[position.index][1] end))
  browse:forceStable()
  t.eq(planes(0, 0, 4, 9), lines("Item      ", "ONE       ", "TWO       ", "          ",
                                 "          "))
  browse:down()
  browse:down()
  t.truthy(browse.hitBottom, "at the last row")
  browse:forceStable()
  t.eq(browse.rowPos, 2)
end)

t.case("panning: columns past the window show as the current one moves, frozen ones stay",
       function()
  local rows = { { "A1", "B1", "C1", "D1", "E1" }, { "A2", "B2", "C2", "D2", "E2" } }
  local browse, position = array_browse(rows, 0, 0, 3, 19)
  for column = 1, 5 do
    local heading = string.char(64 + column) .. " col"
    browse:addColumn(TBCOLUMNNEW(heading, function() return rows[position.index][column] end))
  end
  browse:forceStable()
  t.eq(planes(0, 0, 1, 19), lines("A col B col C col   ", "A1    B1    C1      "))
  t.eq(browse.leftVisible .. "-" .. browse.rightVisible, "1-3")
  browse:right()
  browse:right()
  browse:right()
  browse:forceStable()
  t.eq(planes(0, 0, 1, 19), lines("B col C col D col   ", "B1    C1    D1      "),
       "Right onto a hidden column pans")
  t.eq(browse.colPos, 4)
  browse.freeze = 1
  browse:forceStable()
  t.eq(planes(0, 0, 1, 19), lines("A col C col D col   ", "A1    C1    D1      "),
       "the frozen column on the left")
  browse:panEnd()
  browse:forceStable()
  t.eq(planes(0, 0, 0, 19), "A col D col E col   ", "panEnd")
  t.eq(browse.colPos, 5)
  browse:panLeft()
  browse:forceStable()
  t.eq(planes(0, 0, 0, 19), "A col C col D col   ", "panLeft")
  t.eq(browse.colPos, 4, "the current column was hidden: it moves with the view")
  browse:home()
  t.eq(browse.colPos, 1, "home: the first column on the screen, the frozen one")
  browse:end_()
  t.eq(browse.colPos, 4, "end: the last on the screen")
  browse:panHome()
  browse:forceStable()
  t.eq(planes(0, 0, 0, 19), "A col B col C col   ", "panHome")
  t.eq(browse.colPos, 1)
  local _, colours = planes(1, 0, 1, 19)
  t.eq(colours, "hhhhh...............", "the highlight on A1, the column's width")
end)

t.case("colorRect, autoLite, hilite and deHilite", function()
  local browse = file_browse(1, 2, 9, 30)
  browse:forceStable()
  browse:colorRect({ 2, 1, 3, 3 }, { 4, 2 })
  browse:forceStable()
  local _, colours = planes(4, 2, 7, 30)
  t.eq(colours, lines(
    "hhhhhhhhh....................",
    "yyyyyyyyy...yyyyyy...yyyyyyyy",
    "yyyyyyyyy...yyyyyy...yyyyyyyy",
    "............................."), "rows 2 and 3 of columns 1 to 3 in pair 4")
  browse:deHilite()
  _, colours = planes(4, 2, 4, 30)
  t.eq(colours, ".............................", "deHilite")
  browse:hilite()
  _, colours = planes(4, 2, 4, 30)
  t.eq(colours, "hhhhhhhhh....................", "hilite")
  browse.autoLite = false
  browse:down()
  browse:forceStable()
  _, colours = planes(4, 2, 5, 30)
  t.eq(colours, lines(".............................", "yyyyyyyyy...yyyyyy...yyyyyyyy"),
       "no highlight without autoLite; the colorRect stays until the rows are read again")
  browse:refreshAll()
  browse:forceStable()
  _, colours = planes(5, 2, 6, 30)
  t.eq(colours, lines(".............................", "............rrrrrr..........."),
       "refreshAll reads the rows again, without the colorRect")
end)

t.case("columns are added, inserted, replaced and deleted; names in any case", function()
  local browse, position = array_browse(files, 0, 0, 3, 39)
  local name = TBCOLUMNNEW("Name", function() return files[position.index][1] end)
  browse:addColumn(name)
  t.eq(browse:insColumn(1, TBCOLUMNNEW("#", function() return position.index end)).heading, "#")
  t.eq(browse.colCount, 2)
  t.truthy(browse:getColumn(2) == name, "getColumn")
  browse:forceStable()
  t.eq(planes(0, 0, 1, 20), lines("#          Name      ", "         1 ALPHA.ZIP "))
  local date = TBCOLUMNNEW("Date", function() return files[position.index][3] end)
  local old = browse:setColumn(1, date)
  t.eq(old.HEADING, "#", "the old column, its instance variables in any case")
  t.eq(browse:delColumn(2), name)
  t.eq(browse.COLCOUNT, 1)
  browse:FORCESTABLE()
  t.eq(planes(0, 0, 1, 9), lines("Date      ", "03/01/94  "))
  t.eq(browse:colWidth(1), 8)
  t.fails("read only", function() browse.rowCount = 3 end)
  browse.cargo = { note = "kept" }
  t.eq(browse.Cargo.note, "kept")
  t.eq(VALTYPE(browse), "O")
end)

t.finish()
