// The terminal's keys as presses on an enhanced (101/102-key) US keyboard. A key the terminal
// reports is typed as a person types it there: the Shift, Ctrl and Alt it comes with go down,
// the key goes down and up, and they go up again. The keyboard interrupt
// (KeyboardBios::receive_scan_code) then stores what the BIOS stores for it, as for the window's
// keys: the gray cursor keys carry E0h as their character, Alt with a key gives character 00h
// and an extended scan code, and combinations the BIOS ignores store nothing. A character no
// key of that keyboard types (an accented letter, a box-drawing character) is entered as Alt
// with its code page 437 byte on the numeric pad, which the BIOS stores with scan code 0.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/bios/keyboard_bios.hpp"
#include "pc/bios/scan_codes.hpp"
#include "pc/machine/machine.hpp"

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

// How a terminal's key is typed on the PC keyboard: `key` pressed while Shift, Ctrl and Alt are
// held as given; or, when `entered_character` is not 0, that character entered with Alt and its
// decimal digits on the numeric pad instead.
struct PcKeyPress {
  pc::Key key;
  bool shift = false;
  bool control = false;
  bool alt = false;
  std::uint8_t entered_character = 0;
  bool operator==(const PcKeyPress&) const = default;
};

// The press that types `key`, or nothing for a character with no code page 437 byte and a
// control character sent as text. Shift and Ctrl modify a character the terminal already
// shifted: 'A' is Shift with the A key, Ctrl with 'a' is Ctrl with the A key. A letter keeps the
// case the terminal typed it in: Shift is turned round for it when `caps_lock` (the BIOS's Caps
// Lock) is on, as the BIOS turns it round again. A character off the US keyboard is entered
// whatever the modifiers.
std::optional<PcKeyPress> pc_key_press(const KeyPress& key, bool caps_lock);

// The keystroke the BIOS stores for `press` under its Caps Lock and Num Lock states, from the
// BIOS's own table (keystroke_for_scan_code); nothing when it stores none.
std::optional<pc::Keystroke> stored_keystroke(const PcKeyPress& press, bool caps_lock,
                                              bool num_lock);

// Types `press` on `machine`'s keyboard, byte by byte into the keyboard interrupt: every
// modifier key the BIOS has down goes up (a Ctrl or Alt flag set with neither of its keys
// held, as a program may leave one, as the left key), the left Shift, Ctrl and Alt the press
// needs go down, its key (or the keypad digits) goes down and up, and they go up again. No
// modifier key is left down: the front-end sets the state the terminal tells afterwards.
void type_on_keyboard(pc::Machine& machine, const PcKeyPress& press);

}  // namespace doslayer::frontends::terminal
