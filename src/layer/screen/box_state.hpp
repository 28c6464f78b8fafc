// The records of the box writers: the defaults that ABOX starts every call from, the working
// block that each ABOX call fills, and the tables that describe frames and shadows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace doslayer::screen {

// Positions in a frame string: corners and edges clockwise from the top-left, then the fill.
enum class FramePart : std::uint8_t {
  top_left = 0,
  top = 1,
  top_right = 2,
  right = 3,
  bottom_right = 4,
  bottom = 5,
  bottom_left = 6,
  left = 7,
  fill = 8,  // 0: the interior is left untouched
};
inline constexpr std::size_t frame_characters = 9;

// Nine frame characters and a NUL that stays 0.
using FrameString = std::array<std::uint8_t, frame_characters + 1>;

// The single-line frame with a blank fill (code page 437): ┌─┐│┘─└│ and a space.
inline constexpr FrameString default_frame{0xDA, 0xC4, 0xBF, 0xB3, 0xD9,
                                           0xC4, 0xC0, 0xB3, 0x20, 0x00};

constexpr std::uint8_t frame_character(const FrameString& frame, FramePart part) {
  return frame[static_cast<std::size_t>(part)];
}

// Side bits of a shadow: which sides of the box the shadow strips lie on.
enum class ShadowSide : std::uint8_t {
  right = 1,
  left = 2,
  below = 4,
  above = 8,
};

constexpr bool has_side(std::uint8_t sides, ShadowSide side) {
  return (sides & static_cast<std::uint8_t>(side)) != 0;
}

// Side bits of the shadow positions 1 to 9 (index position - 1), laid out like a numeric
// keypad: 1 below-left, 2 below, 3 below-right, 4 left, 5 none, 6 right, 7 above-left, 8 above,
// 9 above-right. The table keeps its documented record-style name.
// NOLINTNEXTLINE(readability-identifier-naming)
inline constexpr std::array<std::uint8_t, 9> ShadowSides{6, 4, 5, 2, 0, 1, 10, 8, 9};

// A complete set of ABOX parameters.
struct BoxDefaults {
  std::int16_t top = 0;
  std::int16_t left = 0;
  std::int16_t bottom = 24;
  std::int16_t right = 79;
  FrameString frame = default_frame;
  std::int16_t frame_attribute = -1;  // -1: colour 1 of the colour list
  std::int16_t fill_attribute = -1;   // -1: the frame attribute
  std::int16_t shadow_position = 0;   // 0: no shadow; set only by AB_SHADOW
  std::int16_t shadow_attribute = 8;  // dark grey on black; set only by AB_SHADOWA

  bool operator==(const BoxDefaults&) const = default;
};

struct BoxState {
  // What ABOX takes for every parameter it is not given; AB_SHADOW and AB_SHADOWA change the
  // last two fields.
  BoxDefaults defaults;
  // ABOX's copy of the defaults with its parameters laid over them, rewritten by every call.
  BoxDefaults working;

  bool operator==(const BoxState&) const = default;
};

}  // namespace doslayer::screen
