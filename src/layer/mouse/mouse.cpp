#include "layer/mouse/mouse.hpp"

#include <array>

#include "layer/mouse/context.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "pc/core/registers.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::mouse {

namespace {

constexpr std::uint8_t mouse_interrupt = 0x33;

pc::Registers call_driver(Context& context, pc::MouseFunction function, std::uint16_t bx = 0) {
  pc::Registers registers;
  registers.ax = static_cast<std::uint16_t>(function);
  registers.bx = bx;
  context.machine.interrupt(mouse_interrupt, registers);
  return registers;
}

}  // namespace

std::uint16_t mouse_present(Context& context) {
  MousePresentFlag& flag = context.state;
  if (flag.found != 0) return 1;
  const pc::Registers registers = call_driver(context, pc::MouseFunction::reset);
  flag.found = registers.ax != 0 ? 1 : 0;
  return flag.found;
}

std::uint16_t mouse_button_state(Context& context) {
  return call_driver(context, pc::MouseFunction::press_information, 0).ax;
}

std::uint16_t mouse_buttons_held(Context& context, std::uint16_t mask) {
  if (mouse_present(context) == 0) return 0;
  const std::uint16_t held = mouse_button_state(context) & mask;
  return held == mask ? held : 0;
}

std::uint16_t mouse_text_row(Context& context) {
  return static_cast<std::uint16_t>(
      call_driver(context, pc::MouseFunction::position_and_buttons).dx >> 3);
}

std::uint16_t mouse_text_column(Context& context) {
  return static_cast<std::uint16_t>(
      call_driver(context, pc::MouseFunction::position_and_buttons).cx >> 3);
}

void mouse_hide_cursor(Context& context) {
  call_driver(context, pc::MouseFunction::hide_cursor);
}

void mouse_show_cursor(Context& context) {
  call_driver(context, pc::MouseFunction::show_cursor);
}

void MouseCursorBracket::close() {
  if (!open_) return;
  // A scheduled event that raises as the show is charged leaves the show undone: the bracket
  // stays open and the destructor shows the cursor while the error leaves.
  mouse_show_cursor(context_);
  open_ = false;
}

MouseCursorBracket::~MouseCursorBracket() {
  if (!open_) return;
  open_ = false;
  try {
    mouse_show_cursor(context_);
  } catch (...) {  // NOLINT(bugprone-empty-catch): see the class comment
  }
}

void MBUTTON(Context& context) {
  const auto mask = static_cast<std::uint16_t>(context.host.host_param_int(1));
  context.host.host_return_logical(mouse_buttons_held(context, mask) != 0 ? 1 : 0);
}

void MROW(Context& context) {
  context.host.host_return_int(static_cast<std::int16_t>(mouse_text_row(context)));
}

void MCOL(Context& context) {
  context.host.host_return_int(static_cast<std::int16_t>(mouse_text_column(context)));
}

std::span<const Routine<Context>> mouse_routines() {
  static constexpr std::array<Routine<Context>, 3> entries{{
      {"MBUTTON", &MBUTTON, "button mask",
       "logical: a mouse is present and every button of the mask is down"},
      {"MROW", &MROW, "none", "int: the mouse pointer's text row"},
      {"MCOL", &MCOL, "none", "int: the mouse pointer's text column"},
  }};
  return entries;
}

}  // namespace doslayer::mouse
