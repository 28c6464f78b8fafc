#include "frontends/terminal/screen_renderer.hpp"

#include <algorithm>
#include <array>

#include "pc/core/code_page_437.hpp"

namespace doslayer::frontends::terminal {
namespace {

// The foreground a reset leaves: the terminal's own default, which is no PC colour.
constexpr std::uint8_t default_colour = 0xFE;

constexpr std::array<std::uint32_t, 16> cga_palette{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

bool is_blank_glyph(std::uint8_t glyph) {
  return glyph == 0x20;
}

void append_number(std::string& out, int number) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (length > 0) out += digits[--length];
}

// CSI with one numeric parameter, leaving out a parameter of 1 (the default).
std::string csi_count(int count, char final_byte) {
  std::string sequence = "\x1B[";
  if (count != 1) append_number(sequence, count);
  sequence += final_byte;
  return sequence;
}

void append_colour(std::string& parameters, std::uint8_t colour, bool background,
                   ColourDepth depth) {
  if (!parameters.empty()) parameters += ';';
  if (depth == ColourDepth::true_colour) {
    const std::uint32_t rgb = cga_rgb(colour);
    parameters += background ? "48;2;" : "38;2;";
    append_number(parameters, static_cast<int>(rgb >> 16));
    parameters += ';';
    append_number(parameters, static_cast<int>((rgb >> 8) & 0xFF));
    parameters += ';';
    append_number(parameters, static_cast<int>(rgb & 0xFF));
    return;
  }
  const int base = (colour & 8) != 0 ? (background ? 100 : 90) : (background ? 40 : 30);
  append_number(parameters, base + ansi_index(colour & 7));
}

void append_parameter(std::string& parameters, const char* parameter) {
  if (!parameters.empty()) parameters += ';';
  parameters += parameter;
}

}  // namespace

std::uint32_t cga_rgb(std::uint8_t colour) {
  return cga_palette[colour & 0x0F];
}

std::uint8_t ansi_index(std::uint8_t colour) {
  return static_cast<std::uint8_t>((colour & 8) | ((colour & 1) << 2) | (colour & 2) |
                                   ((colour & 4) >> 2));
}

CellStyle style_for_attribute(std::uint8_t attribute, bool blink_enabled, bool monochrome) {
  CellStyle style;
  const bool bit7 = (attribute & 0x80) != 0;
  style.blink = blink_enabled && bit7;
  if (!monochrome) {
    style.foreground = attribute & 0x0F;
    style.background =
        static_cast<std::uint8_t>(blink_enabled ? (attribute >> 4) & 7 : attribute >> 4);
    return style;
  }
  const int foreground = attribute & 7;
  const int background = (attribute >> 4) & 7;
  const std::uint8_t bright_background = !blink_enabled && bit7 ? 8 : 0;
  if (foreground == 0 && background == 7) {  // reverse video
    style.foreground = (attribute & 8) != 0 ? 8 : 0;
    style.background = static_cast<std::uint8_t>(7 | bright_background);
  } else if (foreground == 0 && background == 0) {  // invisible
    style.foreground = 0;
    style.background = bright_background;
  } else {
    style.foreground = (attribute & 8) != 0 ? 15 : 7;
    style.background = bright_background;
    style.underline = foreground == 1;
  }
  return style;
}

std::string ScreenRenderer::too_small_notice(TerminalSize size, int rows, int columns) {
  std::string notice = "Terminal " + std::to_string(size.columns) + "x" +
                       std::to_string(size.rows) + " is smaller than the " +
                       std::to_string(columns) + "x" + std::to_string(rows) +
                       " screen: enlarge it to see all";
  return notice;
}

bool ScreenRenderer::matches(const Cell& wanted, const Cell& shown) const {
  if (!wanted.known) return true;
  if (!shown.known || wanted.glyph != shown.glyph) return false;
  if (wanted.style.background != shown.style.background ||
      wanted.style.underline != shown.style.underline) {
    return false;
  }
  if (wanted.style.foreground == CellStyle::any_colour) return true;
  return wanted.style.foreground == shown.style.foreground &&
         wanted.style.blink == shown.style.blink;
}

void ScreenRenderer::build_desired(const ScreenFrame& frame, TerminalSize size) {
  desired_.assign(static_cast<std::size_t>(size.rows) * size.columns, Cell{});
  const bool too_small = size.rows < frame.rows || size.columns < frame.columns;
  const int visible_rows = std::min(frame.rows, too_small ? size.rows - 1 : size.rows);
  const int visible_columns = std::min(frame.columns, size.columns);
  for (int row = 0; row < visible_rows; ++row) {
    for (int column = 0; column < visible_columns; ++column) {
      const std::size_t index = static_cast<std::size_t>(row) * frame.columns + column;
      const std::uint16_t word = index < frame.cells.size() ? frame.cells[index] : 0x0720;
      Cell& cell = desired_[static_cast<std::size_t>(row) * size.columns + column];
      cell.known = true;
      cell.glyph = static_cast<std::uint8_t>(word & 0xFF);
      if (cell.glyph == 0) cell.glyph = 0x20;
      cell.style = style_for_attribute(static_cast<std::uint8_t>(word >> 8), frame.blink_enabled,
                                       frame.monochrome);
      if (is_blank_glyph(cell.glyph) && !cell.style.underline) {
        cell.style.foreground = CellStyle::any_colour;
        cell.style.blink = false;
      }
    }
  }
  if (too_small && size.rows > 0) {
    const std::string notice = too_small_notice(size, frame.rows, frame.columns);
    for (int column = 0; column < size.columns; ++column) {
      Cell& cell = desired_[static_cast<std::size_t>(size.rows - 1) * size.columns + column];
      cell.known = true;
      cell.glyph = column < static_cast<int>(notice.size())
                       ? static_cast<std::uint8_t>(notice[static_cast<std::size_t>(column)])
                       : 0x20;
      cell.style = CellStyle{15, 4, false, false};
      if (cell.glyph == 0x20) cell.style.foreground = CellStyle::any_colour;
    }
  }
}

void ScreenRenderer::set_style(const CellStyle& wanted, std::string& out) {
  CellStyle target = wanted;
  const bool free_foreground = wanted.foreground == CellStyle::any_colour;
  if (free_foreground) {
    target.foreground = pen_.known ? pen_.style.foreground : default_colour;
    target.blink = pen_.known && pen_.style.blink;
  }
  if (pen_.known && pen_.style == target) return;

  // From a reset: every attribute off, both colours the terminal's defaults.
  std::string from_reset = "0";
  append_colour(from_reset, target.background, true, depth_);
  if (!free_foreground) append_colour(from_reset, target.foreground, false, depth_);
  if (target.blink) append_parameter(from_reset, "5");
  if (target.underline) append_parameter(from_reset, "4");
  CellStyle after_reset = target;
  if (free_foreground) {
    after_reset.foreground = default_colour;
    after_reset.blink = false;
  }

  std::string parameters = from_reset;
  CellStyle result = after_reset;
  if (pen_.known) {
    std::string changes;
    if (target.foreground != pen_.style.foreground) {
      append_colour(changes, target.foreground, false, depth_);
    }
    if (target.background != pen_.style.background) {
      append_colour(changes, target.background, true, depth_);
    }
    if (target.blink != pen_.style.blink) append_parameter(changes, target.blink ? "5" : "25");
    if (target.underline != pen_.style.underline) {
      append_parameter(changes, target.underline ? "4" : "24");
    }
    if (changes.size() <= from_reset.size()) {
      parameters = changes;
      result = target;
    }
  }
  out += "\x1B[";
  out += parameters;
  out += 'm';
  pen_.style = result;
  pen_.known = true;
}

void ScreenRenderer::move_cursor(int row, int column, std::string& out) {
  if (cursor_row_ == row && cursor_column_ == column) return;
  // Absolute: CUP, leaving out a row or column of 1.
  std::string best = "\x1B[";
  if (row > 0) append_number(best, row + 1);
  if (column > 0) {
    best += ';';
    append_number(best, column + 1);
  }
  best += 'H';

  if (cursor_row_ >= 0) {
    std::string vertical;
    const int rows_down = row - cursor_row_;
    if (rows_down > 0) {
      vertical = csi_count(rows_down, 'B');
      if (rows_down < static_cast<int>(vertical.size())) vertical.assign(rows_down, '\n');
    } else if (rows_down < 0) {
      vertical = rows_down == -1 ? std::string("\x1BM") : csi_count(-rows_down, 'A');
    }
    if (rows_down != 0) {
      std::string absolute_row = "\x1B[";
      append_number(absolute_row, row + 1);
      absolute_row += 'd';
      if (absolute_row.size() < vertical.size()) vertical = absolute_row;
    }

    std::string horizontal = "\x1B[";
    if (column > 0) append_number(horizontal, column + 1);
    horizontal += 'G';
    auto consider = [&horizontal](std::string candidate) {
      if (candidate.size() < horizontal.size()) horizontal = std::move(candidate);
    };
    if (column == 0) consider("\r");
    if (column > 0) consider("\r" + csi_count(column, 'C'));
    if (cursor_column_ >= 0) {
      const int columns_right = column - cursor_column_;
      if (columns_right == 0) {
        horizontal.clear();
      } else if (columns_right > 0) {
        consider(csi_count(columns_right, 'C'));
        // Writing the cells in between again, when the pen draws them as they are.
        std::string rewrite;
        bool possible = pen_.known;
        for (int between = cursor_column_; possible && between < column; ++between) {
          const Cell& shown = shown_[static_cast<std::size_t>(row) * size_.columns + between];
          Cell redrawn = shown;
          redrawn.style = pen_.style;
          Cell wanted = shown;
          if (is_blank_glyph(shown.glyph) && !shown.style.underline) {
            wanted.style.foreground = CellStyle::any_colour;
          }
          possible = shown.known && matches(wanted, redrawn);
          if (possible) rewrite += pc::code_page_437_utf8(shown.glyph);
          if (rewrite.size() >= horizontal.size()) possible = false;
        }
        if (possible) consider(rewrite);
      } else {
        const int columns_left = -columns_right;
        consider(columns_left < 4 ? std::string(columns_left, '\b') : csi_count(columns_left, 'D'));
      }
    }
    if (vertical.size() + horizontal.size() < best.size()) best = vertical + horizontal;
  }
  out += best;
  cursor_row_ = row;
  cursor_column_ = column;
}

void ScreenRenderer::put_cell(int row, int column, std::string& out) {
  const std::size_t index = static_cast<std::size_t>(row) * size_.columns + column;
  const Cell& wanted = desired_[index];
  move_cursor(row, column, out);
  set_style(wanted.style, out);
  out += pc::code_page_437_utf8(wanted.glyph);
  shown_[index] = Cell{wanted.glyph, pen_.style, true};
  // Writing the last column leaves the cursor where terminals disagree: find it afresh.
  cursor_column_ = column + 1 >= size_.columns ? -1 : column + 1;
}

void ScreenRenderer::draw_changes(std::string& out) {
  for (int row = 0; row < size_.rows; ++row) {
    for (int column = 0; column < size_.columns; ++column) {
      const std::size_t index = static_cast<std::size_t>(row) * size_.columns + column;
      if (!matches(desired_[index], shown_[index])) put_cell(row, column, out);
    }
  }
}

void ScreenRenderer::repaint(std::string& out) {
  // Two ways to start: erase to the terminal's default colours, or erase with the background
  // most blank cells have (terminals erase with the current background) and skip those. The
  // shorter one is sent.
  std::array<int, 16> blank_backgrounds{};
  for (const Cell& cell : desired_) {
    if (cell.known && cell.style.foreground == CellStyle::any_colour) {
      ++blank_backgrounds[cell.style.background & 0x0F];
    }
  }
  const auto most = std::max_element(blank_backgrounds.begin(), blank_backgrounds.end());
  const auto erase_colour = static_cast<std::uint8_t>(most - blank_backgrounds.begin());

  struct Attempt {
    std::string bytes;
    Pen pen;
    std::vector<Cell> shown;
    int cursor_row = 0;
    int cursor_column = 0;
  };
  std::optional<Attempt> best;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1 && *most == 0) break;
    std::string candidate = "\x1B[H";
    pen_ = Pen{};
    if (attempt == 0) {
      candidate += "\x1B[0m\x1B[2J";
      pen_.style = CellStyle{default_colour, default_colour, false, false};
      pen_.known = true;
    } else {
      set_style(CellStyle{CellStyle::any_colour, erase_colour, false, false}, candidate);
      candidate += "\x1B[2J";
    }
    shown_.assign(desired_.size(), Cell{0x20, pen_.style, true});
    cursor_row_ = 0;
    cursor_column_ = 0;
    draw_changes(candidate);
    if (!best || candidate.size() < best->bytes.size()) {
      best = Attempt{std::move(candidate), pen_, shown_, cursor_row_, cursor_column_};
    }
  }
  out += best->bytes;
  pen_ = best->pen;
  shown_ = std::move(best->shown);
  cursor_row_ = best->cursor_row;
  cursor_column_ = best->cursor_column;
}

void ScreenRenderer::render(const ScreenFrame& frame, TerminalSize size, std::string& out) {
  if (size.rows < 1 || size.columns < 1) return;
  build_desired(frame, size);
  if (!valid_ || size != size_) {
    size_ = size;
    repaint(out);
    valid_ = true;
  } else {
    draw_changes(out);
  }

  const bool too_small = size.rows < frame.rows || size.columns < frame.columns;
  const int visible_rows = std::min(frame.rows, too_small ? size.rows - 1 : size.rows);
  const bool show = frame.cursor && frame.cursor->row < visible_rows &&
                    frame.cursor->column < std::min(frame.columns, size.columns) &&
                    frame.cursor->row >= 0 && frame.cursor->column >= 0;
  if (show) {
    move_cursor(frame.cursor->row, frame.cursor->column, out);
    if (cursor_shape_ != frame.cursor->shape) {
      out += frame.cursor->shape == CursorShape::block ? "\x1B[1 q" : "\x1B[3 q";
      cursor_shape_ = frame.cursor->shape;
    }
  }
  if (!cursor_visibility_known_ || cursor_visible_ != show) {
    out += show ? "\x1B[?25h" : "\x1B[?25l";
    cursor_visible_ = show;
    cursor_visibility_known_ = true;
  }
}

}  // namespace doslayer::frontends::terminal
