// Turns the bytes a terminal sends into key, mouse and keyboard-state events: plain UTF-8
// text and control characters, Alt as an Escape prefix, the xterm and Linux console sequences
// for the cursor and function keys with their modifiers, the SGR (1006) mouse protocol (and
// the older X10 form), and the kitty keyboard protocol's key, modifier-key and reply
// sequences.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/terminal/pc_keyboard.hpp"

namespace doslayer::frontends::terminal {

// Modifier keys held, as the kitty keyboard protocol reports them key by key.
enum class HeldModifier : std::uint8_t {
  left_shift = 0x01,
  right_shift = 0x02,
  left_control = 0x04,
  right_control = 0x08,
  left_alt = 0x10,
  right_alt = 0x20,
};

enum class LockKey : std::uint8_t { caps_lock, num_lock, scroll_lock };

struct InputEvent {
  enum class Kind : std::uint8_t {
    key,                // a key went down (or repeats): `key`, `modifiers`
    mouse,              // the pointer moved or a button changed: `column`, `row`, `buttons`
    modifier_keys,      // kitty: the held modifier keys changed: `held_modifiers`
    lock_key,           // kitty: a lock key was pressed: `lock`
    keyboard_protocol,  // kitty: the terminal answered the protocol query: `protocol_flags`
  };
  Kind kind = Kind::key;
  KeyPress key;
  std::uint8_t modifiers = 0;  // Modifier bits of a key or mouse event
  // Caps Lock and Num Lock as a kitty key event reports them (bits 64 and 128 of its
  // modifiers); nothing when the event does not tell.
  std::optional<bool> caps_lock;
  std::optional<bool> num_lock;
  int column = 0;  // mouse: zero-based cell of the terminal
  int row = 0;
  std::uint8_t buttons = 0;  // mouse: MouseButton bits held after the event
  int wheel_steps = 0;       // mouse: notches the wheel turned, positive towards the user
  std::uint8_t held_modifiers = 0;
  LockKey lock = LockKey::caps_lock;
  unsigned protocol_flags = 0;
};

class InputDecoder {
 public:
  // Appends bytes read from the terminal.
  void feed(std::string_view bytes);
  // Decodes every complete sequence fed so far. A sequence cut off at the end stays for the
  // next feed, unless `flush` is set: then what is left is taken as typed (a lone Escape is
  // the Esc key).
  std::vector<InputEvent> take_events(bool flush);
  // True when bytes of an unfinished sequence are waiting.
  bool incomplete() const { return !pending_.empty(); }

 private:
  // Decodes one sequence at `position`; returns the bytes used, or 0 when it is cut off.
  std::size_t decode(std::size_t position, bool flush, std::vector<InputEvent>& events);
  std::size_t decode_escape(std::size_t position, bool flush, std::vector<InputEvent>& events);
  std::size_t decode_csi(std::size_t position, std::vector<InputEvent>& events);
  std::size_t decode_character(std::size_t position, std::uint8_t modifiers,
                               std::vector<InputEvent>& events);
  void csi_event(std::string_view parameters, char final_byte, std::vector<InputEvent>& events);
  void kitty_key(std::string_view parameters, std::vector<InputEvent>& events);
  void sgr_mouse(std::string_view parameters, bool release, std::vector<InputEvent>& events);
  void mouse_event(int code, int column, int row, bool release, std::vector<InputEvent>& events);

  std::string pending_;
  std::uint8_t mouse_buttons_ = 0;
  std::uint8_t held_modifiers_ = 0;
};

}  // namespace doslayer::frontends::terminal
