// The exploding box: a rectangle of colour grows from the centre of a box until it covers it,
// then the frame is drawn on its edge and, on request, a shadow beside it. It finds video
// memory by itself from the BIOS video mode (B000h in mode 7, B800h otherwise), assumes an
// 80 x 25 screen with rows 160 bytes apart on display page 0, ignores VideoState and never
// hides the mouse cursor. Cells outside the 80 x 25 grid, and cells that are not video memory
// of the adapter, are never written.
#pragma once

#include <cstdint>
#include <vector>

#include "layer/screen/context.hpp"

namespace doslayer::screen {

// A rectangle of cells, inclusive, as the exploding box paints it.
struct XboxRectangle {
  std::uint16_t top = 0;
  std::uint16_t left = 0;
  std::uint16_t bottom = 0;
  std::uint16_t right = 0;
  bool operator==(const XboxRectangle&) const = default;
};

// One step of the animation: a rectangle painted, or the wait after a growth cycle.
struct XboxStep {
  enum class Kind : std::uint8_t { paint, wait };
  Kind kind = Kind::paint;
  XboxRectangle rectangle;   // paint
  std::uint16_t passes = 0;  // wait: empty passes charged to the virtual clock
  bool operator==(const XboxStep&) const = default;
};
// The steps of one animation, in order, for tools and tests that show how the box grows.
using XboxTrace = std::vector<XboxStep>;

// Sets the attribute of every cell with top <= row <= bottom and left <= column <= right (as
// unsigned 16-bit numbers, so first > last is empty), row by row and left to right, and the
// character too when `character` is nonzero. Asks the BIOS video mode first (vid_get_mode, so
// it sets the call's result again) and picks the segment by it. Cells past row 24 or column 79
// are not written.
void xbox_fill_rect(Context& context, std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                    std::uint16_t right, std::uint8_t attribute, std::uint8_t character);

// Grows the painted rectangle from the centre cell of the box top..bottom, left..right (which
// must satisfy top <= bottom <= 24 and left <= right <= 79) until it is the box, painting with
// frame position 8 (0: attributes only) in `attribute`: first widening (or heightening) one
// column (row) on each side per step without wait until the gaps are equal, then one ring per
// cycle, each cycle followed by ceil(delay / 5) empty passes charged to the virtual clock as
// BusyLoop::xbox_empty_pass (the front-end is offered a frame there); last the box's outline.
// When `trace` is given, every painted rectangle and every wait is appended to it.
void xbox_explode(Context& context, std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                  std::uint16_t right, std::uint8_t attribute, std::uint16_t delay,
                  const std::uint8_t* frame, XboxTrace* trace = nullptr);

// Host routine XBXX(top, left, bottom, right, attribute, shadow corner, shadow attribute, frame,
// delay): int, the current BIOS video mode. All nine parameters are read on every call and
// adjusted: top above 24 or left above 79 (as unsigned) become 0; bottom above 24 or below top
// becomes 24, right above 79 or below left 79; a negative shadow attribute becomes 7; a frame
// that is no string or empty is the default frame, a shorter one than nine characters has 0 in
// the positions it lacks; a negative delay becomes 0. After the animation the frame characters
// are written over the painted attributes, and for corner 1, 3, 7 or 9 the shadow strips are
// painted (attributes only), cut to the 80 x 25 grid.
void XBXX(Context& context);

}  // namespace doslayer::screen
