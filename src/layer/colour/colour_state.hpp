// The colour records: the layer's copy of the host's colour list, the five attribute slots and
// the buffer that attribute-to-string conversions write.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace doslayer::colour {

// The attribute slots, in the order of their routines CUA_TEXT to CUA_HILITE.
enum class AttributeSlot : std::uint8_t {
  text = 0,
  scroll = 1,
  title_bar = 2,
  title = 3,
  highlight = 4,
};
inline constexpr std::size_t attribute_slot_count = 5;

inline constexpr std::size_t color_list_bytes = 100;  // 99 characters and a NUL
inline constexpr std::size_t colour_text_bytes = 10;  // the longest text is 7 and a NUL

struct ColourState {
  // The host's colour setting as __SETCOL last stored it; empty at program start.
  std::array<char, color_list_bytes> color_list{};
  // Each slot holds any 16-bit number; its users take the low byte as the attribute.
  std::array<std::uint16_t, attribute_slot_count> attribute_slots{0x39, 0xF0, 0x89, 0x0F, 0x1E};
  // Written by every attr_to_color; callers copy the text at once.
  std::array<char, colour_text_bytes> colour_text{};

  bool operator==(const ColourState&) const = default;
};

}  // namespace doslayer::colour
