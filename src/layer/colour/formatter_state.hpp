// The record of the formatted-text display. It is set up afresh at the start of every call of
// the formatter, so nothing carries over from one call to the next.
#pragma once

#include <cstdint>

namespace doslayer::colour {

struct FormatterState {
  // Positions of the next cell, compared with the window as 8-bit values (0 to 255). One step
  // past 255 is held as 256, which lies beyond every window, so a window that reaches column
  // or row 255 ends there instead of wrapping round to 0.
  std::uint16_t column = 0;
  std::uint16_t row = 0;
  std::uint8_t current_attribute = 0;    // given to the next character
  std::uint8_t reverse_attribute = 0;    // highlight of the code R
  std::uint8_t bold_attribute = 0;       // highlight of the code B
  std::uint8_t underline_attribute = 0;  // highlight of the code U
  std::uint8_t normal_attribute = 0;     // at line starts and after a reset
  std::uint8_t colour_flag = 0;          // 1 on a colour display, 0 in mode 7
  std::uint16_t bytes_per_row = 0;       // copied from VideoState

  bool operator==(const FormatterState&) const = default;
};

}  // namespace doslayer::colour
