/*
 * Keeps the keyboard's ring buffer and shift state in the emulated BIOS data area and serves INT
 * 16h from them. Head, tail and flags are read from that memory on each call, so changes a program
 * makes there directly take effect. type() stores at the tail, peek() and take() read at the head,
 * and wait_for_key() idles the machine until peek() finds a key. Before use, both pointers pass
 * through bounds() and clamp_pointer().
 */
#include "platform/keyboard_bios.hpp"

#include <chrono>

#include "platform/bios_data_area.hpp"
#include "platform/machine.hpp"

namespace doslayer::platform {

namespace bda = bios_data_area;

KeyboardBios::KeyboardBios(Machine& machine) : machine_(machine) {}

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
  // Only bits 2 and 3 are replaced: status 10h with right Control alone becomes 14h.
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

BufferBounds bounds(Machine& machine) {
  BufferBounds result{machine.read_word(bda::segment, bda::keyboard_buffer_start),
                      machine.read_word(bda::segment, bda::keyboard_buffer_end)};
  // At least two slots are needed, since one stays empty, and an odd size would split a word.
  // Start 1Eh with end 20h is therefore rejected.
  if (result.end <= result.start + 2 || ((result.end - result.start) & 1) != 0) {
    result = {bda::keyboard_buffer, bda::keyboard_buffer + 32};
  }
  return result;
}

// An odd distance from the start is refused too, as it would straddle two keys. Only the returned
// value is corrected, not the stored pointer.
std::uint16_t clamp_pointer(std::uint16_t pointer, BufferBounds limits) {
  if (pointer < limits.start || pointer >= limits.end || ((pointer - limits.start) & 1) != 0) {
    return limits.start;
  }
  return pointer;
}

// The end is exclusive: with bounds 1Eh and 3Eh, 3Ch advances to 1Eh.
std::uint16_t advance(std::uint16_t pointer, BufferBounds limits) {
  pointer = static_cast<std::uint16_t>(pointer + 2);
  return pointer >= limits.end ? limits.start : pointer;
}

}  // namespace

bool KeyboardBios::type(Keystroke key) {
  // The observer also sees keys that the full buffer then refuses.
  if (type_observer_) type_observer_(key);
  const BufferBounds limits = bounds(machine_);
  const std::uint16_t head =
      clamp_pointer(machine_.read_word(bda::segment, bda::keyboard_buffer_head), limits);
  const std::uint16_t tail =
      clamp_pointer(machine_.read_word(bda::segment, bda::keyboard_buffer_tail), limits);
  const std::uint16_t next = advance(tail, limits);
  // One slot always stays free, because head equal to tail means empty. The default 16 slots thus
  // hold 15 keys.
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
  // The scan code is the high byte: 1E61h is scan code 1Eh with character 61h.
  return Keystroke{static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word & 0xFF)};
}

std::optional<Keystroke> KeyboardBios::take() {
  const std::optional<Keystroke> key = peek();
  if (key) {
    const BufferBounds limits = bounds(machine_);
    const std::uint16_t head =
        clamp_pointer(machine_.read_word(bda::segment, bda::keyboard_buffer_head), limits);
    // Writing the head back also replaces an out-of-range stored value with a valid one.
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
  // Adding the size first keeps the difference from going below zero after a wrap. With size 32,
  // head 3Ah and tail 20h, (32 + 32 - 58) % 32 is 6 bytes, or 3 keys.
  return ((tail + size - head) % size) / 2;
}

Keystroke KeyboardBios::wait_for_key() {
  // The BIOS loops until the keyboard interrupt puts a key in the buffer. Here the machine
  // idles: a live one waits for its front-end's input, a headless one runs its scheduled
  // events; with neither, no key can ever come.
  while (!peek()) {
    // Checked only once the buffer is found empty, so a key delivered by the last scheduled event
    // is still returned.
    if (!machine_.live() && machine_.pending_events() == 0) throw InputStall();
    machine_.idle(std::chrono::milliseconds(55));
  }
  return *take();
}

void KeyboardBios::int16(Registers& registers) {
  switch (registers.ah()) {
    case 0x00:
    case 0x10: {
      Keystroke key = wait_for_key();
      // The original functions report the extended keys' E0h prefix as 00h.
      if (registers.ah() == 0x00 && key.character == 0xE0 && key.scan_code != 0) key.character = 0;
      // AX is written last because the test above still needs the function number in AH. For
      // function 00h, 48E0h comes back as 4800h.
      registers.ax = key.word();
      break;
    }
    case 0x01:
    case 0x11: {
      std::optional<Keystroke> key = peek();
      // Zero set means no key, and AX then keeps its old value. A reported key stays in the
      // buffer.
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
      // Bit 2 of the held keys moves to bit 7, since bit 2 of the result belongs to the right-hand
      // status: 04h in both gives 84h.
      const std::uint8_t extended =
          static_cast<std::uint8_t>((held & 0x73) | (right & 0x0C) | ((held & 0x04) << 5));
      registers.set_al(shift_flags());
      registers.set_ah(extended);
      break;
    }
    default:
      // Other functions return with every register and flag unchanged.
      break;
  }
}

}  // namespace doslayer::platform
