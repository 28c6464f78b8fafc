// What the keyboard interrupt (INT 09h) of an enhanced (101/102-key) keyboard's BIOS stores for
// each key of scan code set 1: the four keystroke words a key gives alone, with Shift, with
// Ctrl and with Alt, and which keys Caps Lock and Num Lock change. The keyboard BIOS
// (keyboard_bios.hpp, receive_scan_code) keeps the shift and lock state and looks keys up here.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/bios/keyboard_bios.hpp"

namespace doslayer::pc {

// Scan codes (set 1 make codes) of the keys the keyboard interrupt treats apart.
namespace scan_code {
inline constexpr std::uint8_t escape = 0x01;
inline constexpr std::uint8_t enter = 0x1C;
inline constexpr std::uint8_t control = 0x1D;  // left; right Ctrl is E0h 1Dh
inline constexpr std::uint8_t left_shift = 0x2A;
inline constexpr std::uint8_t right_shift = 0x36;
inline constexpr std::uint8_t keypad_star = 0x37;  // E0h 37h is Print Screen
inline constexpr std::uint8_t alt = 0x38;          // left; right Alt is E0h 38h
inline constexpr std::uint8_t caps_lock = 0x3A;
inline constexpr std::uint8_t num_lock = 0x45;
inline constexpr std::uint8_t scroll_lock = 0x46;     // E0h 46h is Ctrl+Break
inline constexpr std::uint8_t insert = 0x52;          // keypad 0; E0h 52h is the gray Insert
inline constexpr std::uint8_t delete_key = 0x53;      // keypad .; E0h 53h is the gray Delete
inline constexpr std::uint8_t system_request = 0x54;  // Alt+Print Screen
inline constexpr std::uint8_t release = 0x80;         // added to a make code for its break code
inline constexpr std::uint8_t extended_prefix = 0xE0;
inline constexpr std::uint8_t pause_prefix = 0xE1;
}  // namespace scan_code

// The modifier state a key is looked up with.
struct KeyModifiers {
  bool shift = false;  // either Shift key
  bool control = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

// The keystroke the BIOS stores when key `make_code` (with `extended` for an E0h-prefixed key)
// goes down under `modifiers`; nothing for modifier and lock keys, keys the BIOS stores nothing
// for (Ctrl with most digits, Alt with a keypad digit, which enters a character code instead)
// and codes no key sends. The BIOS looks at Alt first, then Ctrl, then Shift; Caps Lock swaps
// Shift for the letters, Num Lock for the keypad's digit keys. The gray keys carry E0h as
// their character, the keypad's Enter and / have scan code E0h.
std::optional<Keystroke> keystroke_for_scan_code(std::uint8_t make_code, bool extended,
                                                 const KeyModifiers& modifiers);

// The digit a keypad key enters while Alt is held (the Alt+keypad character code), if any.
std::optional<std::uint8_t> keypad_digit(std::uint8_t make_code);

}  // namespace doslayer::pc
