// The host language's key codes (as its inkey.ch lists them) for BIOS keystrokes, and back,
// and their names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/bios/keyboard_bios.hpp"

namespace doslayer {

// The key code INKEY() reports for a keystroke: the character code when there is one (Enter 13,
// Esc 27, Ctrl-A 1, ...); for keys without one the code of the host's table (Up 5, Down 24,
// Left 19, Right 4, Home 1, End 6, PgUp 18, PgDn 3, Ins 22, Del 7, F1 28, F2-F10 -1..-9,
// Shift-, Ctrl- and Alt-F1..F10 -10.., -20.., -30.., F11/F12 -40/-41, ...); any other key
// without a character gives 256 + its scan code (Alt-A 286, Shift-Tab 271, Alt-1 376). The
// enhanced keyboard's E0h prefix counts as no character.
int key_code(pc::Keystroke key);

// The keystroke a US keyboard sends for a key code. Codes 1-31 that name both a control
// character and a movement key (1 is Ctrl-A and Home) give the movement key; other codes below
// 256 are characters. Nothing for a code that names no key.
std::optional<pc::Keystroke> keystroke_for_code(int code);

// The keystroke a US keyboard sends for a character byte (scan code 0 for bytes it cannot type
// directly, as Alt with the numeric pad gives them).
pc::Keystroke keystroke_for_character(std::uint8_t character);

// The codes INKEY gives for mouse events, and the bits of its event mask that ask for them
// (128 asks for keys).
namespace inkey_event {
inline constexpr int mouse_move = 1001;
inline constexpr int left_down = 1002;
inline constexpr int left_up = 1003;
inline constexpr int right_down = 1004;
inline constexpr int right_up = 1005;
}  // namespace inkey_event
namespace inkey_mask {
inline constexpr int mouse_move = 1;
inline constexpr int left_down = 2;
inline constexpr int left_up = 4;
inline constexpr int right_down = 8;
inline constexpr int right_up = 16;
inline constexpr int keyboard = 128;
}  // namespace inkey_mask

// A key code under the name the host language's key constants give it, without their K_
// prefix: "ESC", "ENTER", "UP", "PGDN", "CTRL_PGUP", "SH_TAB", "CTRL_A", "ALT_A", "ALT_1",
// "F1", "SH_F1", "CTRL_F1", "ALT_F1" (to F12), "LBUTTONDOWN", ... Several names may share a
// code (HOME and CTRL_A are 1, ENTER and RETURN 13).
struct KeyName {
  std::string name;
  int code;
};
// Every named key code: the movement keys, the editing and control keys, Ctrl and Alt with the
// letters, Alt with the digits, the function keys with their shifts, and INKEY's mouse events.
const std::vector<KeyName>& key_names();

}  // namespace doslayer
