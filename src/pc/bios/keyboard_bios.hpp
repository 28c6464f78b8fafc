// The keyboard BIOS: the shift and lock flags at 0040:0017 and 0040:0018, the 16-word key buffer
// of the BIOS data area, and INT 16h. The machine's input side (tests, scripts, live
// front-ends) sets the flags and types keys; programs read them through INT 16h.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

#include "pc/core/registers.hpp"

namespace doslayer::pc {

class Board;

// Bits of the shift flags byte at 0040:0017.
enum class ShiftFlag : std::uint8_t {
  right_shift = 0x01,
  left_shift = 0x02,
  control = 0x04,
  alt = 0x08,
  scroll_lock = 0x10,
  num_lock = 0x20,
  caps_lock = 0x40,
  insert = 0x80,
};

// Bits of the second flags byte at 0040:0018: keys physically held.
enum class HeldKey : std::uint8_t {
  left_control = 0x01,
  left_alt = 0x02,
  system_request = 0x04,
  pause = 0x08,
  scroll_lock = 0x10,
  num_lock = 0x20,
  caps_lock = 0x40,
  insert = 0x80,
};

// Bits of the third flags byte at 0040:0096.
enum class KeyboardStatus : std::uint8_t {
  pause_prefix = 0x01,     // the last byte was E1h (the Pause key's sequence)
  extended_prefix = 0x02,  // the last byte was E0h
  right_control = 0x04,
  right_alt = 0x08,
};

// A key as the BIOS keeps it: scan code in the high byte, character code in the low byte.
struct Keystroke {
  std::uint8_t scan_code = 0;
  std::uint8_t character = 0;
  std::uint16_t word() const { return static_cast<std::uint16_t>((scan_code << 8) | character); }
  bool operator==(const Keystroke&) const = default;
};

// Raised when a program waits for a key (INT 16h AH=00h/10h) on a headless machine that has no
// key in its buffer and no scheduled event that could bring one: the wait could never end.
// The run time raises it too for a program that keeps waiting for keys a little at a time
// where none can come (docs/runtime.md, INKEY), with a message that says so.
class InputStall : public std::exception {
 public:
  InputStall() = default;
  explicit InputStall(const char* message) : message_(message) {}
  const char* what() const noexcept override { return message_; }

 private:
  const char* message_ = "the program waits for a key, but none is typed or scheduled";
};

class KeyboardBios {
 public:
  explicit KeyboardBios(Board& machine);

  std::uint8_t shift_flags() const;
  void set_shift_flags(std::uint8_t flags);
  std::uint8_t held_keys() const;
  void set_held_keys(std::uint8_t keys);
  // Right Ctrl and right Alt, which live at 0040:0096 (bits 2 and 3).
  void set_right_keys(bool right_control, bool right_alt);

  // Puts a keystroke at the tail of the buffer; false (and nothing stored) when it is full, as
  // the BIOS drops a key it has no room for.
  bool type(Keystroke key);
  // Sees every keystroke typed (also one the full buffer drops); none by default. A recording
  // of a live run sets it while its front-end delivers input.
  void set_type_observer(std::function<void(Keystroke key)> observer) {
    type_observer_ = std::move(observer);
  }
  // The keystroke at the head of the buffer, without taking it.
  std::optional<Keystroke> peek() const;
  // Takes the keystroke at the head of the buffer.
  std::optional<Keystroke> take();
  std::size_t buffered() const;
  // The keystrokes the buffer can still take before it is full (15 with the usual bounds).
  std::size_t room() const;

  // One byte from the keyboard as scan code set 1 sends it (a make code, a break code with
  // bit 7 set, the E0h and E1h prefixes), handled as the keyboard interrupt (INT 09h) of an
  // enhanced keyboard's BIOS handles it: the Shift, Ctrl and Alt keys set and clear their
  // bits at 0040:0017, 0040:0018 and 0040:0096 (left and right apart); Caps, Num and Scroll
  // Lock toggle their state on the press (not again while held, when the key repeats) and
  // show as held while down; SysRq (Alt+Print Screen) shows as held; Insert toggles the
  // Insert state; Alt with keypad digits enters a character code, stored when Alt goes up;
  // Ctrl+Break sets bit 7 of 0040:0071, empties the buffer and stores 0000h; every other
  // key stores the keystroke of scan_codes.hpp. The fake Shift codes an enhanced keyboard
  // sends around its gray keys (E0h 2Ah, E0h 36h) and the Pause key store nothing.
  void receive_scan_code(std::uint8_t code);

  void int16(Registers& registers);

 private:
  Keystroke wait_for_key();

  Board& machine_;
  std::function<void(Keystroke key)> type_observer_;
};

}  // namespace doslayer::pc
