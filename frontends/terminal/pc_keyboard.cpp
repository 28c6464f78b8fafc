#include "frontends/terminal/pc_keyboard.hpp"

#include <array>

#include "pc/core/code_page_437.hpp"

namespace doslayer::frontends::terminal {
namespace {

using pc::Keystroke;

// A key's four keystroke words: alone (or with Shift for keys Shift does not change), with
// Shift, with Ctrl and with Alt; 0 where the BIOS stores nothing.
struct KeyWords {
  std::uint16_t normal;
  std::uint16_t shift;
  std::uint16_t control;
  std::uint16_t alt;
};

// The character keys other than letters: unshifted character, shifted character, scan code,
// the Ctrl word and the Alt word.
struct CharacterKey {
  char unshifted;
  char shifted;
  std::uint8_t scan_code;
  std::uint16_t control;
  std::uint16_t alt;
};

constexpr std::array<CharacterKey, 22> character_keys{{
    {'`', '~', 0x29, 0x0000, 0x2900}, {'1', '!', 0x02, 0x0000, 0x7800},
    {'2', '@', 0x03, 0x0300, 0x7900}, {'3', '#', 0x04, 0x0000, 0x7A00},
    {'4', '$', 0x05, 0x0000, 0x7B00}, {'5', '%', 0x06, 0x0000, 0x7C00},
    {'6', '^', 0x07, 0x071E, 0x7D00}, {'7', '&', 0x08, 0x0000, 0x7E00},
    {'8', '*', 0x09, 0x0000, 0x7F00}, {'9', '(', 0x0A, 0x0000, 0x8000},
    {'0', ')', 0x0B, 0x0000, 0x8100}, {'-', '_', 0x0C, 0x0C1F, 0x8200},
    {'=', '+', 0x0D, 0x0000, 0x8300}, {'[', '{', 0x1A, 0x1A1B, 0x1A00},
    {']', '}', 0x1B, 0x1B1D, 0x1B00}, {'\\', '|', 0x2B, 0x2B1C, 0x2B00},
    {';', ':', 0x27, 0x0000, 0x2700}, {'\'', '"', 0x28, 0x0000, 0x2800},
    {',', '<', 0x33, 0x0000, 0x3300}, {'.', '>', 0x34, 0x0000, 0x3400},
    {'/', '?', 0x35, 0x0000, 0x3500}, {' ', ' ', 0x39, 0x3920, 0x3920},
}};

// Scan codes of the letters A to Z.
constexpr std::array<std::uint8_t, 26> letter_scan_codes{
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The named keys, in the order of NamedKey after `none`. The gray cursor keys of an enhanced
// keyboard carry E0h as their character (Alt with them gives 00h).
constexpr std::array<KeyWords, 26> named_keys{{
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // enter
    {0x011B, 0x011B, 0x011B, 0x0100},  // escape
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // tab
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // backspace
    {0x48E0, 0x48E0, 0x8DE0, 0x9800},  // up
    {0x50E0, 0x50E0, 0x91E0, 0xA000},  // down
    {0x4BE0, 0x4BE0, 0x73E0, 0x9B00},  // left
    {0x4DE0, 0x4DE0, 0x74E0, 0x9D00},  // right
    {0x47E0, 0x47E0, 0x77E0, 0x9700},  // home
    {0x4FE0, 0x4FE0, 0x75E0, 0x9F00},  // end
    {0x49E0, 0x49E0, 0x84E0, 0x9900},  // page up
    {0x51E0, 0x51E0, 0x76E0, 0xA100},  // page down
    {0x52E0, 0x52E0, 0x92E0, 0xA200},  // insert
    {0x53E0, 0x53E0, 0x93E0, 0xA300},  // delete
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // F8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // F9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
}};

bool has(std::uint8_t modifiers, Modifier modifier) {
  return (modifiers & static_cast<std::uint8_t>(modifier)) != 0;
}

std::optional<Keystroke> from_word(std::uint16_t word) {
  if (word == 0) return std::nullopt;
  return Keystroke{static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word & 0xFF)};
}

// The BIOS looks at Alt first, then Ctrl, then Shift.
std::optional<Keystroke> choose(const KeyWords& words, std::uint8_t modifiers) {
  if (has(modifiers, Modifier::alt)) return from_word(words.alt);
  if (has(modifiers, Modifier::control)) return from_word(words.control);
  if (has(modifiers, Modifier::shift)) return from_word(words.shift);
  return from_word(words.normal);
}

}  // namespace

std::optional<UsKey> us_key_for_character(char32_t character) {
  if (character >= 'a' && character <= 'z') return UsKey{static_cast<char>(character), false};
  if (character >= 'A' && character <= 'Z') {
    return UsKey{static_cast<char>(character - 'A' + 'a'), true};
  }
  for (const CharacterKey& key : character_keys) {
    if (static_cast<char32_t>(key.unshifted) == character) return UsKey{key.unshifted, false};
    if (static_cast<char32_t>(key.shifted) == character) return UsKey{key.unshifted, true};
  }
  return std::nullopt;
}

std::optional<Keystroke> pc_keystroke(const KeyPress& key) {
  if (key.named != NamedKey::none) {
    return choose(named_keys[static_cast<std::size_t>(key.named) - 1], key.modifiers);
  }
  const std::optional<UsKey> us_key = us_key_for_character(key.character);
  if (!us_key) {
    const int byte = pc::code_page_437_from_code_point(key.character);
    if (byte < 0 || key.character < 0x20) return std::nullopt;
    return Keystroke{0, static_cast<std::uint8_t>(byte)};
  }
  const bool shift = has(key.modifiers, Modifier::shift) || us_key->shifted;
  if (us_key->unshifted >= 'a' && us_key->unshifted <= 'z') {
    const std::uint8_t scan = letter_scan_codes[static_cast<std::size_t>(us_key->unshifted - 'a')];
    const auto lower = static_cast<std::uint8_t>(us_key->unshifted);
    // The character as the terminal typed it keeps Caps Lock's doing; Shift named apart from
    // the character (an unshifted letter with the Shift modifier) makes it a capital.
    std::uint8_t typed = static_cast<std::uint8_t>(key.character);
    if (has(key.modifiers, Modifier::shift) && typed == lower)
      typed = static_cast<std::uint8_t>(lower - 0x20);
    const KeyWords words{static_cast<std::uint16_t>((scan << 8) | typed),
                         static_cast<std::uint16_t>((scan << 8) | typed),
                         static_cast<std::uint16_t>((scan << 8) | (lower - 'a' + 1)),
                         static_cast<std::uint16_t>(scan << 8)};
    return choose(words, key.modifiers);
  }
  for (const CharacterKey& entry : character_keys) {
    if (entry.unshifted != us_key->unshifted) continue;
    const auto plain = static_cast<std::uint16_t>((entry.scan_code << 8) |
                                                  static_cast<std::uint8_t>(entry.unshifted));
    const auto shifted = static_cast<std::uint16_t>((entry.scan_code << 8) |
                                                    static_cast<std::uint8_t>(entry.shifted));
    const KeyWords words{shift ? shifted : plain, shifted, entry.control, entry.alt};
    return choose(words, key.modifiers);
  }
  return std::nullopt;
}

}  // namespace doslayer::frontends::terminal
