#include "input/keyboard_shift.hpp"

#include "platform/machine.hpp"
#include "platform/registers.hpp"

namespace doslayer::input {

std::uint8_t keyboard_shift_flags(Context& context) {
  platform::Registers registers;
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

}  // namespace doslayer::input
