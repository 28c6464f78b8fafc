-- Hot areas: rectangles of the screen that a click chooses, each under a code. They are kept
-- twice: in the layer's table (MT_SET), where ME_EVENT finds the one under a held button, and
-- here, for the click that came and went while a program waited for a key, which no routine
-- reports.
--
-- One rule for areas that overlap, on both ways: the area set last wins. ME_EVENT searches
-- the layer's table from its last entry, and `area_at` here takes the area set most recently
-- (setting a code again makes it the newest).
--
-- A screen or a pop-up owns the table while it runs: `areas_begin` keeps the table below
-- (MT_SAVE) and starts an empty one, `areas_end` puts it back.
local hot_areas = {}

local empty_table = "\0\0\0\0\0\0\1"  -- a table with no areas and auto-grow on

-- The areas by code: {top, left, bottom, right, normal, pressed, serial, key}. `serial`
-- orders them by when they were set; `key`, when present, is the key a click gives.
local areas = {}
local serial = 0

function hot_areas.areas_begin()
  local saved = { table = MT_SAVE(), areas = areas }
  MT_RESTORE(empty_table)
  areas = {}
  return saved
end

function hot_areas.areas_end(saved)
  MT_RESTORE(saved.table)
  areas = saved.areas
end

-- Empties the table, for a screen drawn anew.
function hot_areas.areas_clear()
  MT_RESTORE(empty_table)
  areas = {}
end

-- Sets a hot area for the left button under `code`, with the attributes MT_INAREAD paints it
-- with while the button is held over it (`pressed`) and when it lets go (`normal`); 0 or
-- none leaves its cells alone. Returns the area's record.
function hot_areas.area(code, top, left, bottom, right, normal, pressed)
  MT_SET(code, 1, top, left, bottom, right)
  serial = serial + 1
  areas[code] = { top = top, left = left, bottom = bottom, right = right, normal = normal or 0,
                  pressed = pressed or 0, serial = serial }
  return areas[code]
end

-- Takes out the areas whose records `unwanted(record)` picks (the layer's table keeps its
-- entries; ME_EVENT's codes for them are then passed over).
function hot_areas.forget_areas(unwanted)
  for code, area in pairs(areas) do
    if unwanted(area) then areas[code] = nil end
  end
end

-- The record of the area under `code`, or nil.
function hot_areas.area_of(code)
  return areas[code]
end

local function holds(area, row, column)
  return row >= area.top and row <= area.bottom and column >= area.left and column <= area.right
end

-- The code of the area at a cell (the one set last where areas overlap), or nil.
function hot_areas.area_at(row, column)
  local found
  for code, area in pairs(areas) do
    if holds(area, row, column) and (not found or area.serial > areas[found].serial) then
      found = code
    end
  end
  return found
end

return hot_areas
