#include "pc/bios/keyboard_bios.hpp"

#include <chrono>

#include "pc/bios/scan_codes.hpp"
#include "pc/core/bios_data_area.hpp"
#include "pc/core/board.hpp"

namespace doslayer::pc {

namespace bda = bios_data_area;

KeyboardBios::KeyboardBios(Board& machine) : machine_(machine) {}

std::uint8_t KeyboardBios::shift_flags() const {
  return machine_.read_byte(bda::segment, bda::keyboard_flags);
}
void KeyboardBios::set_shift_flags(std::uint8_t flags) {
  machine_.write_byte(bda::segment, bda::keyboard_flags, flags);
}
std::uint8_t KeyboardBios::held_keys() const {
  return machine_.read_byte(bda::segment, bda::keyboard_flags_extended);
}
void KeyboardBios::set_held_keys(std::uint8_t keys) {
  machine_.write_byte(bda::segment, bda::keyboard_flags_extended, keys);
}
void KeyboardBios::set_right_keys(bool right_control, bool right_alt) {
  std::uint8_t status = machine_.read_byte(bda::segment, bda::keyboard_status_3);
  status = static_cast<std::uint8_t>((status & ~0x0C) | (right_control ? 0x04 : 0) |
                                     (right_alt ? 0x08 : 0));
  machine_.write_byte(bda::segment, bda::keyboard_status_3, status);
}

namespace {

// The buffer's bounds come from 0040:0080 and 0040:0082, as on an AT BIOS; a pointer outside
// them (a program scribbled on the data area) is treated as the start.
struct BufferBounds {
  std::uint16_t start;
  std::uint16_t end;
};

BufferBounds bounds(Board& machine) {
  BufferBounds result{machine.read_word(bda::segment, bda::keyboard_buffer_start),
                      machine.read_word(bda::segment, bda::keyboard_buffer_end)};
  if (result.end <= result.start + 2 || ((result.end - result.start) & 1) != 0) {
    result = {bda::keyboard_buffer, bda::keyboard_buffer + 32};
  }
  return result;
}

std::uint16_t clamp_pointer(std::uint16_t pointer, BufferBounds limits) {
  if (pointer < limits.start || pointer >= limits.end || ((pointer - limits.start) & 1) != 0) {
    return limits.start;
  }
  return pointer;
}

std::uint16_t advance(std::uint16_t pointer, BufferBounds limits) {
  pointer = static_cast<std::uint16_t>(pointer + 2);
  return pointer >= limits.end ? limits.start : pointer;
}

}  // namespace

bool KeyboardBios::type(Keystroke key) {
  if (type_observer_) type_observer_(key);
  const BufferBounds limits = bounds(machine_);
  const std::uint16_t head =
      clamp_pointer(machine_.read_word(bda::segment, bda::keyboard_buffer_head), limits);
  const std::uint16_t tail =
      clamp_pointer(machine_.read_word(bda::segment, bda::keyboard_buffer_tail), limits);
  const std::uint16_t next = advance(tail, limits);
  if (next == head) return false;
  machine_.write_word(bda::segment, tail, key.word());
  machine_.write_word(bda::segment, bda::keyboard_buffer_tail, next);
  return true;
}

std::optional<Keystroke> KeyboardBios::peek() const {
  const BufferBounds limits = bounds(machine_);
  const std::uint16_t head =
      clamp_pointer(machine_.read_word(bda::segment, bda::keyboard_buffer_head), limits);
  const std::uint16_t tail =
      clamp_pointer(machine_.read_word(bda::segment, bda::keyboard_buffer_tail), limits);
  if (head == tail) return std::nullopt;
  const std::uint16_t word = machine_.read_word(bda::segment, head);
  return Keystroke{static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word & 0xFF)};
}

std::optional<Keystroke> KeyboardBios::take() {
  const std::optional<Keystroke> key = peek();
  if (key) {
    const BufferBounds limits = bounds(machine_);
    const std::uint16_t head =
        clamp_pointer(machine_.read_word(bda::segment, bda::keyboard_buffer_head), limits);
    machine_.write_word(bda::segment, bda::keyboard_buffer_head, advance(head, limits));
  }
  return key;
}

std::size_t KeyboardBios::buffered() const {
  const BufferBounds limits = bounds(machine_);
  const std::uint16_t head =
      clamp_pointer(machine_.read_word(bda::segment, bda::keyboard_buffer_head), limits);
  const std::uint16_t tail =
      clamp_pointer(machine_.read_word(bda::segment, bda::keyboard_buffer_tail), limits);
  const std::size_t size = limits.end - limits.start;
  return ((tail + size - head) % size) / 2;
}

std::size_t KeyboardBios::room() const {
  const BufferBounds limits = bounds(machine_);
  // One slot stays empty: head == tail means an empty buffer.
  const std::size_t capacity = (limits.end - limits.start) / 2 - 1;
  const std::size_t held = buffered();
  return held >= capacity ? 0 : capacity - held;
}

Keystroke KeyboardBios::wait_for_key() {
  // The BIOS loops until the keyboard interrupt puts a key in the buffer. Here the machine
  // idles: a live one waits for its front-end's input, a headless one runs its scheduled
  // events; with neither, no key can ever come.
  while (!peek()) {
    if (!machine_.live() && machine_.pending_events() == 0) throw InputStall();
    machine_.idle(std::chrono::milliseconds(55));
  }
  return *take();
}

namespace {

constexpr std::uint8_t bit(ShiftFlag flag) {
  return static_cast<std::uint8_t>(flag);
}
constexpr std::uint8_t bit(HeldKey key) {
  return static_cast<std::uint8_t>(key);
}
constexpr std::uint8_t bit(KeyboardStatus status) {
  return static_cast<std::uint8_t>(status);
}

void set_bits(std::uint8_t& value, std::uint8_t mask, bool on) {
  value = static_cast<std::uint8_t>(on ? value | mask : value & ~mask);
}

}  // namespace

void KeyboardBios::receive_scan_code(std::uint8_t code) {
  std::uint8_t status = machine_.read_byte(bda::segment, bda::keyboard_status_3);
  const auto write_status = [this, &status] {
    machine_.write_byte(bda::segment, bda::keyboard_status_3, status);
  };
  if (code == scan_code::extended_prefix) {
    status |= bit(KeyboardStatus::extended_prefix);
    write_status();
    return;
  }
  if (code == scan_code::pause_prefix) {
    status |= bit(KeyboardStatus::pause_prefix);
    write_status();
    return;
  }
  const bool extended = (status & bit(KeyboardStatus::extended_prefix)) != 0;
  const std::uint8_t make = code & static_cast<std::uint8_t>(~scan_code::release);
  const bool pressed = (code & scan_code::release) == 0;
  status &= static_cast<std::uint8_t>(~bit(KeyboardStatus::extended_prefix));
  if ((status & bit(KeyboardStatus::pause_prefix)) != 0) {
    // Pause sends E1h 1Dh 45h E1h 9Dh C5h: the Ctrl code keeps the sequence going, the Num
    // Lock code ends it. The BIOS's pause (a loop inside the interrupt) is not emulated.
    if (make != scan_code::control)
      status &= static_cast<std::uint8_t>(~bit(KeyboardStatus::pause_prefix));
    write_status();
    return;
  }

  std::uint8_t flags = shift_flags();
  std::uint8_t held = held_keys();
  const auto finish = [&] {
    const bool right_control = (status & bit(KeyboardStatus::right_control)) != 0;
    const bool right_alt = (status & bit(KeyboardStatus::right_alt)) != 0;
    set_bits(flags, bit(ShiftFlag::control),
             right_control || (held & bit(HeldKey::left_control)) != 0);
    set_bits(flags, bit(ShiftFlag::alt), right_alt || (held & bit(HeldKey::left_alt)) != 0);
    set_shift_flags(flags);
    set_held_keys(held);
    write_status();
  };
  const auto lock_key = [&](ShiftFlag state, HeldKey key) {
    if (pressed && (held & bit(key)) == 0) flags ^= bit(state);
    set_bits(held, bit(key), pressed);
  };

  switch (make) {
    case scan_code::left_shift:
    case scan_code::right_shift:
      // The enhanced keyboard's fake Shift codes around its gray keys change nothing.
      if (!extended) {
        set_bits(
            flags,
            bit(make == scan_code::left_shift ? ShiftFlag::left_shift : ShiftFlag::right_shift),
            pressed);
      }
      finish();
      return;
    case scan_code::control:
      if (extended) {
        set_bits(status, bit(KeyboardStatus::right_control), pressed);
      } else {
        set_bits(held, bit(HeldKey::left_control), pressed);
      }
      finish();
      return;
    case scan_code::alt: {
      const bool alt_before = (flags & bit(ShiftFlag::alt)) != 0;
      if (extended) {
        set_bits(status, bit(KeyboardStatus::right_alt), pressed);
      } else {
        set_bits(held, bit(HeldKey::left_alt), pressed);
      }
      finish();
      const bool alt_after = (shift_flags() & bit(ShiftFlag::alt)) != 0;
      if (alt_before != alt_after) {
        // The character code entered with Alt and the keypad is stored when Alt goes up.
        const std::uint8_t entered = machine_.read_byte(bda::segment, bda::alternate_keypad_entry);
        machine_.write_byte(bda::segment, bda::alternate_keypad_entry, 0);
        if (!alt_after && entered != 0) type(Keystroke{0, entered});
      }
      return;
    }
    case scan_code::caps_lock:
      lock_key(ShiftFlag::caps_lock, HeldKey::caps_lock);
      finish();
      return;
    case scan_code::num_lock:
      lock_key(ShiftFlag::num_lock, HeldKey::num_lock);
      finish();
      return;
    case scan_code::scroll_lock:
      if (!extended) {
        lock_key(ShiftFlag::scroll_lock, HeldKey::scroll_lock);
      } else if (pressed && (flags & bit(ShiftFlag::control)) != 0) {
        // Ctrl+Break: the break flag, an empty buffer and the 0000h keystroke.
        machine_.write_byte(bda::segment, bda::break_flag, 0x80);
        machine_.write_word(bda::segment, bda::keyboard_buffer_tail,
                            machine_.read_word(bda::segment, bda::keyboard_buffer_head));
        type(Keystroke{0, 0});
      }
      finish();
      return;
    case scan_code::system_request:
      if (!extended) set_bits(held, bit(HeldKey::system_request), pressed);
      finish();
      return;
    default:
      break;
  }

  const KeyModifiers modifiers{
      (flags & (bit(ShiftFlag::left_shift) | bit(ShiftFlag::right_shift))) != 0,
      (flags & bit(ShiftFlag::control)) != 0, (flags & bit(ShiftFlag::alt)) != 0,
      (flags & bit(ShiftFlag::caps_lock)) != 0, (flags & bit(ShiftFlag::num_lock)) != 0};
  // Insert is the gray key, or keypad 0 while it is not a digit.
  const bool insert_key =
      make == scan_code::insert && (extended || modifiers.num_lock == modifiers.shift);
  if (!pressed) {
    if (make == scan_code::insert) set_bits(held, bit(HeldKey::insert), false);
    finish();
    return;
  }
  if (modifiers.alt && !extended) {
    if (const std::optional<std::uint8_t> digit = keypad_digit(make)) {
      const std::uint8_t entered = machine_.read_byte(bda::segment, bda::alternate_keypad_entry);
      machine_.write_byte(bda::segment, bda::alternate_keypad_entry,
                          static_cast<std::uint8_t>(entered * 10 + *digit));
      finish();
      return;
    }
  }
  if (insert_key && !modifiers.alt && !modifiers.control) {
    if ((held & bit(HeldKey::insert)) == 0) flags ^= bit(ShiftFlag::insert);
    set_bits(held, bit(HeldKey::insert), true);
  }
  finish();
  if (const std::optional<Keystroke> keystroke =
          keystroke_for_scan_code(make, extended, modifiers)) {
    type(*keystroke);
  }
}

void KeyboardBios::int16(Registers& registers) {
  switch (registers.ah()) {
    case 0x00:
    case 0x10: {
      Keystroke key = wait_for_key();
      // The original functions report the extended keys' E0h prefix as 00h.
      if (registers.ah() == 0x00 && key.character == 0xE0 && key.scan_code != 0) key.character = 0;
      registers.ax = key.word();
      break;
    }
    case 0x01:
    case 0x11: {
      std::optional<Keystroke> key = peek();
      registers.set_flag(Flag::zero, !key.has_value());
      if (key) {
        if (registers.ah() == 0x01 && key->character == 0xE0 && key->scan_code != 0) {
          key->character = 0;
        }
        registers.ax = key->word();
      }
      break;
    }
    case 0x02:
      registers.set_al(shift_flags());
      break;
    case 0x05:
      registers.set_al(type(Keystroke{registers.ch(), registers.cl()}) ? 0 : 1);
      break;
    case 0x12: {
      const std::uint8_t held = held_keys();
      const std::uint8_t right = machine_.read_byte(bda::segment, bda::keyboard_status_3);
      const std::uint8_t extended =
          static_cast<std::uint8_t>((held & 0x73) | (right & 0x0C) | ((held & 0x04) << 5));
      registers.set_al(shift_flags());
      registers.set_ah(extended);
      break;
    }
    default:
      break;
  }
}

}  // namespace doslayer::pc
