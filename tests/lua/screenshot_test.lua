-- Screenshots of a screen painted through pc.poke: the PNG is compared with a committed
-- picture, the text with the rows it must hold. arg[1] is a folder for the files written.
-- With DOSLAYER_UPDATE_PICTURES=1 the committed picture is rewritten instead.
local t = require("testing")
local out = assert(arg[1], "give a folder for the screenshots")
local here = arg[0]:match("^(.*)/") or "."

local function put(row, column, text, attribute)
  for i = 1, #text do
    local offset = (row * 80 + column + i - 1) * 2
    pc.poke(0xB800, offset, text:byte(i))
    pc.poke(0xB800, offset + 1, attribute)
  end
end

local function paint()
  for offset = 0, 80 * 25 * 2 - 2, 2 do pc.pokew(0xB800, offset, 0x1720) end
  -- A double-line frame, bright white on blue, with a shadow (black background, grey text).
  put(2, 10, "\201" .. string.rep("\205", 30) .. "\187", 0x1F)
  for row = 3, 7 do
    put(row, 10, "\186" .. string.rep(" ", 30) .. "\186", 0x1F)
    put(row, 42, "  ", 0x08)
  end
  put(8, 10, "\200" .. string.rep("\205", 30) .. "\188", 0x1F)
  put(8, 42, "  ", 0x08)
  put(9, 12, string.rep(" ", 32), 0x08)
  put(4, 13, "Hello, \1 \3 \4 \5 \6 caf\130", 0x1E)
  -- Line drawing bytes C0h-DFh fill the ninth dot; others leave it background.
  put(12, 2, "\196\196\196\196 \205\205\205\205 \176\177\178\219 ----", 0x70)
  -- Every foreground on every background; attribute bit 7 blinks (visible phase drawn).
  for background = 0, 15 do
    for foreground = 0, 15 do
      put(14 + background % 8, 2 + foreground * 2 + (background >= 8 and 40 or 0), "A",
          background * 16 + foreground)
    end
  end
end

t.case("the PNG screenshot matches the committed picture", function()
  paint()
  local file = out .. "/painted_screen.png"
  pc.screenshot(file)
  local written = assert(t.read_file(file), "the screenshot was written")
  t.eq(written:sub(1, 8), "\137PNG\r\n\26\n", "PNG signature")
  local picture = here .. "/pictures/painted_screen.png"
  if os.getenv("DOSLAYER_UPDATE_PICTURES") == "1" then
    local copy = assert(io.open(picture, "wb"))
    copy:write(written)
    copy:close()
  end
  t.truthy(written == t.read_file(picture), "same bytes as " .. picture)
end)

t.case("a box with a shadow drawn by ABOX matches the committed picture", function()
  VID_INIT()
  for offset = 0, 80 * 25 * 2 - 2, 2 do pc.pokew(0xB800, offset, 0x3020) end
  -- Double frame, bright white on blue, filled in blue, shadow to the lower right in grey on
  -- black, with a title written by ATSAY.
  ABOX(3, 10, 12, 50, "\201\205\187\186\188\205\200\186 ", 0x1F, 0x17, 3, 0x08)
  ATSAY(5, 14, "A box with a shadow", 0x1E)
  BDRAW(9, 18, "OK", true)
  BDRAW(9, 30, "Cancel", false)
  local file = out .. "/box_with_shadow.png"
  pc.screenshot(file)
  local written = assert(t.read_file(file), "the screenshot was written")
  local picture = here .. "/pictures/box_with_shadow.png"
  if os.getenv("DOSLAYER_UPDATE_PICTURES") == "1" then
    local copy = assert(io.open(picture, "wb"))
    copy:write(written)
    copy:close()
  end
  t.truthy(written == t.read_file(picture), "same bytes as " .. picture)
  local _, shadow = pc.cell(13, 12)
  t.eq(shadow, 0x08, "the shadow's attribute below the box")
end)

t.case("the text screenshot holds the glyphs as UTF-8", function()
  paint()
  local file = out .. "/painted_screen.txt"
  pc.screenshot(file)
  local text = assert(t.read_file(file))
  local rows = {}
  for row in text:gmatch("([^\n]*)\n") do rows[#rows + 1] = row end
  t.eq(#rows, 25, "rows")
  t.eq(rows[3], string.rep(" ", 10) .. "╔" .. string.rep("═", 30) .. "╗" ..
       string.rep(" ", 38))
  local greeting = string.rep(" ", 10) .. "║  Hello, ☺ ♥ ♦ ♣ ♠ café"
  t.eq(rows[5]:sub(1, #greeting), greeting)
  t.eq(text, pc.screen() .. "\n", "the same as pc.screen()")
end)

t.case("a screenshot that is neither .png nor .txt is an error", function()
  t.fails(".png or a .txt", pc.screenshot, out .. "/screen.bmp")
end)

t.finish()
