-- The browse objects: TBROWSENEW(top, left, bottom, right) and TBCOLUMNNEW(heading, block), with
-- the language's instance variables and methods. A browse shows rows of a data source it reaches
-- only through the program's blocks (tbrowse_model.lua), one column a block; the methods move
-- and change it, and stabilize() brings the screen up to date one step a call: the headings and
-- separators, then one row, then the highlight of the current cell. Instance variables and
-- methods are found in any case (b.rowPos, b.ROWPOS, b:pageDown()); `end` is a word of Lua, so
-- that method is also b:end_().
local rt = require("doslayer.runtime")
local model = require("doslayer.tbrowse_model")

local SCROLL = SCROLL
local DBSKIP, DBGOTOP, DBGOBOTTOM = DBSKIP, DBGOTOP, DBGOBOTTOM
local BOF, EOF, LASTREC = BOF, EOF, LASTREC

-- ---- the objects: a proxy whose fields are found in any case ----

-- The instance variables by their names in lower case, and those a change of which lays the
-- browse out anew.
local function names_of(list)
  local names = {}
  for _, name in ipairs(list) do names[name:lower()] = name end
  return names
end
local browse_names = names_of({
  "autoLite", "cargo", "colCount", "colorSpec", "colPos", "colSep", "footSep", "freeze",
  "goBottomBlock", "goTopBlock", "headSep", "hitBottom", "hitTop", "leftVisible", "nBottom",
  "nLeft", "nRight", "nTop", "rightVisible", "rowCount", "rowPos", "skipBlock", "stable",
})
local layout_fields = { colorSpec = true, colSep = true, footSep = true, freeze = true,
                        headSep = true, nBottom = true, nLeft = true, nRight = true, nTop = true }
local column_names = names_of({
  "block", "cargo", "colorBlock", "colSep", "defColor", "footing", "footSep", "heading",
  "headSep", "picture", "width",
})

local Browse = {}
local state_of = setmetatable({}, { __mode = "k" })  -- proxy -> its state

local browse_meta = {
  __index = function(proxy, key)
    local s = state_of[proxy]
    local lower = type(key) == "string" and key:lower() or key
    local method = Browse[lower]
    if method then return method end
    if lower == "colcount" then return #s.columns end
    local name = browse_names[lower]
    if name then return s[name] end
    return nil
  end,
  __newindex = function(proxy, key, value)
    local s = state_of[proxy]
    local name = browse_names[type(key) == "string" and key:lower() or key]
    if name == nil then
      rawset(proxy, key, value)
      return
    end
    if name == "colCount" or name == "rowCount" or name == "stable" or name == "hitTop" or
       name == "hitBottom" or name == "leftVisible" or name == "rightVisible" then
      error("TBROWSE: " .. name .. " is read only", 2)
    end
    s[name] = value
    if layout_fields[name] then
      s.configured = false
      s.stable = false
    elseif name == "rowPos" or name == "colPos" then
      s.stable = false
    end
  end,
  __name = "TBrowse",
}

local column_meta = {
  __index = function(column, key)
    local name = column_names[type(key) == "string" and key:lower() or key]
    return name and rawget(column, "_" .. name) or nil
  end,
  __newindex = function(column, key, value)
    local name = column_names[type(key) == "string" and key:lower() or key]
    if name == nil then error("TBCOLUMN: no instance variable " .. tostring(key), 2) end
    rawset(column, "_" .. name, value)
  end,
  __name = "TBColumn",
}

-- TBCOLUMNNEW(heading, block): a column showing what the block gives for each row.
function TBCOLUMNNEW(heading, block)
  local column = setmetatable({}, column_meta)
  column.heading = heading
  column.block = block
  column.defColor = { 1, 2 }
  column.footing = ""
  return column
end

-- TBROWSENEW([top], [left], [bottom], [right]): a browse of the window (default the screen),
-- with no columns and blocks that reach no data.
function TBROWSENEW(top, left, bottom, right)
  local proxy = setmetatable({}, browse_meta)
  state_of[proxy] = {
    nTop = top or 0, nLeft = left or 0, nBottom = bottom or rt.MAXROW(),
    nRight = right or rt.MAXCOL(),
    columns = {}, widths = {}, freeze = 0, leftVisible = 1, rightVisible = 0, colPos = 1,
    rowPos = 1, rowCount = 0, colorSpec = rt.SETCOLOR(), colSep = " ", headSep = "", footSep = "",
    autoLite = true, hitTop = false, hitBottom = false, stable = false,
    skipBlock = function() return 0 end, goTopBlock = function() end,
    goBottomBlock = function() end,
    configured = false, frame_valid = false, valid = {}, rects = {}, scroll = 0,
    settled = false,
  }
  return proxy
end

-- The skip block of a browse of the selected work area: moves up to `rows` records in its
-- order (SETDELETED and the filter as DBSKIP follows them), stopping on the last one rather
-- than at the end of file and on the first at its beginning; gives the records moved.
local function skip_records(rows)
  if LASTREC() == 0 then return 0 end
  local moved = 0
  if rows == 0 then
    DBSKIP(0)
  elseif rows > 0 then
    while moved < rows do
      DBSKIP(1)
      if EOF() then
        DBSKIP(-1)
        break
      end
      moved = moved + 1
    end
  else
    while moved > rows do
      DBSKIP(-1)
      if BOF() then break end
      moved = moved - 1
    end
  end
  return moved
end

-- TBROWSEDB([top], [left], [bottom], [right]): a browse of the selected work area: its blocks
-- skip through the records and go to the top and the bottom of the area's order.
function TBROWSEDB(top, left, bottom, right)
  local browse = TBROWSENEW(top, left, bottom, right)
  browse.skipBlock = skip_records
  browse.goTopBlock = function() DBGOTOP() end
  browse.goBottomBlock = function() DBGOBOTTOM() end
  return browse
end

-- ---- drawing ----

-- Pair `index` (from 1) of the browse's colorSpec; the first for one it lacks.
local function pair(s, index)
  local pairs_list = {}
  for item in (tostring(s.colorSpec or "") .. ","):gmatch("([^,]*),") do
    pairs_list[#pairs_list + 1] = item
  end
  local chosen = pairs_list[math.tointeger(index) or 1]
  if chosen == nil or chosen == "" then chosen = pairs_list[1] end
  return chosen ~= "" and chosen or "W/N"
end

local function invalidate_rows(s)
  for row = 1, s.rowCount do s.valid[row] = false end
  s.rects = {}
  s.stable = false
end

-- The separator rows' text for the placed columns: the separator string in each gap (cut or
-- filled with its last character), that last character across the columns and the rest.
local function separator_line(s, placed, field)
  local width = s.nRight - s.nLeft + 1
  local own = s[field] or ""
  local fill_of = function(text) return text ~= "" and text:sub(-1) or " " end
  local line = {}
  local col = s.nLeft
  for _, place in ipairs(placed) do
    local text = model.separator(s, s.columns[place.index], field)
    local fill = fill_of(text)
    if place.gap > 0 then
      line[#line + 1] = rt.fit(text .. string.rep(fill, place.gap), place.gap)
    end
    line[#line + 1] = string.rep(fill, place.width)
    col = place.col + place.width
  end
  line[#line + 1] = string.rep(fill_of(own), math.max(0, s.nRight - col + 1))
  return table.concat(line):sub(1, width)
end

-- A row of headings or footings: line `line` of each placed column's text, bottom-aligned
-- (headings) or top-aligned (footings) over `count` lines.
local function title_row(s, placed, row, field, line, count, bottom_aligned)
  local col = s.nLeft
  for _, place in ipairs(placed) do
    local column = s.columns[place.index]
    local lines = model.lines_of(column[field])
    local at = bottom_aligned and line - (count - #lines) or line
    if place.gap > 0 then
      rt.SAY(row, place.col - place.gap, model.separator(s, column, "colSep"), pair(s, 1))
    end
    local colours = column.defColor or { 1, 2 }
    rt.SAY(row, place.col, rt.fit(lines[at] or "", place.width), pair(s, colours[1]))
    col = place.col + place.width
  end
  if col <= s.nRight then rt.SAY(row, col, string.rep(" ", s.nRight - col + 1), pair(s, 1)) end
end

local function draw_frame(s)
  local placed = s.placed
  local row = s.nTop
  for line = 1, s.heading_rows do
    title_row(s, placed, row, "heading", line, s.heading_rows, true)
    row = row + 1
  end
  if s.head_separator then
    rt.SAY(row, s.nLeft, separator_line(s, placed, "headSep"), pair(s, 1))
  end
  row = s.data_top + s.rowCount
  if s.foot_separator then
    rt.SAY(row, s.nLeft, separator_line(s, placed, "footSep"), pair(s, 1))
    row = row + 1
  end
  for line = 1, s.footing_rows do
    title_row(s, placed, row, "footing", line, s.footing_rows, false)
    row = row + 1
  end
  s.frame_valid = true
end

-- The colours of a cell: the column's colorBlock's for the value, or its defColor; a
-- colorRect over the cell instead.
local function cell_colours(s, row, index, value)
  local column = s.columns[index]
  local colours = column.defColor or { 1, 2 }
  if type(column.colorBlock) == "function" then
    local given = column.colorBlock(value)
    if type(given) == "table" then colours = given end
  end
  for _, rect in ipairs(s.rects) do
    local area = rect.area
    if row >= area[1] and row <= area[3] and index >= area[2] and index <= area[4] then
      colours = rect.colours
    end
  end
  return colours
end

-- A cell's text in the column's width: a number right-aligned (asterisks when it does not
-- fit), anything else cut or padded on the right.
local function cell_text(value, picture, width)
  local text = model.value_text(value, picture)
  if type(value) == "number" then
    text = text:match("^ *(.-)$")
    if #text > width then return string.rep("*", width) end
    return string.rep(" ", width - #text) .. text
  end
  return rt.fit(text, width)
end

-- Draws window row `row` of the data: the row `row - rowPos` from the current one, or blanks
-- where the data has none. The current cell in its enhanced colour when `lit`.
local function draw_row(s, row, lit)
  local offset = row - s.rowPos
  local moved = model.skip(s, offset)
  local screen_row = s.data_top + row - 1
  local has_row = moved == offset
  local col = s.nLeft
  for _, place in ipairs(s.placed) do
    local column = s.columns[place.index]
    if place.gap > 0 then
      rt.SAY(screen_row, place.col - place.gap, model.separator(s, column, "colSep"), pair(s, 1))
    end
    local text, colour = string.rep(" ", place.width), pair(s, 1)
    if has_row then
      local value = column.block()
      local colours = cell_colours(s, row, place.index, value)
      local current = lit and row == s.rowPos and place.index == s.colPos
      text = cell_text(value, column.picture, place.width)
      colour = pair(s, colours[current and 2 or 1] or 1)
    end
    rt.SAY(screen_row, place.col, text, colour)
    col = place.col + place.width
  end
  if col <= s.nRight then
    rt.SAY(screen_row, col, string.rep(" ", s.nRight - col + 1), pair(s, 1))
  end
  model.skip(s, -moved)
  s.valid[row] = true
end

-- Lays the browse out: the columns' widths, the title and separator rows, the data rows.
local function configure(s)
  s.widths = {}
  local heading_rows, footing_rows = 0, 0
  local head_separator, foot_separator = (s.headSep or "") ~= "", (s.footSep or "") ~= ""
  for index, column in ipairs(s.columns) do
    s.widths[index] = model.column_width(column)
    heading_rows = math.max(heading_rows, #model.lines_of(column.heading))
    footing_rows = math.max(footing_rows, #model.lines_of(column.footing))
    head_separator = head_separator or (column.headSep or "") ~= ""
    foot_separator = foot_separator or (column.footSep or "") ~= ""
  end
  s.heading_rows, s.footing_rows = heading_rows, footing_rows
  s.head_separator, s.foot_separator = head_separator, foot_separator
  s.data_top = s.nTop + heading_rows + (head_separator and 1 or 0)
  s.rowCount = math.max(0, s.nBottom - s.data_top + 1 - footing_rows - (foot_separator and 1 or 0))
  s.rowPos = math.max(1, math.min(s.rowPos, math.max(s.rowCount, 1)))
  s.colPos = math.max(1, math.min(s.colPos, math.max(#s.columns, 1)))
  s.configured = true
  s.frame_valid = false
  s.valid = {}
  invalidate_rows(s)
  if not s.settled and s.rowCount > 0 then
    model.settle(s)
    s.settled = true
  end
end

-- Where the current column shows, panning to it when it is hidden.
local function place_columns(s)
  if s.colPos > s.freeze and s.colPos < s.leftVisible then s.leftVisible = s.colPos end
  s.placed = model.layout(s)
  if s.colPos > s.rightVisible and s.colPos > s.freeze then
    s.leftVisible = model.left_for_right(s, s.colPos)
    s.placed = model.layout(s)
  end
end

local function draw_cell(s, lit)
  if s.rowCount < 1 or #s.columns == 0 then return end
  for _, place in ipairs(s.placed or {}) do
    if place.index == s.colPos then
      local column = s.columns[place.index]
      local value = column.block()
      local colours = cell_colours(s, s.rowPos, place.index, value)
      rt.SAY(s.data_top + s.rowPos - 1, place.col, cell_text(value, column.picture, place.width),
             pair(s, colours[lit and 2 or 1] or 1))
      rt.SETPOS(s.data_top + s.rowPos - 1, place.col)
    end
  end
  s.lit = lit and { row = s.rowPos, col = s.colPos } or nil
end

-- The rows a pending scroll moved: SCROLL moves them on the screen, the row it uncovers waits.
-- Gives the lines scrolled (up when positive).
local function apply_scroll(s)
  local lines = s.scroll
  s.scroll = 0
  if lines == 0 then return 0 end
  if math.abs(lines) >= s.rowCount then
    invalidate_rows(s)
    return lines
  end
  SCROLL(s.data_top, s.nLeft, s.data_top + s.rowCount - 1, s.nRight, lines)
  local valid = {}
  for row = 1, s.rowCount do
    local from = row + lines
    valid[row] = from >= 1 and from <= s.rowCount and s.valid[from] or false
  end
  s.valid = valid
  s.rects = {}
  return lines
end

-- ---- the methods ----

-- stabilize(): one step towards a screen that shows the browse: the layout and the headings,
-- or one row, or the highlight of the current cell. .T. once the browse is stable.
function Browse.stabilize(proxy)
  local s = state_of[proxy]
  if s.stable then return true end
  rt.DISPBEGIN()
  -- A highlight left where the current cell no longer is: its row is drawn again (the data
  -- cursor has moved, so the row is read through the skips as any other).
  local stale = s.lit and (s.lit.row ~= s.rowPos or s.lit.col ~= s.colPos or s.scroll ~= 0)
  local stale_row = stale and s.lit.row or nil
  if stale then s.lit = nil end
  if not s.configured then configure(s) end
  local before = s.leftVisible
  place_columns(s)
  if s.leftVisible ~= before then
    s.frame_valid = false
    invalidate_rows(s)
  end
  local scrolled = apply_scroll(s)
  if stale_row and stale_row - scrolled >= 1 and stale_row - scrolled <= s.rowCount then
    s.valid[stale_row - scrolled] = false
  end
  if not s.frame_valid then
    draw_frame(s)
    rt.DISPEND()
    return false
  end
  for row = 1, s.rowCount do
    if not s.valid[row] then
      draw_row(s, row, false)
      break
    end
  end
  local done = true
  for row = 1, s.rowCount do done = done and s.valid[row] end
  if done then
    if s.autoLite then draw_cell(s, true) else draw_cell(s, false) end
    s.stable = true
  end
  rt.DISPEND()
  return s.stable
end

function Browse.forcestable(proxy)
  while not Browse.stabilize(proxy) do end
  return proxy
end

local function moved(s)
  s.hitTop, s.hitBottom, s.stable = false, false, false
end

function Browse.down(proxy)
  local s = state_of[proxy]
  moved(s)
  if model.skip(s, 1) == 0 then
    s.hitBottom = true
  elseif s.rowPos < s.rowCount then
    s.rowPos = s.rowPos + 1
  else
    s.scroll = s.scroll + 1
  end
  return proxy
end

function Browse.up(proxy)
  local s = state_of[proxy]
  moved(s)
  if model.skip(s, -1) == 0 then
    s.hitTop = true
  elseif s.rowPos > 1 then
    s.rowPos = s.rowPos - 1
  else
    s.scroll = s.scroll - 1
  end
  return proxy
end

-- pageDown and pageUp move a window's rows; where the data ends sooner, as far as it goes.
local function page(proxy, direction)
  local s = state_of[proxy]
  moved(s)
  local count = math.max(s.rowCount, 1)
  local rows = math.abs(model.skip(s, direction * count))
  if rows == 0 then
    if direction > 0 then s.hitBottom = true else s.hitTop = true end
    return proxy
  end
  if rows < count then s.rowPos = s.rowPos + direction * rows end
  model.settle(s)
  invalidate_rows(s)
  return proxy
end
function Browse.pagedown(proxy) return page(proxy, 1) end
function Browse.pageup(proxy) return page(proxy, -1) end

function Browse.gotop(proxy)
  local s = state_of[proxy]
  moved(s)
  s.goTopBlock()
  s.rowPos = 1
  invalidate_rows(s)
  return proxy
end

function Browse.gobottom(proxy)
  local s = state_of[proxy]
  moved(s)
  s.goBottomBlock()
  s.rowPos = math.max(s.rowCount, 1)
  model.settle(s)
  invalidate_rows(s)
  return proxy
end

local function set_column(proxy, position)
  local s = state_of[proxy]
  moved(s)
  s.colPos = math.max(1, math.min(position, #s.columns))
  return proxy
end
function Browse.right(proxy) return set_column(proxy, state_of[proxy].colPos + 1) end
function Browse.left(proxy) return set_column(proxy, state_of[proxy].colPos - 1) end
-- home and end: the leftmost and rightmost column on the screen.
function Browse.home(proxy)
  local s = state_of[proxy]
  return set_column(proxy, s.freeze > 0 and 1 or s.leftVisible)
end
Browse["end"] = function(proxy) return set_column(proxy, state_of[proxy].rightVisible) end
Browse.end_ = Browse["end"]

-- The pans move the columns that show by one (or to an end), the current column with them when
-- it would be hidden.
local function pan(proxy, left_visible)
  local s = state_of[proxy]
  moved(s)
  local frozen = math.min(s.freeze, #s.columns)
  s.leftVisible = math.max(frozen + 1, math.min(left_visible, #s.columns))
  model.layout(s)
  if s.colPos > frozen and (s.colPos < s.leftVisible or s.colPos > s.rightVisible) then
    s.colPos = s.colPos < s.leftVisible and s.leftVisible or s.rightVisible
  end
  s.frame_valid = false
  invalidate_rows(s)
  return proxy
end
function Browse.panleft(proxy) return pan(proxy, state_of[proxy].leftVisible - 1) end
function Browse.panright(proxy)
  local s = state_of[proxy]
  if s.rightVisible >= #s.columns then return proxy end
  return pan(proxy, s.leftVisible + 1)
end
function Browse.panhome(proxy)
  state_of[proxy].colPos = 1
  return pan(proxy, 1)
end
function Browse.panend(proxy)
  local s = state_of[proxy]
  s.colPos = #s.columns
  return pan(proxy, model.left_for_right(s, #s.columns))
end

-- refreshAll: every row read again (the current row may take another place so that the window
-- is full); refreshCurrent: the current row; invalidate: everything drawn again.
function Browse.refreshall(proxy)
  local s = state_of[proxy]
  if s.configured then model.settle(s) end
  invalidate_rows(s)
  return proxy
end
function Browse.refreshcurrent(proxy)
  local s = state_of[proxy]
  s.valid[s.rowPos] = false
  s.stable = false
  return proxy
end
function Browse.invalidate(proxy)
  local s = state_of[proxy]
  s.frame_valid = false
  invalidate_rows(s)
  return proxy
end
function Browse.configure(proxy)
  state_of[proxy].configured = false
  state_of[proxy].stable = false
  return proxy
end

function Browse.hilite(proxy)
  local s = state_of[proxy]
  if s.configured then draw_cell(s, true) end
  return proxy
end
function Browse.dehilite(proxy)
  local s = state_of[proxy]
  if s.configured then draw_cell(s, false) end
  return proxy
end

-- colorRect({top, left, bottom, right}, {standard, enhanced}): the cells of the data rows and
-- columns given in those pairs of colorSpec until the rows are read again.
function Browse.colorrect(proxy, area, colours)
  local s = state_of[proxy]
  s.rects[#s.rects + 1] = { area = area, colours = colours }
  for row = math.max(1, area[1]), math.min(area[3], s.rowCount) do s.valid[row] = false end
  s.stable = false
  return proxy
end

-- The columns: added at the end, inserted before `position`, deleted (giving the column),
-- read and replaced (giving the old one).
local function changed(s)
  s.configured = false
  s.stable = false
end
function Browse.addcolumn(proxy, column)
  local s = state_of[proxy]
  s.columns[#s.columns + 1] = column
  changed(s)
  return proxy
end
function Browse.inscolumn(proxy, position, column)
  local s = state_of[proxy]
  table.insert(s.columns, math.max(1, math.min(position, #s.columns + 1)), column)
  changed(s)
  return column
end
function Browse.delcolumn(proxy, position)
  local s = state_of[proxy]
  if position < 1 or position > #s.columns then return nil end
  local column = table.remove(s.columns, position)
  changed(s)
  return column
end
function Browse.getcolumn(proxy, position) return state_of[proxy].columns[position] end
function Browse.setcolumn(proxy, position, column)
  local s = state_of[proxy]
  local old = s.columns[position]
  if old == nil then return nil end
  s.columns[position] = column
  changed(s)
  return old
end
function Browse.colwidth(proxy, position)
  local s = state_of[proxy]
  if not s.configured then configure(s) end
  return s.widths[position] or 0
end

-- As `doslayer routines` lists them.
rt.describe("TBROWSENEW", "[top], [left], [bottom], [right]",
            "object: a browse of the window")
rt.describe("TBROWSEDB", "[top], [left], [bottom], [right]",
            "object: a browse of the selected work area")
rt.describe("TBCOLUMNNEW", "heading, block",
            "object: a column of a browse")
