-- The browse objects without the screen: the columns' widths and which of them show, where the
-- current row is among the rows the data source gives, and the moves of the data cursor
-- through the program's blocks (skipBlock(n) moves up to n rows and gives how many it moved,
-- goTopBlock() and goBottomBlock() go to the ends). tbrowse.lua draws a browse from this.
local rt = require("doslayer.runtime")
local TRANSFORM, DTOC = TRANSFORM, rt.DTOC

local model = {}
package.loaded["doslayer.tbrowse_model"] = model

-- The text of a cell's value: under the column's picture when it has one; else a string as it
-- is, a number as STR writes it, a date as DTOC, a logical as T or F, NIL as blanks.
function model.value_text(value, picture)
  if type(picture) == "string" and picture ~= "" and value ~= nil and value ~= NIL then
    return TRANSFORM(value, picture)
  end
  local kind = type(value)
  if kind == "string" then return value end
  if kind == "number" then return rt.STR(value) end
  if kind == "boolean" then return value and "T" or "F" end
  if kind == "userdata" and value ~= NIL then return DTOC(value) end
  return ""
end

-- A heading or footing as its lines (a ";" starts another line); none for "" or nil.
function model.lines_of(text)
  local lines = {}
  if type(text) ~= "string" or text == "" then return lines end
  for line in (text .. ";"):gmatch("([^;]*);") do lines[#lines + 1] = line end
  return lines
end

-- The skip block's move, kept to a whole number within what was asked.
local function skip(browse, rows)
  if rows == 0 then return 0 end
  local moved = math.tointeger(browse.skipBlock(rows)) or 0
  if rows > 0 then return math.max(0, math.min(moved, rows)) end
  return math.min(0, math.max(moved, rows))
end
model.skip = skip

-- How many rows the data source has from the current one towards `rows` (at most |rows|); the
-- data cursor is back where it was afterwards.
local function probe(browse, rows)
  local moved = skip(browse, rows)
  skip(browse, -moved)
  return math.abs(moved)
end

-- The current row's place in the window after a move: it keeps its place where the rows above
-- and below fill the window, moves up where the data ends before the window does, and down
-- where the data below ends first and there are rows above to show.
function model.settle(browse)
  local count = browse.rowCount
  local above = probe(browse, -(count - 1))
  local below = probe(browse, count - 1)
  local row = math.min(browse.rowPos, above + 1)
  if below < count - row then row = math.max(row, math.min(above + 1, count - below)) end
  browse.rowPos = math.max(1, row)
end

-- The width a column takes: its own, or the widest of its heading's and footing's lines and
-- its value's text in the current row.
function model.column_width(column)
  if math.tointeger(column.width) and column.width > 0 then return column.width end
  local width = 0
  for _, text in ipairs({ column.heading, column.footing }) do
    for _, line in ipairs(model.lines_of(text)) do width = math.max(width, #line) end
  end
  local ok, value = pcall(column.block)
  if ok then width = math.max(width, #model.value_text(value, column.picture)) end
  return math.max(width, 1)
end

-- The separator before a column: the column's own, or the browse's.
function model.separator(browse, column, field)
  local own = column[field]
  if type(own) == "string" then return own end
  return browse[field] or ""
end

-- The columns that show and where: the frozen ones first, then from leftVisible on as many as
-- fit between nLeft and nRight (at least one, cut at the right edge). Each placed column is
-- { index, col, width, gap } where gap is the width of the separator before it.
function model.layout(browse)
  local columns = browse.columns
  local placed = {}
  local col, limit = browse.nLeft, browse.nRight
  -- `first` says the column may be cut to the room left (the first of those that pan).
  local function place(index, first)
    local column = columns[index]
    local gap = #placed > 0 and #model.separator(browse, column, "colSep") or 0
    local width = browse.widths[index]
    if #placed > 0 and col + gap + width - 1 > limit then
      if not first or limit - col - gap + 1 < 1 then return false end
      width = limit - col - gap + 1
    end
    placed[#placed + 1] = { index = index, col = col + gap, width = width, gap = gap }
    col = col + gap + width
    return true
  end
  local frozen = math.min(browse.freeze, #columns)
  for index = 1, frozen do place(index, false) end
  browse.leftVisible = math.max(browse.leftVisible, frozen + 1)
  browse.rightVisible = frozen
  for index = browse.leftVisible, #columns do
    if not place(index, index == browse.leftVisible) then break end
    browse.rightVisible = index
  end
  return placed
end

-- The leftVisible that shows column `index` at the right: the most columns before it that fit.
function model.left_for_right(browse, index)
  local left = index
  while left - 1 > browse.freeze do
    browse.leftVisible = left - 1
    model.layout(browse)
    if browse.rightVisible < index then break end
    left = left - 1
  end
  return left
end
