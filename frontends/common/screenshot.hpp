// Screenshots of the emulated text screen: as UTF-8 text, or as a PNG picture of what a VGA
// shows (8x16, 8x14 or 8x8 glyphs of code page 437, the 16-colour text palette).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/common/psf_font.hpp"
#include "platform/machine.hpp"

namespace doslayer::frontends {

// The text page the display shows now, copied out of video memory.
struct DisplayedScreen {
  int columns = 80;
  int rows = 25;
  std::uint8_t mode = 3;
  bool blink_enabled = true;  // attribute bit 7: blink (true) or bright background
  int character_height = 16;
  bool nine_dot_cells = true;       // VGA and MDA show 9-dot-wide character cells
  std::vector<std::uint8_t> cells;  // character, attribute, ... row by row
};

DisplayedScreen capture_screen(platform::Machine& machine);

// Every row as its code page 437 glyphs in UTF-8, each row ended by "\n".
std::string screen_text(const DisplayedScreen& screen);

// A picture in the 16 colours of the text palette: one palette index per pixel.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// The CGA/EGA/VGA text palette (index 0-15) as red, green, blue bytes.
const std::uint8_t (&text_palette())[16][3];

// The screen as the display shows it in the visible phase of blinking: blinking characters
// are drawn, attribute bit 7 then does not brighten the background; with blinking switched
// off it selects the bright background colours. Mode 7 shows the monochrome attributes (the
// invisible 00h/08h/80h/88h, reverse 70h, underline for foreground 1, bright bit 3) in greys.
// The hardware cursor is not drawn. In a 9-dot cell the ninth column repeats the eighth for
// the line-drawing bytes C0h-DFh and is background otherwise.
IndexedImage render_screen(const DisplayedScreen& screen, const ScreenFont& font);

// Writes the picture as a 4-bit palette PNG. Throws std::runtime_error on failure.
void write_png(const IndexedImage& image, const std::string& path);

// Writes a screenshot of the machine's screen now: a .png picture or a .txt text (by the
// file's extension, any case). Throws std::runtime_error for another extension or a failure.
void write_screenshot(platform::Machine& machine, const std::string& path);

}  // namespace doslayer::frontends
