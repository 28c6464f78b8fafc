#include "runtime/screen.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "host/function_table.hpp"
#include "layer/colour/colour.hpp"
#include "pc/bios/video_bios.hpp"
#include "runtime/arguments.hpp"
#include "runtime/numbers.hpp"
#include "runtime/pad.hpp"
#include "runtime/printing.hpp"

namespace doslayer {

namespace {

using host::Host;
using host::Value;
using host::ValueKind;
using host_arguments::argument;
using host_arguments::number_of;
using pc::Registers;

constexpr std::string_view single_frame = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
constexpr std::string_view double_frame = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";

// The screen functions' own record: where the run time's cursor is (it may stand past the
// right edge, where the BIOS cursor cannot follow), the BIOS position it last set, so that a
// move made by anyone else is noticed, the cursor shape, and the depth of DISPBEGIN brackets.
struct ScreenState {
  int row = 0;
  int column = 0;
  int bios_row = -1;
  int bios_column = -1;
  CursorShape shape = CursorShape::normal;
  int display_depth = 0;
};

// Positions beyond this are as far off the screen as any other; keeping them within it keeps
// the arithmetic on them from overflowing.
constexpr int far_off_screen = 1 << 20;

int position_of(std::span<const Value> arguments, std::size_t position, int fallback) {
  return std::clamp(number_of(arguments, position, fallback), -far_off_screen, far_off_screen);
}

struct Screen {
  pc::Machine& machine;
  int rows;
  int columns;
  std::uint16_t segment;
  std::uint16_t offset;

  explicit Screen(Host& host)
      : machine(host.machine()),
        rows(machine.video_bios().rows()),
        columns(machine.video_bios().columns()),
        segment(machine.video_bios().display_segment()),
        offset(machine.video_bios().display_offset()) {}

  bool on_screen(int row, int column) const {
    return row >= 0 && row < rows && column >= 0 && column < columns;
  }
  std::uint16_t address(int row, int column) const {
    return static_cast<std::uint16_t>(offset + (row * columns + column) * 2);
  }
  void put(int row, int column, std::uint8_t character, std::uint8_t attribute) {
    if (!on_screen(row, column)) return;
    machine.write_byte(segment, address(row, column), character);
    machine.write_byte(segment, static_cast<std::uint16_t>(address(row, column) + 1), attribute);
  }
  std::uint8_t byte(int row, int column, int which) {
    return machine.read_byte(segment, static_cast<std::uint16_t>(address(row, column) + which));
  }
};

// Hides the mouse driver's cursor while cells are written, so the driver does not put back the
// old cells under it afterwards.
class MouseHidden {
 public:
  explicit MouseHidden(Host& host) : host_(host) {
    if (host_.machine().mouse_driver() == nullptr) return;
    Registers registers;
    registers.ax = 2;
    host_.machine().interrupt(0x33, registers);
  }
  ~MouseHidden() {
    if (host_.machine().mouse_driver() == nullptr) return;
    Registers registers;
    registers.ax = 1;
    host_.machine().interrupt(0x33, registers);
  }
  MouseHidden(const MouseHidden&) = delete;
  MouseHidden& operator=(const MouseHidden&) = delete;

 private:
  Host& host_;
};

std::uint8_t active_page(Host& host) {
  return host.machine().video_bios().active_page();
}

// The run time's cursor, taking up a position someone else gave the BIOS cursor.
void sync_cursor(Host& host, ScreenState& state) {
  const std::uint8_t page = active_page(host);
  const int row = host.machine().video_bios().cursor_row(page);
  const int column = host.machine().video_bios().cursor_column(page);
  if (row != state.bios_row || column != state.bios_column) {
    state.row = row;
    state.column = column;
    state.bios_row = row;
    state.bios_column = column;
  }
}

// Moves the run time's cursor; the BIOS cursor follows as far as the screen goes.
void move_cursor(Host& host, ScreenState& state, int row, int column) {
  const Screen screen(host);
  state.row = std::clamp(row, -far_off_screen, far_off_screen);
  state.column = std::clamp(column, -far_off_screen, far_off_screen);
  Registers registers;
  registers.set_ah(0x02);
  registers.set_bh(active_page(host));
  registers.set_dh(static_cast<std::uint8_t>(std::clamp(row, 0, screen.rows - 1)));
  registers.set_dl(static_cast<std::uint8_t>(std::clamp(column, 0, screen.columns - 1)));
  host.machine().interrupt(0x10, registers);
  state.bios_row = registers.dh();
  state.bios_column = registers.dl();
}

// The attribute of a colour argument (its first pair), or the selected colour when there is
// none.
std::uint8_t colour_argument(std::span<const Value> arguments, std::size_t position,
                             const ColourSetting& colours) {
  const std::optional<std::string> text = host_arguments::string_of(arguments, position);
  if (!text || text->empty()) return colours.current();
  const std::string first = text->substr(0, text->find(','));
  return colour::color_to_attr(first.c_str());
}

// Writes text at the run time's cursor without wrapping: cells past the right edge are not
// written, and the cursor ends after the text.
void write_at_cursor(Host& host, ScreenState& state, std::string_view text,
                     std::uint8_t attribute) {
  sync_cursor(host, state);
  Screen screen(host);
  {
    const MouseHidden hidden(host);
    for (std::size_t index = 0; index < text.size(); ++index) {
      screen.put(state.row, state.column + static_cast<int>(index),
                 static_cast<std::uint8_t>(text[index]), attribute);
    }
  }
  move_cursor(host, state, state.row, state.column + static_cast<int>(text.size()));
}

void scroll_window(Host& host, int top, int left, int bottom, int right, int lines,
                   std::uint8_t attribute) {
  const Screen screen(host);
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, screen.rows - 1);
  right = std::min(right, screen.columns - 1);
  if (top > bottom || left > right) return;
  const MouseHidden hidden(host);
  Registers registers;
  registers.set_ah(lines >= 0 ? 0x06 : 0x07);
  registers.set_al(static_cast<std::uint8_t>(std::min(std::abs(lines), 255)));
  registers.set_bh(attribute);
  registers.set_ch(static_cast<std::uint8_t>(top));
  registers.set_cl(static_cast<std::uint8_t>(left));
  registers.set_dh(static_cast<std::uint8_t>(bottom));
  registers.set_dl(static_cast<std::uint8_t>(right));
  host.machine().interrupt(0x10, registers);
}

// Console output (QOUT, QQOUT): the text from the cursor on, wrapping at the right edge and
// scrolling the screen up at the bottom; CR, LF and backspace move the cursor, BEL sounds the
// BIOS bell.
void console_write(Host& host, ScreenState& state, std::string_view text, std::uint8_t attribute,
                   std::uint8_t standard) {
  sync_cursor(host, state);
  Screen screen(host);
  const auto new_line = [&] {
    state.column = 0;
    if (++state.row > screen.rows - 1) {
      scroll_window(host, 0, 0, screen.rows - 1, screen.columns - 1, 1, standard);
      state.row = screen.rows - 1;
    }
  };
  {
    const MouseHidden hidden(host);
    for (const char c : text) {
      const auto byte = static_cast<std::uint8_t>(c);
      if (byte == '\r') {
        state.column = 0;
      } else if (byte == '\n') {
        const int column = state.column;
        new_line();
        state.column = column;
      } else if (byte == '\b') {
        state.column = std::max(0, state.column - 1);
      } else if (byte == 7) {
        Registers bell;
        bell.ax = 0x0E07;
        bell.set_bh(active_page(host));
        host.machine().interrupt(0x10, bell);
      } else {
        if (state.column >= screen.columns) new_line();
        screen.put(state.row, state.column, byte, attribute);
        ++state.column;
      }
    }
  }
  move_cursor(host, state, state.row, state.column);
}

std::string joined_text(std::span<const Value> arguments, const DateSettings& dates,
                        const LanguageSettings& settings) {
  std::string text;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    if (index != 0) text += ' ';
    text += display_text(arguments[index], dates, settings);
  }
  return text;
}

struct Rectangle {
  int top, left, bottom, right;
};

// The rectangle of arguments 1-4, defaulting to the whole screen, cut to the screen.
Rectangle rectangle_of(Host& host, std::span<const Value> arguments) {
  const Screen screen(host);
  Rectangle area{position_of(arguments, 1, 0), position_of(arguments, 2, 0),
                 position_of(arguments, 3, screen.rows - 1),
                 position_of(arguments, 4, screen.columns - 1)};
  area.top = std::max(area.top, 0);
  area.left = std::max(area.left, 0);
  area.bottom = std::min(area.bottom, screen.rows - 1);
  area.right = std::min(area.right, screen.columns - 1);
  return area;
}

void set_cursor_shape(Host& host, CursorShape shape) {
  const auto [start, end] =
      cursor_scan_lines(shape, host.machine().video_bios().character_height());
  Registers registers;
  registers.set_ah(0x01);
  registers.set_ch(start);
  registers.set_cl(end);
  host.machine().interrupt(0x10, registers);
}

}  // namespace

std::pair<std::uint8_t, std::uint8_t> cursor_scan_lines(CursorShape shape, int height) {
  const auto line = [](int value) { return static_cast<std::uint8_t>(std::max(value, 0)); };
  switch (shape) {
    case CursorShape::none:
      return {0x20, 0x00};
    case CursorShape::normal:
      // The BIOS's own underline: the last two lines of an 8-line cell, the two above the last
      // of a taller one.
      return height > 8 ? std::pair{line(height - 3), line(height - 2)}
                        : std::pair{line(height - 2), line(height - 1)};
    case CursorShape::insert:
      return {line(height / 2), line(height - 1)};
    case CursorShape::full_block:
      return {0, line(height - 1)};
    case CursorShape::upper_half:
      return {0, line(height / 2 - 1)};
  }
  return {0x20, 0x00};
}

std::string display_text(const Value& value, const DateSettings& dates,
                         const LanguageSettings& settings) {
  switch (value.kind()) {
    case ValueKind::character:
      return value.bytes();
    case ValueKind::integer:
    case ValueKind::real:
      return number_text(value, settings);
    case ValueKind::date:
      return dates.text_of(value.day_number());
    case ValueKind::logical:
      return value.logical_value() ? ".T." : ".F.";
    case ValueKind::nil:
      return "NIL";
    default:
      return "";
  }
}

namespace {

// What the screen functions share: their own record of the cursor and the display brackets,
// and the colour and date settings they write with.
struct ScreenRecord {
  ScreenState state;
  std::shared_ptr<ColourSetting> colours;
  std::shared_ptr<DateSettings> dates;
  std::shared_ptr<LanguageSettings> settings;
  std::shared_ptr<PrintState> print;
};

Value max_row(ScreenRecord& /*record*/, Host& host, std::span<const Value> /*arguments*/) {
  return Value::integer(Screen(host).rows - 1);
}

Value max_column(ScreenRecord& /*record*/, Host& host, std::span<const Value> /*arguments*/) {
  return Value::integer(Screen(host).columns - 1);
}

// ISCOLOR(): .F. in the monochrome text mode 7, .T. in the colour modes.
Value is_colour(ScreenRecord& /*record*/, Host& host, std::span<const Value> /*arguments*/) {
  return Value::logical(host.machine().video_bios().mode() != 7);
}

Value cursor_row(ScreenRecord& record, Host& host, std::span<const Value> /*arguments*/) {
  sync_cursor(host, record.state);
  return Value::integer(record.state.row);
}

Value cursor_column(ScreenRecord& record, Host& host, std::span<const Value> /*arguments*/) {
  sync_cursor(host, record.state);
  return Value::integer(record.state.column);
}

// SETPOS(row, col), DEVPOS(row, col): a missing number keeps that coordinate.
Value set_position(ScreenRecord& record, Host& host, std::span<const Value> arguments) {
  ScreenState& state = record.state;
  sync_cursor(host, state);
  move_cursor(host, state, position_of(arguments, 1, state.row),
              position_of(arguments, 2, state.column));
  return Value::nil();
}

// DEVOUT(value [, colour]), DISPOUT(value [, colour]): the value's text at the cursor in the
// colour (its first pair) or the selected colour; the cursor ends after it.
Value write_value(ScreenRecord& record, Host& host, std::span<const Value> arguments) {
  const Value* value = argument(arguments, 1);
  write_at_cursor(host, record.state,
                  display_text(value ? *value : Value::nil(), *record.dates, *record.settings),
                  colour_argument(arguments, 2, *record.colours));
  return Value::nil();
}

// DEVPOS(row, col): the cursor, or under SET DEVICE TO PRINTER the print head.
Value device_position(ScreenRecord& record, Host& host, std::span<const Value> arguments) {
  if (!record.settings->device_printer) return set_position(record, host, arguments);
  PrintState& print = *record.print;
  print_position(host, print, *record.settings, position_of(arguments, 1, print.row),
                 position_of(arguments, 2, print.column - record.settings->margin));
  return Value::nil();
}

// DEVOUT(value [, colour]): at the cursor, or under SET DEVICE TO PRINTER on the printer.
Value device_output(ScreenRecord& record, Host& host, std::span<const Value> arguments) {
  if (!record.settings->device_printer) return write_value(record, host, arguments);
  const Value* value = argument(arguments, 1);
  print_text(host, *record.print,
             display_text(value ? *value : Value::nil(), *record.dates, *record.settings));
  return Value::nil();
}

// SAY(row, col, value [, colour]): @ row, col SAY value [COLOR colour].
Value say(ScreenRecord& record, Host& host, std::span<const Value> arguments) {
  device_position(record, host, arguments.first(std::min<std::size_t>(arguments.size(), 2)));
  return device_output(record, host, arguments.subspan(std::min<std::size_t>(arguments.size(), 2)));
}

// Console output: to the screen while SET CONSOLE is on, to the printer while SET PRINTER is
// on, to the alternate file while SET ALTERNATE is on.
void console_output(ScreenRecord& record, Host& host, const std::string& text) {
  const LanguageSettings& settings = *record.settings;
  if (settings.console) {
    console_write(host, record.state, text, record.colours->current(),
                  record.colours->attribute(ColourSlot::standard));
  }
  if (settings.printer) print_text(host, *record.print, text);
  if (settings.alternate) write_alternate(host, *record.print, text);
}

// QOUT(values...): a new line, then the values separated by blanks; console output, which
// wraps and scrolls.
Value console_line(ScreenRecord& record, Host& host, std::span<const Value> arguments) {
  console_output(record, host, "\r\n" + joined_text(arguments, *record.dates, *record.settings));
  return Value::nil();
}

// QQOUT(values...): the values from the cursor on, as console output.
Value console_text(ScreenRecord& record, Host& host, std::span<const Value> arguments) {
  console_output(record, host, joined_text(arguments, *record.dates, *record.settings));
  return Value::nil();
}

// SETCURSOR([shape]): a shape from 0 to 4 is set through INT 10h AH=01h; another changes
// nothing.
Value set_cursor(ScreenRecord& record, Host& host, std::span<const Value> arguments) {
  const CursorShape before = record.state.shape;
  const std::int32_t shape = number_of(arguments, 1, -1);
  if (shape >= 0 && shape <= 4) {
    record.state.shape = static_cast<CursorShape>(shape);
    set_cursor_shape(host, record.state.shape);
  }
  return Value::integer(static_cast<std::int32_t>(before));
}

// SCROLL([top], [left], [bottom], [right], [lines]): scrolls the rectangle (default the whole
// screen) up by lines (down when negative), blanking in the standard colour; 0 or none blanks
// it.
Value scroll(ScreenRecord& record, Host& host, std::span<const Value> arguments) {
  const Rectangle area = rectangle_of(host, arguments);
  const int lines = number_of(arguments, 5, 0);
  scroll_window(host, area.top, area.left, area.bottom, area.right,
                lines == 0 ? 0 : std::clamp(lines, -255, 255),
                record.colours->attribute(ColourSlot::standard));
  return Value::nil();
}

// CLS(): blanks the screen in the standard colour and puts the cursor at 0, 0.
Value clear_screen(ScreenRecord& record, Host& host, std::span<const Value> /*arguments*/) {
  const Screen screen(host);
  scroll_window(host, 0, 0, screen.rows - 1, screen.columns - 1, 0,
                record.colours->attribute(ColourSlot::standard));
  move_cursor(host, record.state, 0, 0);
  return Value::nil();
}

// DISPBOX(top, left, bottom, right [, frame] [, colour]): the frame is 1 (single lines, also
// the default and for any other number), 2 (double lines), or a string: eight characters for
// the corners and sides clockwise from the top left and a ninth that fills the inside; one
// character draws the whole frame with it; missing ones are blanks. Without a fill character
// the inside is left alone. The cursor ends at top + 1, left + 1.
Value display_box(ScreenRecord& record, Host& host, std::span<const Value> arguments) {
  const int top = position_of(arguments, 1, 0);
  const int left = position_of(arguments, 2, 0);
  const int bottom = position_of(arguments, 3, 0);
  const int right = position_of(arguments, 4, 0);
  std::string frame(single_frame);
  std::optional<char> fill;
  if (const Value* given = argument(arguments, 5); given != nullptr) {
    if (given->is_numeric()) {
      if (host::numeric_as_long(*given) == 2) frame = double_frame;
    } else if (given->kind() == ValueKind::character && !given->bytes().empty()) {
      const std::string& text = given->bytes();
      frame = text.size() == 1 ? std::string(8, text[0]) : text.substr(0, 8);
      frame.resize(8, ' ');
      if (text.size() >= 9) fill = text[8];
    }
  }
  const std::uint8_t attribute = colour_argument(arguments, 6, *record.colours);
  if (bottom >= top && right >= left) {
    Screen screen(host);
    const MouseHidden hidden(host);
    const auto put = [&](int row, int column, char c) {
      screen.put(row, column, static_cast<std::uint8_t>(c), attribute);
    };
    // Only the rows and columns on the screen are visited, however far the box reaches.
    const int first_row = std::max(top + 1, 0);
    const int last_row = std::min(bottom - 1, screen.rows - 1);
    const int first_column = std::max(left + 1, 0);
    const int last_column = std::min(right - 1, screen.columns - 1);
    for (int row = first_row; row <= last_row; ++row) {
      put(row, left, frame[7]);
      put(row, right, frame[3]);
      if (fill) {
        for (int column = first_column; column <= last_column; ++column) put(row, column, *fill);
      }
    }
    for (int column = first_column; column <= last_column; ++column) {
      put(top, column, frame[1]);
      put(bottom, column, frame[5]);
    }
    put(bottom, left, frame[6]);
    put(bottom, right, frame[4]);
    put(top, right, frame[2]);
    put(top, left, frame[0]);
  }
  move_cursor(host, record.state, top + 1, left + 1);
  return Value::nil();
}

// SAVESCREEN([top], [left], [bottom], [right]): the cells of the rectangle (default the whole
// screen), row by row, each as its character byte and its attribute byte. Every cell of the
// rectangle as given is there, so RESTSCREEN with the same coordinates (or the same size
// elsewhere) puts each cell back in its place: a cell off the screen is saved as a blank in
// white on black. The text stops at a host string's length, after a whole cell.
Value save_screen(ScreenRecord& /*record*/, Host& host, std::span<const Value> arguments) {
  Screen screen(host);
  const int top = position_of(arguments, 1, 0);
  const int left = position_of(arguments, 2, 0);
  const int bottom = position_of(arguments, 3, screen.rows - 1);
  const int right = position_of(arguments, 4, screen.columns - 1);
  std::string cells;
  for (int row = top; row <= bottom && cells.size() + 2 <= host::max_string_bytes; ++row) {
    for (int column = left; column <= right && cells.size() + 2 <= host::max_string_bytes;
         ++column) {
      const bool on_screen = screen.on_screen(row, column);
      cells += on_screen ? static_cast<char>(screen.byte(row, column, 0)) : ' ';
      cells += on_screen ? static_cast<char>(screen.byte(row, column, 1)) : '\x07';
    }
  }
  return Value::string(std::move(cells));
}

// RESTSCREEN(top, left, bottom, right, cells): puts back cells that SAVESCREEN gave, row by row
// into the rectangle, as far as the text goes.
Value restore_screen(ScreenRecord& /*record*/, Host& host, std::span<const Value> arguments) {
  const std::optional<std::string> cells = host_arguments::string_of(arguments, 5);
  if (!cells) return Value::nil();
  const Rectangle area = rectangle_of(host, arguments);
  const int width = position_of(arguments, 4, 0) - position_of(arguments, 2, 0) + 1;
  Screen screen(host);
  const MouseHidden hidden(host);
  const int first_row = position_of(arguments, 1, 0);
  const int first_column = position_of(arguments, 2, 0);
  for (std::size_t cell = 0; cell + 1 < cells->size() && width > 0; cell += 2) {
    const int index = static_cast<int>(cell / 2);
    const int row = first_row + index / width;
    const int column = first_column + index % width;
    if (row > area.bottom) break;
    if (column < area.left || column > area.right || row < area.top) continue;
    screen.put(row, column, static_cast<std::uint8_t>((*cells)[cell]),
               static_cast<std::uint8_t>((*cells)[cell + 1]));
  }
  return Value::nil();
}

// SETBLINK([on]): a logical chooses blinking (.T.) or bright backgrounds (.F.) through INT 10h
// AX=1003h, where the adapter has that function.
Value set_blink(ScreenRecord& /*record*/, Host& host, std::span<const Value> arguments) {
  const bool before = host.machine().video_bios().blink_enabled();
  const Value* value = argument(arguments, 1);
  if (value != nullptr && value->kind() == ValueKind::logical) {
    Registers registers;
    registers.ax = 0x1003;
    registers.set_bl(value->logical_value() ? 1 : 0);
    host.machine().interrupt(0x10, registers);
  }
  return Value::logical(before);
}

// DISPBEGIN() ... DISPEND(): output between them is not shown until the outermost DISPEND; the
// brackets nest. DISPEND without DISPBEGIN does nothing.
Value display_begin(ScreenRecord& record, Host& host, std::span<const Value> /*arguments*/) {
  ++record.state.display_depth;
  host.machine().hold_presentation();
  return Value::nil();
}

Value display_end(ScreenRecord& record, Host& host, std::span<const Value> /*arguments*/) {
  if (record.state.display_depth > 0) {
    --record.state.display_depth;
    host.machine().release_presentation();
  }
  return Value::nil();
}

Value display_count(ScreenRecord& record, Host& /*host*/, std::span<const Value> /*arguments*/) {
  return Value::integer(record.state.display_depth);
}

constexpr auto screen_functions = std::to_array<host::FunctionEntry<ScreenRecord>>({
    {"MAXROW", &max_row, "none", "numeric: the last row of the screen"},
    {"MAXCOL", &max_column, "none", "numeric: the last column of the screen"},
    {"ISCOLOR", &is_colour, "none", "logical: a colour text mode (not mode 7)"},
    {"ROW", &cursor_row, "none", "numeric: the cursor's row"},
    {"COL", &cursor_column, "none", "numeric: the cursor's column (past the right edge too)"},
    {"SETPOS", &set_position, "[row], [column]", "NIL; moves the cursor"},
    {"DEVPOS", &device_position, "[row], [column]",
     "NIL; moves the cursor, or the print head under SET DEVICE TO PRINTER"},
    {"DEVOUT", &device_output, "value [, colour]",
     "NIL; the value's text at the cursor, or on the printer under SET DEVICE TO PRINTER"},
    {"DISPOUT", &write_value, "value [, colour]", "NIL; the value's text at the cursor"},
    {"SAY", &say, "row, column, value [, colour]",
     "NIL; the value's text at row, column (of the printer under SET DEVICE TO PRINTER)"},
    {"QOUT", &console_line, "[values...]",
     "NIL; a new line, then the values, to the console, printer and alternate file as set"},
    {"QQOUT", &console_text, "[values...]",
     "NIL; the values from the cursor on, to the console, printer and alternate file as set"},
    {"SETCURSOR", &set_cursor, "[shape 0-4]", "numeric: the cursor shape before the call"},
    {"SCROLL", &scroll, "[top], [left], [bottom], [right], [lines]",
     "NIL; scrolls the rectangle up (down when negative; 0 blanks it)"},
    {"CLS", &clear_screen, "none", "NIL; blanks the screen, the cursor to 0, 0"},
    {"DISPBOX", &display_box, "top, left, bottom, right [, frame] [, colour]",
     "NIL; a box, the cursor inside its top left corner"},
    {"SAVESCREEN", &save_screen, "[top], [left], [bottom], [right]",
     "character: the rectangle's cells, character and attribute bytes"},
    {"RESTSCREEN", &restore_screen, "top, left, bottom, right, cells",
     "NIL; puts SAVESCREEN's cells back"},
    {"SETBLINK", &set_blink, "[on]", "logical: attribute bit 7 blinked before the call"},
    {"DISPBEGIN", &display_begin, "none", "NIL; holds the screen's presentation"},
    {"DISPEND", &display_end, "none", "NIL; the outermost one presents the screen"},
    {"DISPCOUNT", &display_count, "none", "numeric: the open DISPBEGIN brackets"},
});

}  // namespace

std::function<void()> register_runtime_screen_functions(
    Host& host, const std::shared_ptr<ColourSetting>& colours,
    const std::shared_ptr<DateSettings>& dates, const std::shared_ptr<LanguageSettings>& settings,
    const std::shared_ptr<PrintState>& print) {
  auto record = std::make_shared<ScreenRecord>(ScreenRecord{{}, colours, dates, settings, print});
  host::register_functions(host, record, screen_functions);
  return [record] { record->state = ScreenState{}; };
}

}  // namespace doslayer
