#include "runtime/keyboard.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "host/function_table.hpp"
#include "host/host_error.hpp"
#include "pc/bios/keyboard_bios.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "pc/bios/video_bios.hpp"
#include "pc/machine/machine.hpp"
#include "runtime/arguments.hpp"
#include "runtime/key_codes.hpp"

namespace doslayer {

namespace {

using host::Host;
using host::Value;
using host::ValueKind;
using host_arguments::argument;

// The longest single wait of INKEY: a BIOS timer tick, so a wait for ever still looks at the
// keys and the mouse as often as the BIOS counts time.
constexpr std::uint64_t longest_wait_nanoseconds = 55'000'000;

// How long INKEY's waits may go unanswered in a row where no input can come before the next
// one ends the program: ten minutes of virtual time. A program that waits for the user a
// tenth of a second at a time (to keep a clock going) would otherwise run its virtual clock
// on for ever at full speed on a headless machine; a single wait, however long, still ends
// by itself.
constexpr std::uint64_t longest_unanswered_nanoseconds = 600'000'000'000;

// No key or mouse event can come: the machine is headless and nothing is scheduled.
bool no_input_can_come(const pc::Machine& machine) {
  return !machine.live() && machine.pending_events() == 0;
}

// Moves stuffed keys into the BIOS buffer while it has room.
void refill(pc::Machine& machine, KeyboardRecord& keyboard) {
  while (!keyboard.stuffed.empty() &&
         machine.keyboard().type(keystroke_for_character(keyboard.stuffed.front()))) {
    keyboard.stuffed.pop_front();
  }
}

// Virtual pixels per text cell as the mouse driver counts them: 8 across (16 in a 40-column
// mode), 8 down.
int text_cell_size(pc::Machine& machine, bool columns) {
  if (!columns) return 8;
  return machine.video_bios().columns() == 40 ? 16 : 8;
}

// The next mouse event the mask asks for since the last look, or 0. Every look takes in the
// mouse as it is, so a read that asks only for keys passes over what the mouse did meanwhile.
int mouse_change(pc::Machine& machine, KeyboardRecord& keyboard, int mask) {
  pc::MouseDriver* mouse = machine.mouse_driver();
  if (mouse == nullptr) return 0;
  const std::uint8_t buttons = mouse->buttons();
  const std::uint8_t changed = buttons ^ keyboard.buttons;
  keyboard.buttons = buttons;
  const int row = mouse->y() / text_cell_size(machine, false);
  const int column = mouse->x() / text_cell_size(machine, true);
  const bool moved = row != keyboard.mouse_row || column != keyboard.mouse_column;
  keyboard.mouse_row = row;
  keyboard.mouse_column = column;
  const auto asked = [mask](int bit) { return (mask & bit) != 0; };
  if ((changed & 1) != 0) {
    if ((buttons & 1) != 0 && asked(inkey_mask::left_down)) return inkey_event::left_down;
    if ((buttons & 1) == 0 && asked(inkey_mask::left_up)) return inkey_event::left_up;
  }
  if ((changed & 2) != 0) {
    if ((buttons & 2) != 0 && asked(inkey_mask::right_down)) return inkey_event::right_down;
    if ((buttons & 2) == 0 && asked(inkey_mask::right_up)) return inkey_event::right_up;
  }
  if (moved && asked(inkey_mask::mouse_move)) return inkey_event::mouse_move;
  return 0;
}

void deliver_input(pc::Machine& machine) {
  if (pc::FrontEnd* front_end = machine.front_end()) front_end->deliver_input(machine);
}

// The whole number at `position`, or `fallback` when the argument is missing or NIL (none: it
// is required); anything else is a host run-time error naming the function and the argument.
std::int32_t whole_number_of(std::span<const Value> arguments, std::size_t position,
                             std::optional<std::int32_t> fallback, std::string_view function) {
  const Value* value = argument(arguments, position);
  if ((value == nullptr || value->is_nil()) && fallback) return *fallback;
  if (value == nullptr || !value->is_numeric() ||
      (value->kind() == ValueKind::real &&
       value->real_value() != std::trunc(value->real_value()))) {
    throw host::HostError("bad argument #" + std::to_string(position) + " to " +
                          std::string(function) + " (a whole number expected)");
  }
  return host::numeric_as_long(*value);
}

// INKEY([seconds] [, mask]): the key code of the next key in the BIOS key buffer, taken from
// it, or the next mouse event the mask asks for; 0 when none came. No seconds (or a negative
// number) looks without waiting; 0 waits until one comes; a positive number waits at most that
// long in virtual time. The mask (default 128, keys only) adds mouse events: 1 movement to
// another cell (1001), 2 left button down (1002), 4 left up (1003), 8 right down (1004), 16
// right up (1005). A key or event taken becomes LASTKEY().
Value inkey(KeyboardRecord& keyboard, Host& host, std::span<const Value> arguments) {
  pc::Machine& machine = host.machine();
  KeyboardIdle& idle = keyboard.idle();
  idle.inkey_begins(machine);
  const Value* given = argument(arguments, 1);
  const bool waits = given != nullptr && !given->is_nil();
  if (waits && !given->is_numeric()) {
    throw host::HostError("bad argument #1 to INKEY (number of seconds expected)");
  }
  const double seconds = waits ? given->number() : -1.0;
  const int mask = whole_number_of(arguments, 2, inkey_mask::keyboard, "INKEY");
  deliver_input(machine);
  const bool forever = seconds == 0.0;
  const std::uint64_t deadline =
      seconds > 0 ? machine.now_nanoseconds() +
                        static_cast<std::uint64_t>(std::llround(std::min(seconds, 1e9) * 1e9))
                  : machine.now_nanoseconds();
  const std::uint64_t start = machine.now_nanoseconds();
  for (;;) {
    refill(machine, keyboard);
    if ((mask & inkey_mask::keyboard) != 0) {
      if (const std::optional<pc::Keystroke> key = machine.keyboard().take()) {
        keyboard.last_key = key_code(*key);
        keyboard.unanswered_wait_nanoseconds = 0;
        return Value::integer(keyboard.last_key);
      }
    }
    if (const int event = mouse_change(machine, keyboard, mask); event != 0) {
      keyboard.last_key = event;
      keyboard.unanswered_wait_nanoseconds = 0;
      return Value::integer(event);
    }
    if (!forever && machine.now_nanoseconds() >= deadline) break;
    if (!forever && no_input_can_come(machine) &&
        keyboard.unanswered_wait_nanoseconds >= longest_unanswered_nanoseconds) {
      throw pc::InputStall(
          "the program keeps waiting for a key, but none can come: nothing is typed (the "
          "machine is headless) or scheduled");
    }
    const std::uint64_t wait_nanoseconds =
        forever ? longest_wait_nanoseconds
                : std::min(deadline - machine.now_nanoseconds(), longest_wait_nanoseconds);
    idle.idle(machine, std::chrono::nanoseconds(wait_nanoseconds), forever);
  }
  if (seconds > 0) {
    keyboard.unanswered_wait_nanoseconds =
        no_input_can_come(machine)
            ? keyboard.unanswered_wait_nanoseconds + (machine.now_nanoseconds() - start)
            : 0;
  }
  return Value::integer(0);
}

// NEXTKEY(): the key code of the next key in the buffer without taking it; 0 when there is none.
Value next_key(KeyboardRecord& keyboard, Host& host, std::span<const Value> /*arguments*/) {
  pc::Machine& machine = host.machine();
  deliver_input(machine);
  refill(machine, keyboard);
  const std::optional<pc::Keystroke> key = machine.keyboard().peek();
  return Value::integer(key ? key_code(*key) : 0);
}

// LASTKEY(): the key code (or mouse event) that INKEY or a wait state took last; 0 at first.
Value last_key(KeyboardRecord& keyboard, Host& /*host*/, std::span<const Value> /*arguments*/) {
  return Value::integer(keyboard.last_key);
}

// KEYBOARD(text): empties the key buffer and types the text's characters into it, as though
// they came from the keyboard. Keys beyond the BIOS buffer's 15 wait and follow as it empties.
// A value that is not a string only empties the buffer.
Value stuff_keys(KeyboardRecord& keyboard, Host& host, std::span<const Value> arguments) {
  pc::Machine& machine = host.machine();
  while (machine.keyboard().take()) {
  }
  const std::string text = host_arguments::string_of(arguments, 1).value_or("");
  keyboard.stuffed.assign(text.begin(), text.end());
  refill(machine, keyboard);
  return Value::nil();
}

// SETKEY(key [, action]): the action set for the key before the call (NIL when none). With a
// second argument, host code (a function of the host's language) becomes the key's action,
// and NIL clears it. The run time's wait states (ACHOICE, MEMOEDIT, READ) run it when the key
// is pressed, instead of handling the key.
Value set_key(KeyboardRecord& keyboard, Host& /*host*/, std::span<const Value> arguments) {
  const std::int32_t key = whole_number_of(arguments, 1, std::nullopt, "SETKEY");
  const Value* action = argument(arguments, 2);
  if (action != nullptr && !action->is_nil() && action->object() == nullptr) {
    throw host::HostError("bad argument #2 to SETKEY (function expected, or NIL)");
  }
  const auto found = keyboard.actions.find(key);
  Value before = found == keyboard.actions.end() ? Value::nil() : found->second;
  if (action != nullptr) {
    if (action->is_nil()) {
      if (found != keyboard.actions.end()) keyboard.actions.erase(found);
    } else {
      keyboard.actions[key] = *action;
    }
  }
  return before;
}

// As `doslayer routines` lists them (docs/runtime.md).
constexpr auto keyboard_functions = std::to_array<host::FunctionEntry<KeyboardRecord>>({
    {"INKEY", &inkey, "[seconds] [, event mask]",
     "numeric: the key code of the next key (or mouse event), or 0"},
    {"NEXTKEY", &next_key, "none", "numeric: the key code of the next key, left in the buffer"},
    {"LASTKEY", &last_key, "none", "numeric: the key code INKEY took last"},
    {"KEYBOARD", &stuff_keys, "text", "NIL; the key buffer holds the text's keys"},
    {"SETKEY", &set_key, "key code [, function]",
     "the function set for the key before the call, or NIL"},
});

}  // namespace

void KeyboardIdle::inkey_begins(pc::Machine& machine) {
  if (machine.running_events()) {
    throw host::HostError(
        "INKEY cannot be called from a scheduled event: events do not nest, so no key could "
        "come while it waits");
  }
}

void KeyboardIdle::idle(pc::Machine& machine, std::chrono::nanoseconds timeout, bool for_ever) {
  if (for_ever && !machine.live() && machine.pending_events() == 0) throw pc::InputStall();
  machine.idle(timeout);
}

KeyboardIdle& KeyboardRecord::idle() const {
  static KeyboardIdle default_idle;
  return installed_idle ? *installed_idle : default_idle;
}

void KeyboardRecord::restore() {
  std::shared_ptr<KeyboardIdle> kept = std::move(installed_idle);
  *this = KeyboardRecord();
  installed_idle = std::move(kept);
}

std::shared_ptr<KeyboardRecord> register_keyboard_functions(Host& host) {
  auto keyboard = std::make_shared<KeyboardRecord>();
  host::register_functions(host, keyboard, keyboard_functions);
  return keyboard;
}

}  // namespace doslayer
