#include "frontends/terminal/terminal_front_end.hpp"

#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "pc/bios/keyboard_bios.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "pc/bios/video_bios.hpp"
#include "pc/core/bios_data_area.hpp"

namespace doslayer::frontends::terminal {
namespace {

namespace bda = pc::bios_data_area;
using pc::HeldKey;
using pc::ShiftFlag;

constexpr std::uint8_t bits(ShiftFlag flag) {
  return static_cast<std::uint8_t>(flag);
}
constexpr std::uint8_t bits(HeldKey key) {
  return static_cast<std::uint8_t>(key);
}
constexpr bool has(std::uint8_t value, HeldModifier modifier) {
  return (value & static_cast<std::uint8_t>(modifier)) != 0;
}
constexpr bool has(std::uint8_t value, Modifier modifier) {
  return (value & static_cast<std::uint8_t>(modifier)) != 0;
}

// The flags of every keyboard-state source, in BIOS terms.
struct KeyboardState {
  bool left_shift = false;
  bool right_shift = false;
  bool left_control = false;
  bool right_control = false;
  bool left_alt = false;
  bool right_alt = false;
  std::optional<bool> caps_lock;
  std::optional<bool> num_lock;
  std::optional<bool> scroll_lock;
};

KeyboardState from_console(const ConsoleKeyboardState& console) {
  const auto bit = [&console](int number) { return (console.shift_state >> number & 1) != 0; };
  KeyboardState state;
  state.right_shift = bit(5);
  state.left_shift = bit(4) || (bit(0) && !state.right_shift);
  state.right_control = bit(7);
  state.left_control = bit(6) || (bit(2) && !state.right_control);
  state.left_alt = bit(3);
  state.right_alt = bit(1);  // AltGr is the right Alt key
  state.scroll_lock = (console.lock_flags & 0x01) != 0;
  state.num_lock = (console.lock_flags & 0x02) != 0;
  state.caps_lock = (console.lock_flags & 0x04) != 0;
  return state;
}

// The kitty keyboard protocol flags asked for: disambiguate (1), report event types (2),
// report all keys as escape codes (8, so the modifier keys report themselves), report the
// associated text (16, so a key's character follows the user's layout).
constexpr std::string_view keyboard_protocol_push = "\x1B[>27u";
constexpr std::string_view keyboard_protocol_pop = "\x1B[<u";

}  // namespace

ColourDepth colour_depth_from_environment(const char* colorterm) {
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourDepth::true_colour;
  }
  return ColourDepth::sixteen;
}

TerminalFrontEnd::TerminalFrontEnd(std::unique_ptr<TerminalDevice> device,
                                   const TerminalOptions& options)
    : device_(std::move(device)),
      options_(options),
      renderer_(
          options.colour_depth.value_or(colour_depth_from_environment(std::getenv("COLORTERM")))) {}

TerminalFrontEnd::~TerminalFrontEnd() {
  if (open_ && machine_ != nullptr) close(*machine_);
}

std::string TerminalFrontEnd::restore_sequence() const {
  std::string bytes;
  if (keyboard_protocol_) bytes += keyboard_protocol_pop;
  bytes += "\x1B[?1006l\x1B[?1003l\x1B[?1000l\x1B[0m\x1B[0 q\x1B[?7h\x1B[?25h\x1B[?1049l";
  return bytes;
}

std::string TerminalFrontEnd::takeover_sequence() const {
  std::string bytes(enter_sequence);
  if (keyboard_protocol_) bytes += keyboard_protocol_push;
  return bytes;
}

void TerminalFrontEnd::open(pc::Machine& machine) {
  machine_ = &machine;
  device_->set_restore_sequence(restore_sequence());
  device_->set_takeover_sequence(takeover_sequence());
  device_->write(enter_sequence);
  open_ = true;
  renderer_.invalidate();
  presented_ = false;
  machine.attach(this);
  if (options_.live) machine.set_live(true);
}

void TerminalFrontEnd::close(pc::Machine& machine) noexcept {
  if (machine.front_end() == this) machine.attach(nullptr);
  if (!open_) return;
  // The last state goes out before the terminal is given back, so that nothing drawn since
  // the last frame is lost (to a recording of the terminal, say).
  try {
    present(machine);
  } catch (...) {  // NOLINT(bugprone-empty-catch): closing goes on whatever failed
  }
  open_ = false;
  device_->restore();
}

ScreenFrame TerminalFrontEnd::capture_frame(pc::Machine& machine) {
  pc::VideoBios& bios = machine.video_bios();
  ScreenFrame frame;
  frame.columns = bios.columns() == 0 ? 80 : bios.columns();
  frame.rows = bios.rows() == 0 ? 25 : bios.rows();
  frame.blink_enabled = bios.blink_enabled();
  frame.monochrome = bios.mode() == 7;
  frame.cells.assign(static_cast<std::size_t>(frame.rows) * frame.columns, 0x0720);
  // Straight from the video window, so that drawing counts no memory access of the program.
  const std::span<const std::uint8_t> memory = std::as_const(machine).video_memory();
  const std::uint32_t start = pc::linear_address(bios.display_segment(), 0) + bios.display_offset();
  for (std::size_t index = 0; index < frame.cells.size(); ++index) {
    const std::uint32_t linear = start + static_cast<std::uint32_t>(index) * 2;
    if (linear < machine.video_window_start()) continue;
    const std::uint32_t at = linear - machine.video_window_start();
    if (at + 1 >= memory.size()) break;
    frame.cells[index] = static_cast<std::uint16_t>(memory[at] | (memory[at + 1] << 8));
  }
  const std::uint8_t page = bios.active_page();
  const std::uint16_t shape = machine.read_word(bda::segment, bda::cursor_shape);
  const int start_line = (shape >> 8) & 0x1F;
  const int end_line = shape & 0x1F;
  const bool disabled = (shape & 0x2000) != 0 || start_line > end_line;
  if (!disabled) {
    CursorState cursor;
    cursor.row = bios.cursor_row(page);
    cursor.column = bios.cursor_column(page);
    const int height = bios.character_height() == 0 ? 8 : bios.character_height();
    cursor.shape = start_line * 2 < height ? CursorShape::block : CursorShape::underline;
    frame.cursor = cursor;
  }
  return frame;
}

void TerminalFrontEnd::present(pc::Machine& machine) {
  if (!open_) return;
  if (device_->take_resumed()) {
    // Back in the foreground after a stop: the terminal shows what others left, so all of it
    // is drawn again.
    renderer_.invalidate();
    presented_ = false;
  }
  ScreenFrame frame = capture_frame(machine);
  const TerminalSize size = device_->size();
  // Nothing to send when neither the screen, the cursor nor the terminal changed.
  if (presented_ && size == presented_size_ && frame == presented_frame_) return;
  output_.clear();
  renderer_.render(frame, size, output_);
  if (!output_.empty()) device_->write(output_);
  presented_frame_ = std::move(frame);
  presented_size_ = size;
  presented_ = true;
}

void TerminalFrontEnd::deliver_input(pc::Machine& machine) {
  if (!open_) return;
  // Back from a stop while a program computes without showing anything: draw it all now.
  if (device_->take_resumed()) {
    renderer_.invalidate();
    presented_ = false;
    present(machine);
  }
  decoder_.feed(device_->read_available());
  if (decoder_.incomplete()) {
    // A sequence cut off: its rest normally follows at once; a lone Esc stays alone.
    if (device_->wait_readable(std::chrono::milliseconds(25))) {
      decoder_.feed(device_->read_available());
    }
  }
  for (const InputEvent& event : decoder_.take_events(true)) apply(machine, event);
  type_waiting_keys(machine);
  update_keyboard_flags(machine);
}

void TerminalFrontEnd::wait_for_input(pc::Machine& machine, std::chrono::nanoseconds timeout) {
  if (!open_) return;
  if (!waiting_.empty() && machine.keyboard().room() > 0) return;
  device_->wait_readable(timeout);
}

void TerminalFrontEnd::count_interrupt_keys(pc::Machine& machine, const KeyPress& key) {
  const std::uint8_t flags = machine.keyboard().shift_flags();
  const bool caps_lock = (flags & bits(ShiftFlag::caps_lock)) != 0;
  const std::optional<PcKeyPress> press = pc_key_press(key, caps_lock);
  if (!press) return;
  // What the BIOS stores for the key tells the Ctrl-C and Ctrl-Z in a row apart (a key it
  // stores nothing for is none).
  const std::optional<pc::Keystroke> keystroke =
      stored_keystroke(*press, caps_lock, (flags & bits(ShiftFlag::num_lock)) != 0);
  if (!keystroke) return;
  const bool ctrl_c = keystroke->word() == 0x2E03;
  const bool ctrl_z = keystroke->word() == 0x2C1A;
  ctrl_c_in_a_row_ = ctrl_c ? ctrl_c_in_a_row_ + 1 : 0;
  ctrl_z_in_a_row_ = ctrl_z ? ctrl_z_in_a_row_ + 1 : 0;
  if (ctrl_c && ctrl_c_in_a_row_ >= 3 && options_.three_ctrl_c_interrupt) std::raise(SIGINT);
  if (ctrl_z && ctrl_z_in_a_row_ >= 3 && options_.three_ctrl_z_stop) {
    ctrl_z_in_a_row_ = 0;
    // To the whole process group, as the terminal sends it for Ctrl-Z in cooked mode: a
    // script that started doslayer stops with it, so its shell takes the terminal back.
    ::kill(0, SIGTSTP);
  }
}

void TerminalFrontEnd::type_waiting_keys(pc::Machine& machine) {
  pc::KeyboardBios& keyboard = machine.keyboard();
  while (!waiting_.empty()) {
    const std::uint8_t flags = keyboard.shift_flags();
    const bool caps_lock = (flags & bits(ShiftFlag::caps_lock)) != 0;
    const std::optional<PcKeyPress> press = pc_key_press(waiting_.front(), caps_lock);
    if (press) {
      const bool stores =
          stored_keystroke(*press, caps_lock, (flags & bits(ShiftFlag::num_lock)) != 0).has_value();
      if (stores && keyboard.room() == 0) return;
      type_on_keyboard(machine, *press);
    }
    waiting_.pop_front();
  }
}

void TerminalFrontEnd::apply(pc::Machine& machine, const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::key:
      last_modifiers_ = event.modifiers;
      if (event.caps_lock) caps_lock_ = event.caps_lock;
      if (event.num_lock) num_lock_ = event.num_lock;
      keyboard_state_changed_ = true;
      count_interrupt_keys(machine, event.key);
      if (waiting_.size() < most_waiting_keys) waiting_.push_back(event.key);
      return;
    case InputEvent::Kind::mouse: {
      last_modifiers_ = event.modifiers;
      keyboard_state_changed_ = true;
      pc::MouseDriver* mouse = machine.mouse_driver();
      if (mouse == nullptr) return;
      const int cell_width = machine.video_bios().columns() == 40 ? 16 : 8;
      mouse->set_position(event.column * cell_width, event.row * 8);
      mouse->set_buttons(event.buttons);
      mouse->wheel(event.wheel_steps);
      return;
    }
    case InputEvent::Kind::modifier_keys:
      held_modifiers_ = event.held_modifiers;
      caps_lock_ = event.caps_lock;
      num_lock_ = event.num_lock;
      keyboard_state_changed_ = true;
      return;
    case InputEvent::Kind::lock_key:
      // Kitty reports Caps and Num Lock in every event's modifiers but not Scroll Lock: it is
      // toggled here as the BIOS toggles it.
      if (event.lock == LockKey::scroll_lock) {
        scroll_lock_ = !scroll_lock_.value_or(
            (machine.keyboard().shift_flags() & bits(ShiftFlag::scroll_lock)) != 0);
        keyboard_state_changed_ = true;
      }
      return;
    case InputEvent::Kind::keyboard_protocol:
      if (!keyboard_protocol_) {
        keyboard_protocol_ = true;
        device_->write(keyboard_protocol_push);
        device_->set_restore_sequence(restore_sequence());
        device_->set_takeover_sequence(takeover_sequence());
      }
      return;
  }
}

void TerminalFrontEnd::update_keyboard_flags(pc::Machine& machine) {
  KeyboardState state;
  const std::optional<ConsoleKeyboardState> console = device_->console_keyboard();
  if (console) {
    if (last_console_state_ == console && !keyboard_state_changed_) return;
    last_console_state_ = console;
    state = from_console(*console);
  } else if (keyboard_state_changed_) {
    if (keyboard_protocol_) {
      state.left_shift = has(held_modifiers_, HeldModifier::left_shift);
      state.right_shift = has(held_modifiers_, HeldModifier::right_shift);
      state.left_control = has(held_modifiers_, HeldModifier::left_control);
      state.right_control = has(held_modifiers_, HeldModifier::right_control);
      state.left_alt = has(held_modifiers_, HeldModifier::left_alt);
      state.right_alt = has(held_modifiers_, HeldModifier::right_alt);
    } else {
      // Only the modifiers of the last key or mouse event are known: as the left-hand keys.
      state.left_shift = has(last_modifiers_, Modifier::shift);
      state.left_control = has(last_modifiers_, Modifier::control);
      state.left_alt = has(last_modifiers_, Modifier::alt);
    }
    state.caps_lock = caps_lock_;
    state.num_lock = num_lock_;
    state.scroll_lock = scroll_lock_;
  } else {
    return;
  }
  keyboard_state_changed_ = false;

  pc::KeyboardBios& keyboard = machine.keyboard();
  std::uint8_t flags = keyboard.shift_flags();
  const auto set = [](std::uint8_t& value, std::uint8_t mask, bool on) {
    value = static_cast<std::uint8_t>(on ? value | mask : value & ~mask);
  };
  set(flags, bits(ShiftFlag::left_shift), state.left_shift);
  set(flags, bits(ShiftFlag::right_shift), state.right_shift);
  set(flags, bits(ShiftFlag::control), state.left_control || state.right_control);
  set(flags, bits(ShiftFlag::alt), state.left_alt || state.right_alt);
  if (state.caps_lock) set(flags, bits(ShiftFlag::caps_lock), *state.caps_lock);
  if (state.num_lock) set(flags, bits(ShiftFlag::num_lock), *state.num_lock);
  if (state.scroll_lock) set(flags, bits(ShiftFlag::scroll_lock), *state.scroll_lock);
  keyboard.set_shift_flags(flags);
  std::uint8_t held = keyboard.held_keys();
  set(held, bits(HeldKey::left_control), state.left_control);
  set(held, bits(HeldKey::left_alt), state.left_alt);
  keyboard.set_held_keys(held);
  keyboard.set_right_keys(state.right_control, state.right_alt);
}

std::unique_ptr<TerminalFrontEnd> make_terminal_front_end(const TerminalOptions& options) {
  return std::make_unique<TerminalFrontEnd>(open_posix_terminal(), options);
}

}  // namespace doslayer::frontends::terminal
