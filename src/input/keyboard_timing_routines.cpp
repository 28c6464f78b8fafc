#include "input/keyboard_timing_routines.hpp"

#include <array>

#include "input/keyboard_shift.hpp"
#include "input/timing.hpp"

namespace doslayer::input {

std::span<const RoutineEntry> keyboard_timing_routines() {
  static constexpr std::array<RoutineEntry, 13> entries{{
      {"KBD_SHIFT", &KBD_SHIFT, "none", "logical; either Shift key down"},
      {"KBD_SCROLL", &KBD_SCROLL, "none", "logical; Scroll Lock on"},
      {"KBD_FLAGS", &KBD_FLAGS, "none", "numeric; the shift-state byte, 0 to 255", false},
      {"KBD_INSERT", &KBD_INSERT, "none", "logical; Insert mode on", false},
      {"KBD_CAPS", &KBD_CAPS, "none", "logical; Caps Lock on", false},
      {"KBD_NUM", &KBD_NUM, "none", "logical; Num Lock on", false},
      {"KBD_ALT", &KBD_ALT, "none", "logical; an Alt key down", false},
      {"KBD_CTRL", &KBD_CTRL, "none", "logical; a Ctrl key down", false},
      {"KBD_LSHIFT", &KBD_LSHIFT, "none", "logical; left Shift down", false},
      {"KBD_RSHIFT", &KBD_RSHIFT, "none", "logical; right Shift down", false},
      {"CLOCKH", &CLOCKH, "none", "numeric (long); hundredths of a second since midnight"},
      {"DELAY", &DELAY, "[units (unsigned 16-bit)]", "NIL; busy wait, calibrates on first use"},
      {"NOISE", &NOISE,
       "[start Hz], [units per step], [steps], [change per step], [further sweeps]",
       "NIL; plays the tone sweep"},
  }};
  return entries;
}

}  // namespace doslayer::input
