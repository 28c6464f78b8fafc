// The keystrokes a PC keyboard puts into the BIOS key buffer, by key and modifiers, as an
// enhanced (101/102-key) keyboard's BIOS reports them through INT 16h AH=10h: the gray cursor
// keys carry E0h as their character, Alt with a key gives character 00h and an extended scan
// code, and combinations the BIOS ignores give no keystroke at all.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/bios/keyboard_bios.hpp"

namespace doslayer::frontends::terminal {

// Keys that have no character of their own. Character keys are named by the character their
// key gives unshifted on a US keyboard ('a', '1', '-', ' ').
enum class NamedKey : std::uint8_t {
  none,
  enter,
  escape,
  tab,
  backspace,
  up,
  down,
  left,
  right,
  home,
  end,
  page_up,
  page_down,
  insert,
  delete_key,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
};

// Modifier bits of a key or mouse event as a terminal reports them.
enum class Modifier : std::uint8_t {
  shift = 0x01,
  alt = 0x02,
  control = 0x04,
};

struct KeyPress {
  NamedKey named = NamedKey::none;
  char32_t character = 0;  // when `named` is none: the character typed, as the terminal sent it
  std::uint8_t modifiers = 0;
  bool operator==(const KeyPress&) const = default;
};

// The keystroke a PC keyboard gives for `key`, or nothing when the BIOS stores none for the
// combination (Ctrl with most digits, for example) or the character has no code page 437
// byte. A character with no key on a US keyboard (an accented letter) is stored with scan
// code 0, as typing it with Alt and the numeric pad does. Shift and Ctrl modify a character
// the terminal already shifted: 'A' is Shift with the A key, Ctrl with 'a' is 1E01h.
std::optional<pc::Keystroke> pc_keystroke(const KeyPress& key);

// The US-keyboard key that types `character` (ASCII): its unshifted character, and whether
// Shift is needed. Nothing for characters no key types.
struct UsKey {
  char unshifted;
  bool shifted;
};
std::optional<UsKey> us_key_for_character(char32_t character);

}  // namespace doslayer::frontends::terminal
