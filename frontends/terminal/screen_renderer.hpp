// Draws a text screen (rows x columns of character and attribute bytes) on a terminal that
// understands the ECMA-48/xterm sequences, sending only the cells that differ from what the
// terminal shows, with the cheapest cursor movement and the shortest SGR change for each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace doslayer::frontends::terminal {

enum class ColourDepth : std::uint8_t {
  sixteen,      // SGR 30-37/90-97 and 40-47/100-107
  true_colour,  // SGR 38;2 and 48;2 with the exact CGA palette
};

struct TerminalSize {
  int rows = 24;
  int columns = 80;
  bool operator==(const TerminalSize&) const = default;
};

enum class CursorShape : std::uint8_t { underline, block };

struct CursorState {
  int row = 0;
  int column = 0;
  CursorShape shape = CursorShape::underline;
  bool operator==(const CursorState&) const = default;
};

// What the emulated display shows: cells as attribute x 256 + character, row by row.
struct ScreenFrame {
  int rows = 25;
  int columns = 80;
  std::vector<std::uint16_t> cells;
  bool blink_enabled = true;  // attribute bit 7 blinks; otherwise it brightens the background
  bool monochrome = false;    // mode 7: attributes as the monochrome adapter shows them
  std::optional<CursorState> cursor;  // nothing: hidden
  bool operator==(const ScreenFrame&) const = default;
};

// How a cell looks: colours as PC colour numbers 0-15. A blank cell shows no foreground, so
// its foreground and blink do not matter (`any_colour`, blink false).
struct CellStyle {
  static constexpr std::uint8_t any_colour = 0xFF;
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool blink = false;
  bool underline = false;
  bool operator==(const CellStyle&) const = default;
};

// The look of an attribute byte: bits 0-3 foreground, 4-6 background, 7 blink (or bit 4-7 the
// background when blink is off); in monochrome mode black-on-black is invisible, 70h reverse,
// foreground 1 underlined, every other foreground light grey (bit 3: white) on black.
CellStyle style_for_attribute(std::uint8_t attribute, bool blink_enabled, bool monochrome);

// The 24-bit colour of a PC colour number on a CGA (0xRRGGBB).
std::uint32_t cga_rgb(std::uint8_t colour);
// The ANSI colour index (0-15, red = 1) of a PC colour number (blue = 1).
std::uint8_t ansi_index(std::uint8_t colour);

class ScreenRenderer {
 public:
  explicit ScreenRenderer(ColourDepth depth) : depth_(depth) {}

  // Appends to `out` what brings the terminal of `size` from what it shows now to `frame`.
  // A frame larger than the terminal shows its top-left part, with a notice on the last row.
  void render(const ScreenFrame& frame, TerminalSize size, std::string& out);
  // Forgets what the terminal shows (at the start, after a resize or a foreign write): the
  // next render repaints everything.
  void invalidate() { valid_ = false; }
  ColourDepth depth() const { return depth_; }
  // The notice shown on the last row of a terminal too small for the frame.
  static std::string too_small_notice(TerminalSize size, int rows, int columns);

 private:
  struct Cell {
    std::uint8_t glyph = 0x20;  // code page 437 byte; 00h is drawn as 20h
    CellStyle style;
    bool known = false;  // false: the terminal's content is not known
  };
  struct Pen {
    CellStyle style;
    bool known = false;
  };

  void build_desired(const ScreenFrame& frame, TerminalSize size);
  void draw_changes(std::string& out);
  void move_cursor(int row, int column, std::string& out);
  void set_style(const CellStyle& wanted, std::string& out);
  void put_cell(int row, int column, std::string& out);
  void repaint(std::string& out);
  bool matches(const Cell& wanted, const Cell& shown) const;

  ColourDepth depth_;
  bool valid_ = false;
  TerminalSize size_;
  std::vector<Cell> desired_;
  std::vector<Cell> shown_;
  Pen pen_;
  int cursor_row_ = -1;     // -1: unknown
  int cursor_column_ = -1;  // -1: unknown
  bool cursor_visible_ = false;
  bool cursor_visibility_known_ = false;
  std::optional<CursorShape> cursor_shape_;
};

}  // namespace doslayer::frontends::terminal
