// The host library's colour functions: SETCOLOR, the host's current colour setting, COLORSELECT,
// and the default GET_SETCOL call-back that hands that setting to the layer's __SETCOL.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/host.hpp"
#include "layer/colour/colour_state.hpp"

namespace doslayer {

// The host's colour setting when the program starts, in the canonical form SETCOLOR keeps.
inline constexpr const char* default_colour_setting = "W/N,N/W,N/N,N/N,N/W";

// The five colours of the setting: standard, enhanced, border, background, unselected.
enum class ColourSlot : std::uint8_t { standard, enhanced, border, background, unselected };
inline constexpr std::size_t colour_slot_count = 5;

// The canonical spelling of one colour pair: the attribute COLOR2ATT gives the text, written
// as foreground letters, "+" when bright, "*" when blinking, "/" and the background letters
// (N, B, G, BG, R, RB, GR, W). "w+/b" gives "W+/B", "gb/n" gives "BG/N", "n" gives "N/N".
std::string canonical_colour(std::string_view text);

// The host's colours: the five pairs, each with its attribute, and the slot COLORSELECT chose
// for the output functions.
struct ColourSetting {
  std::array<std::string, colour_slot_count> pairs;
  std::array<std::uint8_t, colour_slot_count> attributes{};
  ColourSlot selected = ColourSlot::standard;
  host::Value text;  // the joined setting SETCOLOR() returns, kept ready for GET_SETCOL

  ColourSetting();
  // Applies a SETCOLOR argument: each non-empty comma-separated item (blanks around it
  // dropped) replaces the pair at its position in its canonical spelling, an empty item keeps
  // the pair there, items past the fifth are dropped, and "" restores the default.
  void apply(std::string_view setting);
  std::uint8_t attribute(ColourSlot slot) const {
    return attributes[static_cast<std::size_t>(slot)];
  }
  // The attribute of the selected slot: what the output functions write with.
  std::uint8_t current() const { return attribute(selected); }
};

// Registers SETCOLOR([new]), COLORSELECT(slot) and GET_SETCOL() with `host` and returns the
// setting they share, for the other output functions of the host library. SETCOLOR returns the
// setting before the call and, given a string, applies it (a non-string changes nothing).
// GET_SETCOL passes SETCOLOR() to __SETCOL and returns NIL.
std::shared_ptr<ColourSetting> register_colour_functions(host::Host& host,
                                                         const colour::ColourState& colours);

}  // namespace doslayer
