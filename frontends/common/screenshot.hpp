// Screenshots of the emulated text screen: as UTF-8 text, or as a PNG picture of what a VGA
// shows (8x16, 8x14 or 8x8 glyphs of code page 437, the 16-colour text palette).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontends/common/psf_font.hpp"
#include "pc/machine/machine.hpp"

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

DisplayedScreen capture_screen(pc::Machine& machine);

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

// The text cursor as the display draws it: the scan lines first_line to last_line (within the
// character cell, both included) of the cell at row, column, in the cell's foreground colour.
struct DrawnCursor {
  int row = 0;
  int column = 0;
  int first_line = 0;
  int last_line = 0;
  bool operator==(const DrawnCursor&) const = default;
};

// What changes with time on a display: the phase of character blinking and the cursor.
struct DisplayPhase {
  bool blinking_characters_shown = true;  // blinking characters are drawn in this phase
  std::optional<DrawnCursor> cursor;      // drawn when given (in its visible phase)
  bool operator==(const DisplayPhase&) const = default;
};

// The screen as the display shows it. With blinking on, attribute bit 7 makes the character
// blink (drawn as background in the hidden phase) and does not brighten the background; with
// blinking switched off it selects the bright background colours. Mode 7 shows the monochrome
// attributes (the invisible 00h/08h/80h/88h, reverse 70h, underline for foreground 1, bright
// bit 3) in greys. In a 9-dot cell the ninth column repeats the eighth for the line-drawing
// bytes C0h-DFh and is background otherwise. The default phase is what a screenshot shows:
// blinking characters drawn, no cursor.
IndexedImage render_screen(const DisplayedScreen& screen, const ScreenFont& font,
                           const DisplayPhase& phase = {});

// The font for a character height, loaded from the console fonts on first use and kept for the
// process; safe to call from any thread.
const ScreenFont& screen_font_for(int character_height);

// Writes the picture as a 4-bit palette PNG. Throws std::runtime_error on failure.
void write_png(const IndexedImage& image, const std::string& path);

// Writes a screenshot of the machine's screen now: a .png picture or a .txt text (by the
// file's extension, any case). Throws std::runtime_error for another extension or a failure.
void write_screenshot(pc::Machine& machine, const std::string& path);

}  // namespace doslayer::frontends
