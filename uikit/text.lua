-- Texts on the screen: the conversion of UTF-8 sources to code page 437, the frames ABOX and
-- XBXX take, and writing, fitting and centring a text. The INKEY codes of the keys the screens
-- read are the run time's, the global K.
local text = {}

-- Sources are UTF-8; the run time's TOCP437 gives the bytes a PC shows.
text.dos = TOCP437

-- Frame strings: corners and edges clockwise from the top-left, then the fill.
text.frame = {
  single = text.dos("┌─┐│┘─└│ "),
  double = text.dos("╔═╗║╝═╚║ "),
  double_sides = text.dos("╓─╖║╜─╙║ "),
  double_rails = text.dos("╒═╕│╛═╘│ "),
  block = text.dos("█▀███▄██ "),
  half_block = text.dos("▐▀▌▌▌▄▐▐ "),
  shade = text.dos("░░░░░░░░ "),
  ascii = "+-+|+-+| ",
}

-- The upper-case letter of a printable key code, or nil.
function text.letter(key)
  if key and key >= 32 and key < 127 then return string.char(key):upper() end
  return nil
end

-- A count with its noun, singular or plural as the count needs: "1 file", "3 files", "0 files";
-- `plural` when the noun does not just take an "s".
function text.count(count, singular, plural)
  return string.format("%d %s", count, count == 1 and singular or (plural or singular .. "s"))
end

-- Writes `words` (UTF-8, converted) at row, column in `attribute`.
function text.say(row, column, words, attribute)
  ATSAY(row, column, text.dos(words), attribute)
end

-- Cuts or pads `bytes` (CP437) to `width` columns.
function text.fit(bytes, width)
  if #bytes > width then return bytes:sub(1, width) end
  return bytes .. string.rep(" ", width - #bytes)
end

-- Writes `words` (UTF-8) centred in the columns left..right.
function text.centre(row, left, right, words, attribute)
  local length = utf8.len(words)
  text.say(row, left + (right - left + 1 - length) // 2, words, attribute)
end

-- A title set into a frame's top edge between left and right: "╡ title ╞", centred.
function text.edge_title(row, left, right, title, attribute)
  text.centre(row, left, right, "╡ " .. title .. " ╞", attribute)
end

-- Writes a line (UTF-8) in which the parts between "~" marks are hot keys, in
-- `hot_attribute`.
function text.hint(row, column, words, attribute, hot_attribute)
  local hot = false
  local used = 0
  for piece in (words .. "~"):gmatch("([^~]*)~") do
    if #piece > 0 then
      text.say(row, column + used, piece, hot and hot_attribute or attribute)
      used = used + utf8.len(piece)
    end
    hot = not hot
  end
end

return text
