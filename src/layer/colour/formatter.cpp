#include "layer/colour/formatter.hpp"

#include <array>
#include <span>

#include "layer/colour/context.hpp"
#include "layer/video/cells.hpp"
#include "pc/core/registers.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::colour {

namespace {

constexpr std::uint8_t monochrome_mode = 7;
constexpr std::uint8_t blank = 0x20;

// A code letter is recognised with bits 5 (lower case) and 7 cleared.
constexpr std::uint8_t letter_mask = 0x5F;

enum class TextByte : std::uint8_t {
  end = 0x00,
  line_feed = 0x0A,
  carriage_return = 0x0D,
  soft_carriage_return = 0x8D,
  code = 0x5E,  // "^"
};

enum class CodeLetter : std::uint8_t {
  attribute = 'A',
  character = 'C',
  reverse = 'R',
  bold = 'B',
  underline = 'U',
};

struct AttributeSet {
  std::uint8_t reverse;
  std::uint8_t bold;
  std::uint8_t underline;
  std::uint8_t normal;
  std::uint8_t colour_flag;
};
constexpr AttributeSet monochrome_set{0x77, 0x08, 0x06, 0x07, 0};
constexpr AttributeSet colour_set{0x30, 0x1E, 0x1D, 0x1B, 1};

// The current BIOS video mode (INT 10h AH=0Fh), without touching the call's result.
std::uint8_t bios_video_mode(pc::Machine& machine) {
  pc::Registers registers;
  registers.ax = 0x0F00;
  machine.interrupt(0x10, registers);
  return registers.al();
}

std::uint8_t next_byte(const char*& at) {
  return static_cast<std::uint8_t>(*at++);
}

// The formatter of one call: the window, the state record and the place of video memory.
class Formatter {
 public:
  Formatter(Context& context, std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
            std::uint16_t right, std::uint16_t attribute)
      : context_(context),
        state_(context.formatter),
        left_(static_cast<std::uint8_t>(left)),
        bottom_(static_cast<std::uint8_t>(bottom)),
        right_(static_cast<std::uint8_t>(right)),
        right_whole_(right) {
    const AttributeSet& set =
        bios_video_mode(context.machine) == monochrome_mode ? monochrome_set : colour_set;
    state_ = FormatterState{};
    state_.row = static_cast<std::uint8_t>(top);
    state_.column = left_;
    state_.reverse_attribute = set.reverse;
    state_.bold_attribute = set.bold;
    state_.underline_attribute = set.underline;
    state_.normal_attribute = set.normal;
    state_.colour_flag = set.colour_flag;
    const auto given = static_cast<std::uint8_t>(attribute & 0xFF);
    if (given != 0) state_.normal_attribute = given;
    state_.current_attribute = state_.normal_attribute;
    state_.bytes_per_row = video::layout(context.video).bytes_per_row;
  }

  void run(const char* text) {
    if (text != nullptr) write_text(text);
    fill_to_bottom();
  }

 private:
  // Works through the text up to its NUL, a NUL inside a code, or the line end of the window's
  // last row.
  void write_text(const char* at) {
    while (true) {
      const std::uint8_t byte = next_byte(at);
      switch (static_cast<TextByte>(byte)) {
        case TextByte::end:
          return;
        case TextByte::line_feed:
          break;
        case TextByte::carriage_return:
        case TextByte::soft_carriage_return:
          if (!end_line()) return;
          break;
        case TextByte::code:
          if (!take_code(at)) return;
          break;
        default:
          write_character(byte);
          break;
      }
    }
  }

  // Acts on the code after a "^"; false when a NUL inside it ends the text.
  bool take_code(const char*& at) {
    const std::uint8_t code = next_byte(at);
    if (code == 0) return false;
    if (code == static_cast<std::uint8_t>(TextByte::code)) {
      write_character(code);
      return true;
    }
    switch (static_cast<CodeLetter>(code & letter_mask)) {
      case CodeLetter::attribute:
      case CodeLetter::character: {
        const std::uint8_t first = next_byte(at);
        if (first == 0) return false;
        const std::uint8_t second = next_byte(at);
        if (second == 0) return false;
        const std::uint8_t value = hex_pair(first, second);
        if (static_cast<CodeLetter>(code & letter_mask) == CodeLetter::attribute) {
          state_.current_attribute = value;
        } else {
          write_character(value);
        }
        return true;
      }
      case CodeLetter::reverse:
        toggle(state_.reverse_attribute);
        return true;
      case CodeLetter::bold:
        toggle(state_.bold_attribute);
        return true;
      case CodeLetter::underline:
        toggle(state_.underline_attribute);
        return true;
    }
    state_.current_attribute = state_.normal_attribute;
    return true;
  }

  void toggle(std::uint8_t highlight) {
    if (state_.current_attribute == highlight) {
      state_.current_attribute = state_.normal_attribute;
    } else if (state_.colour_flag != 0) {
      state_.current_attribute = highlight;
    } else {
      state_.current_attribute = static_cast<std::uint8_t>(highlight ^ state_.current_attribute);
    }
  }

  // Stores one cell at (row, column) when the column is inside the window and the cell is
  // video memory; the column advances either way unless it is beyond the right column.
  void write_character(std::uint8_t character) {
    if (state_.column > right_) return;
    const video::VideoState& video = video::layout(context_.video);
    const auto offset = static_cast<std::uint16_t>(
        video.current_video_address.offset + state_.row * state_.bytes_per_row + state_.column * 2);
    const std::span<std::uint8_t> cell =
        context_.machine.video_span(video.current_video_address.segment, offset, 2);
    if (cell.size() == 2) {
      cell[0] = character;
      cell[1] = state_.current_attribute;
      context_.machine.count_video_writes(2);
    }
    ++state_.column;
  }

  // Blanks from the column to the right column in the current attribute; the count uses the
  // right column whole, in 16-bit arithmetic.
  void fill_rest_of_row() {
    if (state_.column > right_) return;
    video::scr_fill(context_.video, static_cast<std::int16_t>(state_.row),
                    static_cast<std::int16_t>(state_.column), blank,
                    static_cast<std::uint16_t>(right_whole_ + 1 - state_.column),
                    state_.current_attribute);
  }

  // Ends the line: back to normal, blanks to the right edge, next row. False when that row
  // lies below the window.
  bool end_line() {
    state_.current_attribute = state_.normal_attribute;
    fill_rest_of_row();
    ++state_.row;
    if (state_.row > bottom_) return false;
    state_.column = left_;
    return true;
  }

  // The blanks after the text, in the attribute in force when it ended.
  void fill_to_bottom() {
    while (state_.row <= bottom_) {
      fill_rest_of_row();
      ++state_.row;
      state_.column = left_;
    }
  }

  Context& context_;
  FormatterState& state_;
  std::uint8_t left_;
  std::uint8_t bottom_;
  std::uint8_t right_;
  std::uint16_t right_whole_;
};

constexpr int attribute_position = 6;  // read only when exactly six parameters are passed

}  // namespace

std::uint8_t hex_pair(std::uint8_t first, std::uint8_t second) {
  const auto digit = [](std::uint8_t byte) {
    auto value = static_cast<std::uint8_t>(byte - 48);
    if (value > 9) value = static_cast<std::uint8_t>((value & 0x5F) - 7);
    return value;
  };
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(digit(first) << 4) | digit(second));
}

void ng_format(Context& context, const char* text, std::uint16_t top, std::uint16_t left,
               std::uint16_t bottom, std::uint16_t right, std::uint16_t attribute) {
  Formatter(context, top, left, bottom, right, attribute).run(text);
}

void NG_DISP(Context& context) {
  host::HostInterface& host = context.host;
  const std::uint16_t attribute =
      host.host_param_count() == attribute_position
          ? static_cast<std::uint16_t>(host.host_param_int(attribute_position))
          : 0;
  ng_format(context, host.host_param_string(1), static_cast<std::uint16_t>(host.host_param_int(2)),
            static_cast<std::uint16_t>(host.host_param_int(3)),
            static_cast<std::uint16_t>(host.host_param_int(4)),
            static_cast<std::uint16_t>(host.host_param_int(5)), attribute);
}

std::span<const Routine<Context>> formatter_routines() {
  static constexpr std::array<Routine<Context>, 1> entries{{
      {"NG_DISP", &NG_DISP, "text, top, left, bottom, right, [attribute]",
       "NIL; writes the formatted text into the window, blanks where it leaves cells empty"},
  }};
  return entries;
}

}  // namespace doslayer::colour
