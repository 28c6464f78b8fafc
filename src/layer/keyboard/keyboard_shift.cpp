#include "layer/keyboard/keyboard_shift.hpp"

#include <array>

#include "pc/core/registers.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::keyboard {

std::uint8_t keyboard_shift_flags(Context& context) {
  pc::Registers registers;
  registers.ax = 0x0200;
  context.machine.interrupt(0x16, registers);
  return registers.al();
}

void keyboard_shift_state(Context& context, std::uint8_t mask) {
  const std::uint8_t flags = keyboard_shift_flags(context);
  if (mask == shift_mask::whole_byte) {
    context.host.host_return_int(flags);
  } else {
    context.host.host_return_logical((flags & mask) != 0 ? 1 : 0);
  }
}

void KBD_FLAGS(Context& context) {
  keyboard_shift_state(context, shift_mask::whole_byte);
}
void KBD_INSERT(Context& context) {
  keyboard_shift_state(context, shift_mask::insert);
}
void KBD_CAPS(Context& context) {
  keyboard_shift_state(context, shift_mask::caps_lock);
}
void KBD_NUM(Context& context) {
  keyboard_shift_state(context, shift_mask::num_lock);
}
void KBD_SCROLL(Context& context) {
  keyboard_shift_state(context, shift_mask::scroll_lock);
}
void KBD_ALT(Context& context) {
  keyboard_shift_state(context, shift_mask::alt);
}
void KBD_CTRL(Context& context) {
  keyboard_shift_state(context, shift_mask::control);
}
void KBD_LSHIFT(Context& context) {
  keyboard_shift_state(context, shift_mask::left_shift);
}
void KBD_RSHIFT(Context& context) {
  keyboard_shift_state(context, shift_mask::right_shift);
}
void KBD_SHIFT(Context& context) {
  keyboard_shift_state(context, shift_mask::either_shift);
}

std::span<const Routine<Context>> keyboard_routines() {
  static constexpr std::array<Routine<Context>, 10> entries{{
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
  }};
  return entries;
}

}  // namespace doslayer::keyboard
