// Hot areas and mouse events: the table of clickable rectangles that the host code sets up,
// the pass that tells which of them the mouse is over, the push-button tracking of a held
// button over one rectangle, and the saving and restoring of the whole table as a string.
#pragma once

#include <cstdint>
#include <exception>
#include <span>

#include "layer/hot_areas/context.hpp"
#include "layer/hot_areas/hot_area_table.hpp"

namespace doslayer::hot_areas {

// 1 when the pointer is inside top..bottom x left..right (function 3's position shifted right
// by 3, compared unsigned with the zero-extended bounds) and, for a nonzero `button`, the low
// byte of the button-state word equals `button` exactly; else 0. One function-3 query; no
// presence test. An inverted rectangle is never hit.
std::uint16_t hot_area_hit(Context& context, std::uint8_t button, std::uint8_t top,
                           std::uint8_t left, std::uint8_t bottom, std::uint8_t right);

// 1 when the table's block holds count + `further` entries afterwards, 0 when it cannot be
// enlarged (the host refused the block, or the block would pass max_hot_areas entries and its
// 16-bit size would wrap); the table is then unchanged. A block is enlarged to exactly
// capacity + `further` entries: a new block, the entries copied, the old one freed.
std::uint16_t hot_area_reserve(Context& context, std::uint16_t further);

// Appends `area` (MT_SET's worker): with auto-grow on, reserves one entry first (ignoring the
// outcome); 0 when the block is full, else stores the area, counts it, raises the high-water
// mark by 1 when the count passes it, and gives 1. Nothing of the area is validated.
std::uint16_t hot_area_append(Context& context, const HotArea& area);

// One pass over the table (ME_EVENT's worker): 0 without a mouse or when no area is hit;
// otherwise code x 65536 + row x 256 + column for the hit area, row and column (low bytes)
// read afresh after the hit. Areas are tested from the last to the first, each with one
// function-5 and one function-3 query; when the button state changes during the pass, the pass
// starts again with the last area. Never waits.
std::int32_t mouse_event_poll(Context& context);

// A message code (MT_NEXTMSG's worker): one more than the highest code in use when that code
// exceeds `proposed` (16-bit, so 32767 gives -32768), else `proposed` when it is at least 1,
// else 1. `proposed` itself may be in use.
std::int16_t hot_area_next_code(Context& context, std::int16_t proposed);

// MT_INAREAD's parameters. Attributes of 0 mean no painting.
struct HotAreaTrack {
  std::uint16_t button = 0;  // mask held (subset test); its low byte is the exact condition
  std::uint8_t top = 0;
  std::uint8_t left = 0;
  std::uint8_t bottom = 0;
  std::uint8_t right = 0;
  std::uint8_t normal_attribute = 0;
  std::uint8_t pressed_attribute = 0;
};

// Raised by hot_area_track when a headless machine waits for the mouse while nothing is
// scheduled that could move it or change its buttons: the wait could never end. A live machine
// never raises it (its user moves the mouse).
class MouseWaitStall : public std::exception {
 public:
  const char* what() const noexcept override {
    return "the program waits for the mouse, but no move or button change is scheduled";
  }
};

// Tracks a held button over the rectangle (MT_INAREAD's worker). 0 at once, without painting,
// when the pointer is not inside (with the exact button condition). While the buttons of the
// mask are held it busy-waits on the driver, painting `pressed_attribute` while the pointer is
// inside with the same buttons and `normal_attribute` while it is not; after the release it
// paints `normal_attribute` and gives 1 when the pointer is over the rectangle (whatever the
// buttons), else 0. Every poll is a driver call and so charges the virtual clock.
std::uint16_t hot_area_track(Context& context, const HotAreaTrack& track);

// The area stored in entry `index` (0 <= index < count) of the table.
HotArea hot_area_entry(const HotAreaTable& table, int index);

// Host routine MT_SET(code, button, top, left, bottom, right): logical, hot_area_append.
void MT_SET(Context& context);
// Host routine ME_EVENT(): long, mouse_event_poll.
void ME_EVENT(Context& context);
// Host routine ME_MESSAGE(event): int, bits 31 to 16 of the long parameter.
void ME_MESSAGE(Context& context);
// Host routine MT_NEXTMSG([code]): int, hot_area_next_code; the code is read only when the
// call passes exactly one parameter.
void MT_NEXTMSG(Context& context);
// Host routine MT_INAREAD(mask, top, left, bottom, right, normal, pressed): logical,
// hot_area_track.
void MT_INAREAD(Context& context);
// Host routine MT_SAVE(): the saved-table string, or the empty string when no block is had.
void MT_SAVE(Context& context);
// Host routine MT_RESTORE(saved): logical; replaces the table. A parameter that is not a
// well-formed saved table gives false and a table as at program start.
void MT_RESTORE(Context& context);

std::span<const Routine<Context>> hot_area_routines();

}  // namespace doslayer::hot_areas
