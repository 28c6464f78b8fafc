// The window front-end's arithmetic, apart from SDL: where the adapter's picture goes in the
// window, which cell and virtual pixel the pointer is over, the blink phases of the virtual
// clock, the cursor's scan lines, and the PC keys of SDL's key positions.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <optional>

#include "frontends/common/screenshot.hpp"
#include "pc/bios/scan_codes.hpp"
#include "pc/core/adapter.hpp"

namespace doslayer::frontends::window {

// A rectangle of window pixels.
struct Rectangle {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rectangle&) const = default;
};

// How the picture is fitted into the window.
enum class Aspect : std::uint8_t {
  native,         // square pixels: 720x400 stays 720x400 (at each integer scale)
  four_by_three,  // stretched to the 4:3 of a CRT: 720x400 shows as 720x540
};

// The picture's size at scale 1 in window pixels (x and y are 0).
Rectangle picture_shape(int picture_width, int picture_height, int columns, Aspect aspect);

// The picture's place in a window of window_width x window_height: the largest integer scale
// at which it fits, centred; 40-column pictures have pixels twice as wide, as on the CRT. A
// window smaller than the picture at scale 1 gets it shrunk to fit, keeping its shape.
Rectangle picture_rectangle(int window_width, int window_height, int picture_width,
                            int picture_height, int columns, Aspect aspect);

// The virtual pixel of the mouse driver under window pixel (x, y): the cell's top-left virtual
// pixel (8 x 8 per cell, 16 wide in 40-column modes) plus the pointer's place within the cell.
// Clamped to the screen for a pointer in the window's margins.
struct VirtualPixel {
  int x = 0;
  int y = 0;
  bool operator==(const VirtualPixel&) const = default;
};
VirtualPixel virtual_pixel(int x, int y, const Rectangle& picture, int columns, int rows);

// The blink phases at a virtual time, from the adapter's frame counter at 60 frames a second:
// characters with attribute bit 7 are shown for 16 frames and hidden for 16 (1.875 Hz), the
// cursor for 8 and 8 (3.75 Hz).
bool blinking_characters_shown(std::uint64_t picoseconds);
bool blinking_cursor_shown(std::uint64_t picoseconds);
// The next virtual time at which either phase changes.
std::uint64_t next_blink_change(std::uint64_t picoseconds);

// The scan lines the cursor covers for the BIOS cursor shape (0040:0060: start line in the
// high byte, end line in the low byte) in a cell of character_height lines. Nothing when the
// shape hides it (bit 5 of the start line, or a start below the end). On EGA, VGA and MCGA a
// shape given for an 8-line cell (both lines 0-7) in a taller cell is scaled as their BIOSes
// emulate it: lines 0-3 stay where they are, lines 4-7 keep their distance from the cell's
// underline row (line n becomes n + height - 9), so 0607h shows as lines 13-14 of a 16-line
// cell and 11-12 of a 14-line one. Lines below the cell are clipped to it.
struct CursorLines {
  int first = 0;
  int last = 0;
  bool operator==(const CursorLines&) const = default;
};
std::optional<CursorLines> cursor_lines(std::uint16_t shape, int character_height,
                                        pc::AdapterProfile adapter);

// The PC key at an SDL key position (its set 1 make code, and whether E0h comes first), from a
// constant table. Print Screen and Pause send sequences of their own and are not in it; keys a
// PC keyboard lacks give nothing.
std::optional<pc::Key> pc_key(SDL_Scancode scancode);

}  // namespace doslayer::frontends::window
