#include "pc/bios/scan_codes.hpp"

#include <array>

namespace doslayer::pc {
namespace {

// How the lock keys change a key's word.
enum class KeyKind : std::uint8_t {
  plain,   // no lock key changes it
  letter,  // Caps Lock swaps the plain and shifted words
  keypad,  // Num Lock swaps them (the digit keys of the numeric pad)
};

// A key's words alone, with Shift, with Ctrl and with Alt (scan code high, character low);
// 0 where the BIOS stores nothing.
struct KeyWords {
  std::uint16_t normal = 0;
  std::uint16_t shift = 0;
  std::uint16_t control = 0;
  std::uint16_t alt = 0;
  KeyKind kind = KeyKind::plain;
};

constexpr KeyWords letter(std::uint8_t scan, char lower) {
  const auto code = static_cast<std::uint16_t>(scan << 8);
  const auto small = static_cast<std::uint8_t>(lower);
  return {static_cast<std::uint16_t>(code | small),
          static_cast<std::uint16_t>(code | (small - 0x20)),
          static_cast<std::uint16_t>(code | (small - 'a' + 1)), code, KeyKind::letter};
}

constexpr KeyWords keypad(std::uint16_t normal, std::uint16_t shift, std::uint16_t control) {
  return {normal, shift, control, 0, KeyKind::keypad};
}

// Set 1 make codes 00h to 58h (00h, the modifier and lock keys and the gaps store nothing).
constexpr std::array<KeyWords, 0x59> keys{{
    {},                                // 00
    {0x011B, 0x011B, 0x011B, 0x0100},  // 01 Esc
    {0x0231, 0x0221, 0x0000, 0x7800},  // 02 1 !
    {0x0332, 0x0340, 0x0300, 0x7900},  // 03 2 @
    {0x0433, 0x0423, 0x0000, 0x7A00},  // 04 3 #
    {0x0534, 0x0524, 0x0000, 0x7B00},  // 05 4 $
    {0x0635, 0x0625, 0x0000, 0x7C00},  // 06 5 %
    {0x0736, 0x075E, 0x071E, 0x7D00},  // 07 6 ^
    {0x0837, 0x0826, 0x0000, 0x7E00},  // 08 7 &
    {0x0938, 0x092A, 0x0000, 0x7F00},  // 09 8 *
    {0x0A39, 0x0A28, 0x0000, 0x8000},  // 0A 9 (
    {0x0B30, 0x0B29, 0x0000, 0x8100},  // 0B 0 )
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},  // 0C - _
    {0x0D3D, 0x0D2B, 0x0000, 0x8300},  // 0D = +
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // 0E Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // 0F Tab
    letter(0x10, 'q'),                 // 10
    letter(0x11, 'w'),                 // 11
    letter(0x12, 'e'),                 // 12
    letter(0x13, 'r'),                 // 13
    letter(0x14, 't'),                 // 14
    letter(0x15, 'y'),                 // 15
    letter(0x16, 'u'),                 // 16
    letter(0x17, 'i'),                 // 17
    letter(0x18, 'o'),                 // 18
    letter(0x19, 'p'),                 // 19
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},  // 1A [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},  // 1B ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // 1C Enter
    {},                                // 1D Ctrl
    letter(0x1E, 'a'),                 // 1E
    letter(0x1F, 's'),                 // 1F
    letter(0x20, 'd'),                 // 20
    letter(0x21, 'f'),                 // 21
    letter(0x22, 'g'),                 // 22
    letter(0x23, 'h'),                 // 23
    letter(0x24, 'j'),                 // 24
    letter(0x25, 'k'),                 // 25
    letter(0x26, 'l'),                 // 26
    {0x273B, 0x273A, 0x0000, 0x2700},  // 27 ; :
    {0x2827, 0x2822, 0x0000, 0x2800},  // 28 ' "
    {0x2960, 0x297E, 0x0000, 0x2900},  // 29 ` ~
    {},                                // 2A left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},  // 2B \ |
    letter(0x2C, 'z'),                 // 2C
    letter(0x2D, 'x'),                 // 2D
    letter(0x2E, 'c'),                 // 2E
    letter(0x2F, 'v'),                 // 2F
    letter(0x30, 'b'),                 // 30
    letter(0x31, 'n'),                 // 31
    letter(0x32, 'm'),                 // 32
    {0x332C, 0x333C, 0x0000, 0x3300},  // 33 , <
    {0x342E, 0x343E, 0x0000, 0x3400},  // 34 . >
    {0x352F, 0x353F, 0x0000, 0x3500},  // 35 / ?
    {},                                // 36 right Shift
    {0x372A, 0x372A, 0x9600, 0x3700},  // 37 keypad *
    {},                                // 38 Alt
    {0x3920, 0x3920, 0x3920, 0x3920},  // 39 space
    {},                                // 3A Caps Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // 3B F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // 3C F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // 3D F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // 3E F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // 3F F5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // 40 F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // 41 F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // 42 F8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // 43 F9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // 44 F10
    {},                                // 45 Num Lock
    {},                                // 46 Scroll Lock
    keypad(0x4700, 0x4737, 0x7700),    // 47 keypad 7 Home
    keypad(0x4800, 0x4838, 0x8D00),    // 48 keypad 8 Up
    keypad(0x4900, 0x4939, 0x8400),    // 49 keypad 9 PgUp
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},  // 4A keypad -
    keypad(0x4B00, 0x4B34, 0x7300),    // 4B keypad 4 Left
    keypad(0x4C00, 0x4C35, 0x8F00),    // 4C keypad 5
    keypad(0x4D00, 0x4D36, 0x7400),    // 4D keypad 6 Right
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00},  // 4E keypad +
    keypad(0x4F00, 0x4F31, 0x7500),    // 4F keypad 1 End
    keypad(0x5000, 0x5032, 0x9100),    // 50 keypad 2 Down
    keypad(0x5100, 0x5133, 0x7600),    // 51 keypad 3 PgDn
    keypad(0x5200, 0x5230, 0x9200),    // 52 keypad 0 Ins
    keypad(0x5300, 0x532E, 0x9300),    // 53 keypad . Del
    {},                                // 54 SysRq
    {},                                // 55
    {0x565C, 0x567C, 0x0000, 0x0000},  // 56 the 102nd key: \ |
    {0x8500, 0x8700, 0x8900, 0x8B00},  // 57 F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // 58 F12
}};

// The E0h-prefixed keys that type: the gray cursor block, the keypad's Enter and /.
struct ExtendedKey {
  std::uint8_t make_code;
  KeyWords words;
};
constexpr std::array<ExtendedKey, 13> extended_keys{{
    {0x1C, {0xE00D, 0xE00D, 0xE00A, 0xA600}},  // keypad Enter
    {0x35, {0xE02F, 0xE02F, 0x9500, 0xA400}},  // keypad /
    {0x37, {0x0000, 0x0000, 0x7200, 0x0000}},  // Print Screen (Ctrl: 7200h; else INT 05h)
    {0x47, {0x47E0, 0x47E0, 0x77E0, 0x9700}},  // Home
    {0x48, {0x48E0, 0x48E0, 0x8DE0, 0x9800}},  // Up
    {0x49, {0x49E0, 0x49E0, 0x84E0, 0x9900}},  // PgUp
    {0x4B, {0x4BE0, 0x4BE0, 0x73E0, 0x9B00}},  // Left
    {0x4D, {0x4DE0, 0x4DE0, 0x74E0, 0x9D00}},  // Right
    {0x4F, {0x4FE0, 0x4FE0, 0x75E0, 0x9F00}},  // End
    {0x50, {0x50E0, 0x50E0, 0x91E0, 0xA000}},  // Down
    {0x51, {0x51E0, 0x51E0, 0x76E0, 0xA100}},  // PgDn
    {0x52, {0x52E0, 0x52E0, 0x92E0, 0xA200}},  // Insert
    {0x53, {0x53E0, 0x53E0, 0x93E0, 0xA300}},  // Delete
}};

// The reverse of `keys` for the characters below 80h: the first key whose word alone or with
// Shift carries each.
constexpr std::array<std::optional<CharacterKey>, 0x80> character_keys = [] {
  std::array<std::optional<CharacterKey>, 0x80> found{};
  const auto take = [&found](std::size_t make_code, std::uint16_t word, bool shifted) {
    const std::size_t character = word & 0xFF;
    if (character != 0 && character < found.size() && !found[character]) {
      found[character] = CharacterKey{static_cast<std::uint8_t>(make_code), shifted};
    }
  };
  for (std::size_t make_code = 0; make_code < keys.size(); ++make_code) {
    take(make_code, keys[make_code].normal, false);
    take(make_code, keys[make_code].shift, true);
  }
  return found;
}();

// The keypad's digit keys, from 0 to 9.
constexpr std::array<std::uint8_t, 10> keypad_keys{
    scan_code::insert, scan_code::end,      scan_code::down,  scan_code::page_down,
    scan_code::left,   scan_code::keypad_5, scan_code::right, scan_code::home,
    scan_code::up,     scan_code::page_up};

std::optional<Keystroke> from_word(std::uint16_t word) {
  if (word == 0) return std::nullopt;
  return Keystroke{static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word & 0xFF)};
}

}  // namespace

std::optional<Keystroke> keystroke_for_scan_code(std::uint8_t make_code, bool extended,
                                                 const KeyModifiers& modifiers) {
  const KeyWords* words = nullptr;
  if (extended) {
    for (const ExtendedKey& key : extended_keys) {
      if (key.make_code == make_code) words = &key.words;
    }
  } else if (make_code < keys.size()) {
    words = &keys[make_code];
  }
  if (words == nullptr) return std::nullopt;
  if (modifiers.alt) return from_word(words->alt);
  if (modifiers.control) return from_word(words->control);
  bool shifted = modifiers.shift;
  if (words->kind == KeyKind::letter && modifiers.caps_lock) shifted = !shifted;
  if (words->kind == KeyKind::keypad && modifiers.num_lock) shifted = !shifted;
  return from_word(shifted ? words->shift : words->normal);
}

std::optional<std::uint8_t> keypad_digit(std::uint8_t make_code) {
  for (std::size_t digit = 0; digit < keypad_keys.size(); ++digit) {
    if (keypad_keys[digit] == make_code) return static_cast<std::uint8_t>(digit);
  }
  return std::nullopt;
}

std::uint8_t keypad_key(std::uint8_t digit) {
  return keypad_keys.at(digit);
}

std::optional<CharacterKey> key_for_character(std::uint8_t character) {
  return character < character_keys.size() ? character_keys[character] : std::nullopt;
}

void send_key(KeyboardBios& keyboard, Key key, bool pressed) {
  if (key.extended) keyboard.receive_scan_code(scan_code::extended_prefix);
  keyboard.receive_scan_code(
      static_cast<std::uint8_t>(key.make_code | (pressed ? 0 : scan_code::release)));
}

}  // namespace doslayer::pc
