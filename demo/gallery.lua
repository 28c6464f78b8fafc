-- The box gallery: nine boxes laid out like the numeric keypad, each with the shadow position
-- of its key (5, the middle one, has none) and its own frame; colours from the CUA slots,
-- COLOR2ATT and, for the middle box, colour 1 of SETCOLOR's setting. X explodes a box (XBXX).
local ui = require("ui")

local gallery = {}

-- Grid cells by keypad position: row 0 at the top holds 7, 8, 9.
local function box_place(position)
  local grid_row = 2 - (position - 1) // 3
  local grid_column = (position - 1) % 3
  local top = 3 + 7 * grid_row
  local left = 5 + 26 * grid_column
  return top, left, top + 5, left + 18
end

-- What each box shows: its frame, and where its colour comes from (the attribute is asked for
-- when the gallery is drawn, so a slot changed elsewhere shows here).
local boxes = {
  [7] = { frame = "single", source = "CUA_HILITE",
          attribute = function() return CUA_HILITE() end },
  [8] = { frame = "double", source = "CUA_TEXT",
          attribute = function() return CUA_TEXT() end },
  [9] = { frame = "double_sides", source = "CUA_TITLE",
          attribute = function() return CUA_TITLE() end },
  [4] = { frame = "double_rails", source = "COLOR2ATT W+/R",
          attribute = function() return COLOR2ATT("W+/R") end },
  [6] = { frame = "block", source = "COLOR2ATT GR+/B",
          attribute = function() return COLOR2ATT("GR+/B") end },
  [1] = { frame = "half_block", source = "COLOR2ATT BG+/B",
          attribute = function() return COLOR2ATT("BG+/B") end },
  [2] = { frame = "shade", source = "COLOR2ATT W+/RB",
          attribute = function() return COLOR2ATT("W+/RB") end },
  [3] = { frame = "ascii", source = "COLOR2ATT GR+/N",
          attribute = function() return COLOR2ATT("GR+/N") end },
}

-- The colour settings the middle box goes through with C (or a click on it): SETCOLOR's first
-- item, which is colour 1 of the colour list that ABOX takes for a frame attribute of -1.
local schemes = { "W+/B", "GR+/R", "N/BG", "W+/M", "N/W" }

local function draw_box(position)
  local top, left, bottom, right = box_place(position)
  local box = boxes[position]
  local attribute = box.attribute()
  ABOX(top, left, bottom, right, ui.frame[box.frame], attribute, attribute, position,
       ui.colour.shadow)
  ui.centre(top + 1, left + 1, right - 1, "shadow " .. position, attribute)
  ui.centre(top + 2, left + 1, right - 1, (box.frame:gsub("_", " ")), attribute)
  ui.centre(top + 3, left + 1, right - 1, box.source, attribute)
  ui.centre(top + 4, left + 1, right - 1, string.format("%02Xh", attribute), attribute)
end

-- The middle box keeps ABOX's default frame (a NIL frame parameter) and takes colour 1 (-1).
local function draw_middle(scheme)
  local top, left, bottom, right = box_place(5)
  ABOX(top, left, bottom, right, nil, -1, -1, 5)
  local attribute = STANDARD()
  ui.centre(top + 1, left + 1, right - 1, "no shadow (5)", attribute)
  ui.centre(top + 2, left + 1, right - 1, "default frame", attribute)
  ui.centre(top + 3, left + 1, right - 1, "SETCOLOR " .. scheme, attribute)
  ui.centre(top + 4, left + 1, right - 1, string.format("colour 1 %02Xh", attribute), attribute)
end

-- The exploding box grows from the middle of the screen with a shadow at its bottom right.
-- XBXX's delay is the largest it takes (a 16-bit count of empty passes, five to a unit): the
-- growth is quick on a fast processor and plain to see on the 8088 profile.
local function explode()
  local saved = SAVE_SCRN()
  ui.buzz()
  XBXX(6, 16, 18, 63, 0x4F, 3, ui.colour.shadow, ui.frame.double, 32767)
  ui.centre(8, 17, 62, "B O O M", 0x4E)
  ui.centre(10, 17, 62, "XBXX grew this box from the middle of the", 0x4F)
  ui.centre(11, 17, 62, "screen, one ring of cells at a time, then", 0x4F)
  ui.centre(12, 17, 62, "drew its frame and its shadow.", 0x4F)
  ui.centre(14, 17, 62, "SAVE_SCRN kept what was under it;", 0x4F)
  ui.centre(15, 17, 62, "any key puts it back with REST_SCRN.", 0x4F)
  ui.read()
  REST_SCRN(saved)
end

function gallery.run()
  local before = SETCOLOR()
  local scheme = 1
  SETCOLOR(schemes[scheme])
  ui.page("Box gallery", "~X~ explode a box  ~C~ colour of the middle box  ~Esc~ back")
  for position, _ in pairs(boxes) do draw_box(position) end
  draw_middle(schemes[scheme])
  local saved = ui.areas_begin()
  local top, left, bottom, right = box_place(5)
  ui.area(1, top, left, bottom, right)
  ui.area(2, 24, 1, 24, 17)
  while true do
    local key, code = ui.read()
    local letter = ui.letter(key)
    if key == K.ESC then break end
    if letter == "X" or code == 2 then
      explode()
    elseif letter == "C" or code == 1 then
      scheme = scheme % #schemes + 1
      SETCOLOR(schemes[scheme])
      draw_middle(schemes[scheme])
      ui.chirp()
    end
  end
  ui.areas_end(saved)
  SETCOLOR(before)
end

return gallery
