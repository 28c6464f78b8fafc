// The cell primitives: a run of equal cells, one cell, a string in one attribute, and a new
// attribute over a rectangle, written straight into video memory at the current video address
// of VideoState. Each call that has something to write hides the mouse cursor once before its
// first cell and shows it once after its last.
//
// Cell (row, column) lies at the current video offset + row x bytes per row + column x 2, in
// 16-bit arithmetic within the video segment; a run that passes the end of a row goes on at
// column 0 of the next. Only cells whose two bytes are video memory of the current adapter and
// mode are written; every other cell (off the adapter's memory, or anywhere before VID_INIT
// has set a text mode's address) is skipped. An inverted rectangle writes nothing.
#pragma once

#include <cstdint>

#include "layer/video/context.hpp"

namespace doslayer::video {

// One text cell: the glyph byte, then the attribute byte (word: attribute x 256 + character).
struct ScreenCell {
  std::uint8_t character = 0;
  std::uint8_t attribute = 0;
  bool operator==(const ScreenCell&) const = default;
};
static_assert(sizeof(ScreenCell) == 2);

// Writes `count` cells of `character` in `attribute` from (row, column) rightwards. A count of
// 0 writes nothing and makes no mouse call.
void scr_fill(Context& context, std::int16_t row, std::int16_t column, std::uint8_t character,
              std::uint16_t count, std::uint8_t attribute);
// Writes the one cell at (row, column).
void scr_put_cell(Context& context, std::int16_t row, std::int16_t column, std::uint8_t character,
                  std::uint8_t attribute);
// Writes each byte of the NUL-terminated `text` as a glyph in `attribute`, from (row, column)
// rightwards; no byte is a control code. An empty (or null) string makes no mouse call.
void scr_put_string(Context& context, std::int16_t row, std::int16_t column, const char* text,
                    std::uint8_t attribute);
// Sets the attribute of every cell with top <= row <= bottom and left <= column <= right and
// leaves the characters. An inverted rectangle writes nothing and makes no mouse call.
void scr_set_attr_rect(Context& context, std::int16_t top, std::int16_t left, std::int16_t bottom,
                       std::int16_t right, std::uint8_t attribute);

// Host routine SCR_SETATT(top, left, bottom, right, attribute): NIL; scr_set_attr_rect with the
// five numbers (host_param_int, attribute's low byte), unchecked.
void SCR_SETATT(Context& context);

}  // namespace doslayer::video
