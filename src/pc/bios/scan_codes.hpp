// What the keyboard interrupt (INT 09h) of an enhanced (101/102-key) keyboard's BIOS stores for
// each key of scan code set 1: the four keystroke words a key gives alone, with Shift, with
// Ctrl and with Alt, and which keys Caps Lock and Num Lock change. The keyboard BIOS
// (keyboard_bios.hpp, receive_scan_code) keeps the shift and lock state and looks keys up here.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/bios/keyboard_bios.hpp"

namespace doslayer::pc {

// The set 1 make codes of the enhanced keyboard's keys, named after what they type on a US
// layout. The numeric pad's digit keys share their codes with the gray cursor block, which sends
// them after E0h; so do the right Ctrl and Alt, the keypad's Enter and /.
namespace scan_code {
inline constexpr std::uint8_t escape = 0x01;
inline constexpr std::uint8_t digit_1 = 0x02;  // the digit row's keys 1 to 9 follow in order
inline constexpr std::uint8_t digit_2 = 0x03;
inline constexpr std::uint8_t digit_3 = 0x04;
inline constexpr std::uint8_t digit_4 = 0x05;
inline constexpr std::uint8_t digit_5 = 0x06;
inline constexpr std::uint8_t digit_6 = 0x07;
inline constexpr std::uint8_t digit_7 = 0x08;
inline constexpr std::uint8_t digit_8 = 0x09;
inline constexpr std::uint8_t digit_9 = 0x0A;
inline constexpr std::uint8_t digit_0 = 0x0B;
inline constexpr std::uint8_t minus = 0x0C;
inline constexpr std::uint8_t equals = 0x0D;
inline constexpr std::uint8_t backspace = 0x0E;
inline constexpr std::uint8_t tab = 0x0F;
inline constexpr std::uint8_t q = 0x10;
inline constexpr std::uint8_t w = 0x11;
inline constexpr std::uint8_t e = 0x12;
inline constexpr std::uint8_t r = 0x13;
inline constexpr std::uint8_t t = 0x14;
inline constexpr std::uint8_t y = 0x15;
inline constexpr std::uint8_t u = 0x16;
inline constexpr std::uint8_t i = 0x17;
inline constexpr std::uint8_t o = 0x18;
inline constexpr std::uint8_t p = 0x19;
inline constexpr std::uint8_t left_bracket = 0x1A;
inline constexpr std::uint8_t right_bracket = 0x1B;
inline constexpr std::uint8_t enter = 0x1C;    // E0h 1Ch is the keypad's Enter
inline constexpr std::uint8_t control = 0x1D;  // left; right Ctrl is E0h 1Dh
inline constexpr std::uint8_t a = 0x1E;
inline constexpr std::uint8_t s = 0x1F;
inline constexpr std::uint8_t d = 0x20;
inline constexpr std::uint8_t f = 0x21;
inline constexpr std::uint8_t g = 0x22;
inline constexpr std::uint8_t h = 0x23;
inline constexpr std::uint8_t j = 0x24;
inline constexpr std::uint8_t k = 0x25;
inline constexpr std::uint8_t l = 0x26;
inline constexpr std::uint8_t semicolon = 0x27;
inline constexpr std::uint8_t apostrophe = 0x28;
inline constexpr std::uint8_t grave = 0x29;
inline constexpr std::uint8_t left_shift = 0x2A;
inline constexpr std::uint8_t backslash = 0x2B;
inline constexpr std::uint8_t z = 0x2C;
inline constexpr std::uint8_t x = 0x2D;
inline constexpr std::uint8_t c = 0x2E;
inline constexpr std::uint8_t v = 0x2F;
inline constexpr std::uint8_t b = 0x30;
inline constexpr std::uint8_t n = 0x31;
inline constexpr std::uint8_t m = 0x32;
inline constexpr std::uint8_t comma = 0x33;
inline constexpr std::uint8_t period = 0x34;
inline constexpr std::uint8_t slash = 0x35;  // E0h 35h is the keypad's /
inline constexpr std::uint8_t right_shift = 0x36;
inline constexpr std::uint8_t keypad_star = 0x37;  // E0h 37h is Print Screen
inline constexpr std::uint8_t alt = 0x38;          // left; right Alt is E0h 38h
inline constexpr std::uint8_t space = 0x39;
inline constexpr std::uint8_t caps_lock = 0x3A;
inline constexpr std::uint8_t f1 = 0x3B;  // F2 to F10 follow in order
inline constexpr std::uint8_t f2 = 0x3C;
inline constexpr std::uint8_t f3 = 0x3D;
inline constexpr std::uint8_t f4 = 0x3E;
inline constexpr std::uint8_t f5 = 0x3F;
inline constexpr std::uint8_t f6 = 0x40;
inline constexpr std::uint8_t f7 = 0x41;
inline constexpr std::uint8_t f8 = 0x42;
inline constexpr std::uint8_t f9 = 0x43;
inline constexpr std::uint8_t f10 = 0x44;
inline constexpr std::uint8_t num_lock = 0x45;
inline constexpr std::uint8_t scroll_lock = 0x46;  // E0h 46h is Ctrl+Break
inline constexpr std::uint8_t home = 0x47;         // keypad 7; E0h 47h is the gray Home
inline constexpr std::uint8_t up = 0x48;           // keypad 8
inline constexpr std::uint8_t page_up = 0x49;      // keypad 9
inline constexpr std::uint8_t keypad_minus = 0x4A;
inline constexpr std::uint8_t left = 0x4B;  // keypad 4
inline constexpr std::uint8_t keypad_5 = 0x4C;
inline constexpr std::uint8_t right = 0x4D;  // keypad 6
inline constexpr std::uint8_t keypad_plus = 0x4E;
inline constexpr std::uint8_t end = 0x4F;             // keypad 1
inline constexpr std::uint8_t down = 0x50;            // keypad 2
inline constexpr std::uint8_t page_down = 0x51;       // keypad 3
inline constexpr std::uint8_t insert = 0x52;          // keypad 0; E0h 52h is the gray Insert
inline constexpr std::uint8_t delete_key = 0x53;      // keypad .; E0h 53h is the gray Delete
inline constexpr std::uint8_t system_request = 0x54;  // Alt+Print Screen
inline constexpr std::uint8_t key_102 = 0x56;         // the 102nd key, between left Shift and Z
inline constexpr std::uint8_t f11 = 0x57;
inline constexpr std::uint8_t f12 = 0x58;
inline constexpr std::uint8_t left_gui = 0x5B;  // these three come only after E0h
inline constexpr std::uint8_t right_gui = 0x5C;
inline constexpr std::uint8_t application = 0x5D;

inline constexpr std::uint8_t release = 0x80;  // added to a make code for its break code
inline constexpr std::uint8_t extended_prefix = 0xE0;
inline constexpr std::uint8_t pause_prefix = 0xE1;
}  // namespace scan_code

// A key as the keyboard names it to the keyboard interrupt: its make code, sent after E0h for an
// extended key (the gray keys, the right Ctrl and Alt, the keypad's Enter and /).
struct Key {
  std::uint8_t make_code = 0;
  bool extended = false;
  bool operator==(const Key&) const = default;
};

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
// The make code of the keypad key of `digit` (0 to 9).
std::uint8_t keypad_key(std::uint8_t digit);

// The key that types `character` on a US keyboard, found in the table the keyboard interrupt
// stores from: the first key, by make code, whose word alone or with Shift (`shifted`) carries
// the character, so the main block's keys come before the keypad's ('1' is the digit row's, '*'
// the 8 key's). Besides the printable characters 20h to 7Eh, that gives Backspace (08h), Tab
// (09h), Enter (0Dh) and Esc (1Bh). Nothing for 00h and the characters no key types alone or
// with Shift (Ctrl's control characters, bytes from 7Fh up).
struct CharacterKey {
  std::uint8_t make_code = 0;
  bool shifted = false;
  bool operator==(const CharacterKey&) const = default;
};
std::optional<CharacterKey> key_for_character(std::uint8_t character);

// Sends `key` going down (or, with `pressed` false, up) to the keyboard interrupt, as the
// keyboard sends it: E0h first for an extended key, then the make code, or the break code
// (bit 7 set) when it goes up.
void send_key(KeyboardBios& keyboard, Key key, bool pressed);

}  // namespace doslayer::pc
