// Saved screen regions and the stored screens. SAVE_SCRN copies a rectangle of the screen, or
// of a region saved earlier, into a host string in the SavedRegion format; REST_SCRN puts one
// back; INTRO and GOODBYE return the program's introduction and exit screens. Every access to
// video memory is bracketed by one hide and one show of the mouse cursor.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "layer/screen/context.hpp"

namespace doslayer::screen {

// The SavedRegion format: a 10-byte header, then the cells of the rectangle row by row from
// its top-left cell, each a character byte and an attribute byte. Every header field is one
// byte, modulo 256; coordinates are stored plus one. Only the mark, the top-left corner and the
// two sizes are read back.
namespace saved_region {
inline constexpr std::size_t mark = 0;              // saved_region_mark
inline constexpr std::size_t top = 1;               // top row + 1
inline constexpr std::size_t left = 2;              // left column + 1
inline constexpr std::size_t bottom = 3;            // bottom row + 1
inline constexpr std::size_t right = 4;             // right column + 1
inline constexpr std::size_t rows_plus_one = 5;     // bottom - top + 2
inline constexpr std::size_t columns_plus_one = 6;  // right - left + 2
inline constexpr std::size_t fixed_fields = 7;      // 2, 1, 1
inline constexpr std::size_t header_bytes = 10;
inline constexpr std::size_t cells = 10;
}  // namespace saved_region
inline constexpr std::uint8_t saved_region_mark = 0xFF;
// The largest coordinate and size a header byte can hold (255 plus one wraps to 0).
inline constexpr int saved_region_limit = 254;

// The decoded header of a saved region, as REST_SCRN and cutting read it: a size byte of 0
// (which would be -1) counts as 0.
struct SavedRegion {
  bool marked = false;
  int top = 0;
  int left = 0;
  int rows = 0;
  int columns = 0;
  std::span<const std::uint8_t> cells;  // as many bytes as the string holds, at most the size
};
// Reads the header of `bytes`; false when it is shorter than a header.
bool read_saved_region(std::span<const std::uint8_t> bytes, SavedRegion& region);

// A headerless stored screen: 80 x 25 cells, 160 bytes per row.
inline constexpr std::size_t screen_image_bytes = 4000;
using ScreenImage = std::array<std::uint8_t, screen_image_bytes>;
// The two stored screens, made at build time from src/layer/screen/screens/.
extern const ScreenImage intro_screen_image;
extern const ScreenImage goodbye_screen_image;

// A new host block holding the SavedRegion header of the rectangle and every cell set to the
// fill character and attribute; its size is stored in `size`. Null (size untouched) when
// host_alloc fails, and also when the rectangle has no SavedRegion: a coordinate below 0 or
// above 254, bottom < top or right < left, more than 254 rows or columns, or more than the
// 65535 bytes a host string holds.
std::uint8_t* region_new(Context& context, std::int16_t top, std::int16_t left, std::int16_t bottom,
                         std::int16_t right, std::uint16_t& size, std::uint8_t fill_character,
                         std::uint8_t fill_attribute);
// A new block holding the SavedRegion of the rectangle copied from `source` (a SavedRegion
// string of `source_length` bytes, coordinates counted from its top-left cell) or, when source
// is null, from the screen. Cells of the rectangle that lie outside the screen (rows x columns
// of VideoState, or not video memory), outside the source's rows and columns or past the end
// of the source string keep the blank fill: space in colour 1 of the colour list. The mouse
// cursor is hidden around the whole operation, the colour lookup included. Null as region_new.
std::uint8_t* region_capture(Context& context, std::int16_t top, std::int16_t left,
                             std::int16_t bottom, std::int16_t right, std::uint16_t& size,
                             const std::uint8_t* source, std::uint16_t source_length);

// Host routine SAVE_SCRN([top], [left], [bottom], [right], [region]): the SavedRegion string;
// the empty string when the rectangle has none or host memory runs out. With 0 or more than 5
// parameters the whole screen.
void SAVE_SCRN(Context& context);
// Host routine REST_SCRN(region, [row], [column]): NIL. The row is read with two or three
// parameters, the column with exactly three. Writes only when the string carries the mark, and
// only the cells that the string holds and that land on the screen.
void REST_SCRN(Context& context);
// Host routines INTRO() and GOODBYE(): the 4000 bytes of the stored screen.
void INTRO(Context& context);
void GOODBYE(Context& context);

std::span<const Routine<Context>> region_routines();

}  // namespace doslayer::screen
