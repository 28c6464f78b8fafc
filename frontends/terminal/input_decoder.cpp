#include "frontends/terminal/input_decoder.hpp"

#include <array>

#include "pc/bios/mouse_driver.hpp"

namespace doslayer::frontends::terminal {
namespace {

constexpr char escape = '\x1B';

std::uint8_t bit(Modifier modifier) {
  return static_cast<std::uint8_t>(modifier);
}

// The fields of a CSI parameter string: fields split at ';', each split at ':'.
struct Fields {
  std::vector<std::vector<int>> values;
  // Field `index`, part `part`, or `fallback` when absent or empty.
  int get(std::size_t index, std::size_t part, int fallback) const {
    if (index >= values.size() || part >= values[index].size()) return fallback;
    return values[index][part] < 0 ? fallback : values[index][part];
  }
};

Fields split_fields(std::string_view parameters) {
  Fields fields;
  fields.values.emplace_back();
  int value = -1;
  auto close_part = [&] {
    fields.values.back().push_back(value);
    value = -1;
  };
  for (const char c : parameters) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 0x10FFFF) value = 0x10FFFF;
    } else if (c == ':') {
      close_part();
    } else if (c == ';') {
      close_part();
      fields.values.emplace_back();
    }
  }
  close_part();
  return fields;
}

// xterm and kitty send modifiers as 1 + bits (Shift 1, Alt 2, Ctrl 4, Meta 8, ...).
std::uint8_t modifiers_from_parameter(int parameter) {
  const int bits = parameter > 0 ? parameter - 1 : 0;
  std::uint8_t modifiers = static_cast<std::uint8_t>(bits & 0x07);
  if ((bits & 0x20) != 0) modifiers |= bit(Modifier::alt);  // kitty's Meta counts as Alt
  return modifiers;
}

InputEvent key_event(NamedKey named, char32_t character, std::uint8_t modifiers) {
  InputEvent event;
  event.kind = InputEvent::Kind::key;
  event.key = KeyPress{named, character, modifiers};
  event.modifiers = modifiers;
  return event;
}

// The key of a control character typed alone (Ctrl with a letter and the like).
InputEvent control_character(std::uint8_t byte, std::uint8_t modifiers) {
  switch (byte) {
    case 0x00:
      return key_event(NamedKey::none, U' ', modifiers | bit(Modifier::control));
    case 0x08:
    case 0x7F:
      return key_event(NamedKey::backspace, 0, modifiers);
    case 0x09:
      return key_event(NamedKey::tab, 0, modifiers);
    case 0x0D:
      return key_event(NamedKey::enter, 0, modifiers);
    case 0x1B:
      return key_event(NamedKey::escape, 0, modifiers);
    case 0x1C:
      return key_event(NamedKey::none, U'\\', modifiers | bit(Modifier::control));
    case 0x1D:
      return key_event(NamedKey::none, U']', modifiers | bit(Modifier::control));
    case 0x1E:
      return key_event(NamedKey::none, U'6', modifiers | bit(Modifier::control));
    case 0x1F:
      return key_event(NamedKey::none, U'-', modifiers | bit(Modifier::control));
    default:  // 01h-1Ah: Ctrl with a letter (0Ah is Ctrl-J)
      return key_event(NamedKey::none, static_cast<char32_t>('a' + byte - 1),
                       modifiers | bit(Modifier::control));
  }
}

// The named key of a CSI sequence ending in `final_byte` (A-D, H, F, P-S) or of `number`~.
NamedKey named_key_for_final(char final_byte) {
  switch (final_byte) {
    case 'A':
      return NamedKey::up;
    case 'B':
      return NamedKey::down;
    case 'C':
      return NamedKey::right;
    case 'D':
      return NamedKey::left;
    case 'H':
      return NamedKey::home;
    case 'F':
      return NamedKey::end;
    case 'P':
      return NamedKey::f1;
    case 'Q':
      return NamedKey::f2;
    case 'R':
      return NamedKey::f3;
    case 'S':
      return NamedKey::f4;
    default:
      return NamedKey::none;
  }
}

NamedKey named_key_for_tilde(int number) {
  switch (number) {
    case 1:
    case 7:
      return NamedKey::home;
    case 2:
      return NamedKey::insert;
    case 3:
      return NamedKey::delete_key;
    case 4:
    case 8:
      return NamedKey::end;
    case 5:
      return NamedKey::page_up;
    case 6:
      return NamedKey::page_down;
    case 11:
      return NamedKey::f1;
    case 12:
      return NamedKey::f2;
    case 13:
      return NamedKey::f3;
    case 14:
      return NamedKey::f4;
    case 15:
      return NamedKey::f5;
    case 17:
      return NamedKey::f6;
    case 18:
      return NamedKey::f7;
    case 19:
      return NamedKey::f8;
    case 20:
      return NamedKey::f9;
    case 21:
      return NamedKey::f10;
    case 23:
      return NamedKey::f11;
    case 24:
      return NamedKey::f12;
    default:
      return NamedKey::none;
  }
}

// Kitty's codes for keys outside Unicode's private use start at 57344.
NamedKey named_key_for_kitty(int code) {
  switch (code) {
    case 9:
      return NamedKey::tab;
    case 13:
    case 57414:  // keypad Enter
      return NamedKey::enter;
    case 27:
      return NamedKey::escape;
    case 127:
      return NamedKey::backspace;
    case 57417:
      return NamedKey::left;
    case 57418:
      return NamedKey::right;
    case 57419:
      return NamedKey::up;
    case 57420:
      return NamedKey::down;
    case 57421:
      return NamedKey::page_up;
    case 57422:
      return NamedKey::page_down;
    case 57423:
      return NamedKey::home;
    case 57424:
      return NamedKey::end;
    case 57425:
      return NamedKey::insert;
    case 57426:
      return NamedKey::delete_key;
    default:
      if (code >= 57364 && code <= 57375) {  // F1 to F12
        return static_cast<NamedKey>(static_cast<int>(NamedKey::f1) + code - 57364);
      }
      return NamedKey::none;
  }
}

// The characters of kitty's keypad keys 57399 (KP_0) to 57413 (KP_ADD).
char32_t keypad_character(int code) {
  constexpr std::string_view keypad = "0123456789./*-+";
  if (code >= 57399 && code < 57399 + static_cast<int>(keypad.size())) {
    return static_cast<char32_t>(keypad[static_cast<std::size_t>(code - 57399)]);
  }
  return 0;
}

// The length of the UTF-8 sequence a lead byte starts, or 0 for a byte that starts none.
std::size_t utf8_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

void InputDecoder::feed(std::string_view bytes) {
  pending_.append(bytes);
}

std::vector<InputEvent> InputDecoder::take_events(bool flush) {
  std::vector<InputEvent> events;
  std::size_t position = 0;
  while (position < pending_.size()) {
    const std::size_t used = decode(position, flush, events);
    if (used == 0) break;
    position += used;
  }
  pending_.erase(0, position);
  return events;
}

std::size_t InputDecoder::decode(std::size_t position, bool flush,
                                 std::vector<InputEvent>& events) {
  const auto byte = static_cast<std::uint8_t>(pending_[position]);
  if (byte == static_cast<std::uint8_t>(escape)) return decode_escape(position, flush, events);
  return decode_character(position, 0, events);
}

std::size_t InputDecoder::decode_character(std::size_t position, std::uint8_t modifiers,
                                           std::vector<InputEvent>& events) {
  const auto byte = static_cast<std::uint8_t>(pending_[position]);
  if (byte < 0x20 || byte == 0x7F) {
    events.push_back(control_character(byte, modifiers));
    return 1;
  }
  const std::size_t length = utf8_length(byte);
  if (length == 0) return 1;  // a stray continuation byte: dropped
  if (position + length > pending_.size()) return 0;
  char32_t code_point = length == 1 ? byte : byte & (0x7F >> length);
  for (std::size_t index = 1; index < length; ++index) {
    const auto next = static_cast<std::uint8_t>(pending_[position + index]);
    if ((next & 0xC0) != 0x80) return index;  // malformed: the bytes so far are dropped
    code_point = (code_point << 6) | (next & 0x3F);
  }
  events.push_back(key_event(NamedKey::none, code_point, modifiers));
  return length;
}

std::size_t InputDecoder::decode_escape(std::size_t position, bool flush,
                                        std::vector<InputEvent>& events) {
  if (position + 1 >= pending_.size()) {
    if (!flush) return 0;
    events.push_back(key_event(NamedKey::escape, 0, 0));
    return 1;
  }
  const char next = pending_[position + 1];
  if (next == '[') {
    const std::size_t used = decode_csi(position, events);
    if (used == 0 && flush) {  // a cut-off sequence: Alt with '['
      events.push_back(key_event(NamedKey::none, U'[', bit(Modifier::alt)));
      return 2;
    }
    return used;
  }
  if (next == 'O') {
    // SS3: the application-mode cursor keys and F1-F4, possibly with a modifier digit.
    std::size_t index = position + 2;
    int modifier_parameter = 1;
    while (index < pending_.size() && pending_[index] >= '0' && pending_[index] <= '9') {
      modifier_parameter = pending_[index] - '0';
      ++index;
    }
    if (index >= pending_.size()) {
      if (!flush) return 0;
      events.push_back(key_event(NamedKey::none, U'O', bit(Modifier::alt) | bit(Modifier::shift)));
      return 2;
    }
    const char final_byte = pending_[index];
    const std::uint8_t modifiers = modifiers_from_parameter(modifier_parameter);
    if (final_byte == 'M') {
      events.push_back(key_event(NamedKey::enter, 0, modifiers));
    } else if (const NamedKey named = named_key_for_final(final_byte); named != NamedKey::none) {
      events.push_back(key_event(named, 0, modifiers));
    }
    return index + 1 - position;
  }
  if (next == escape) {  // Esc typed twice, or Esc before a sequence
    events.push_back(key_event(NamedKey::escape, 0, 0));
    return 1;
  }
  // Escape before a character: the terminal's way of sending Alt with it.
  const std::size_t used = decode_character(position + 1, bit(Modifier::alt), events);
  return used == 0 ? 0 : used + 1;
}

std::size_t InputDecoder::decode_csi(std::size_t position, std::vector<InputEvent>& events) {
  std::size_t index = position + 2;
  // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
  if (index < pending_.size() && pending_[index] == '[') {
    if (index + 1 >= pending_.size()) return 0;
    const char letter = pending_[index + 1];
    if (letter >= 'A' && letter <= 'E') {
      events.push_back(
          key_event(static_cast<NamedKey>(static_cast<int>(NamedKey::f1) + (letter - 'A')), 0, 0));
    }
    return index + 2 - position;
  }
  const std::size_t parameters_start = index;
  while (index < pending_.size() && pending_[index] >= 0x30 && pending_[index] <= 0x3F) ++index;
  while (index < pending_.size() && pending_[index] >= 0x20 && pending_[index] <= 0x2F) ++index;
  if (index >= pending_.size()) return 0;
  const char final_byte = pending_[index];
  const std::string_view parameters(pending_.data() + parameters_start, index - parameters_start);
  if (final_byte == 'M' && parameters.empty()) {
    // The X10 mouse report: three bytes of button, column and row, each plus 32.
    if (index + 3 >= pending_.size()) return 0;
    const auto code = static_cast<std::uint8_t>(pending_[index + 1]) - 32;
    const auto column = static_cast<std::uint8_t>(pending_[index + 2]) - 33;
    const auto row = static_cast<std::uint8_t>(pending_[index + 3]) - 33;
    mouse_event(code, column, row, (code & 35) == 3, events);
    return index + 4 - position;
  }
  if (final_byte < 0x40 || final_byte > 0x7E) return index + 1 - position;  // malformed: dropped
  csi_event(parameters, final_byte, events);
  return index + 1 - position;
}

void InputDecoder::csi_event(std::string_view parameters, char final_byte,
                             std::vector<InputEvent>& events) {
  if (!parameters.empty() && parameters.front() == '<') {
    if (final_byte == 'M' || final_byte == 'm') {
      sgr_mouse(parameters.substr(1), final_byte == 'm', events);
    }
    return;
  }
  if (!parameters.empty() && parameters.front() == '?') {
    if (final_byte == 'u') {  // the kitty keyboard protocol's answer to CSI ? u
      InputEvent event;
      event.kind = InputEvent::Kind::keyboard_protocol;
      event.protocol_flags = static_cast<unsigned>(split_fields(parameters.substr(1)).get(0, 0, 0));
      events.push_back(event);
    }
    return;  // device attributes and other replies
  }
  if (!parameters.empty() && (parameters.front() < '0' || parameters.front() > ';')) return;
  const Fields fields = split_fields(parameters);
  if (final_byte == 'u') {
    kitty_key(parameters, events);
    return;
  }
  const int event_type = fields.get(1, 1, 1);
  if (event_type == 3) return;  // kitty: a release of a key that has no code of its own
  const std::uint8_t modifiers = modifiers_from_parameter(fields.get(1, 0, 1));
  if (final_byte == '~') {
    const int number = fields.get(0, 0, 0);
    if (number == 27) {  // xterm's modifyOtherKeys: CSI 27 ; modifiers ; code ~
      const int code = fields.get(2, 0, 0);
      const NamedKey named = named_key_for_kitty(code);
      events.push_back(
          key_event(named, named == NamedKey::none ? static_cast<char32_t>(code) : 0, modifiers));
      return;
    }
    if (const NamedKey named = named_key_for_tilde(number); named != NamedKey::none) {
      events.push_back(key_event(named, 0, modifiers));
    }
    return;
  }
  if (final_byte == 'Z') {
    events.push_back(key_event(NamedKey::tab, 0, modifiers | bit(Modifier::shift)));
    return;
  }
  if (const NamedKey named = named_key_for_final(final_byte); named != NamedKey::none) {
    events.push_back(key_event(named, 0, modifiers));
  }
}

void InputDecoder::kitty_key(std::string_view parameters, std::vector<InputEvent>& events) {
  const Fields fields = split_fields(parameters);
  const int code = fields.get(0, 0, 0);
  const int modifier_parameter = fields.get(1, 0, 1);
  const int event_type = fields.get(1, 1, 1);  // 1 press, 2 repeat, 3 release
  const int bits = modifier_parameter - 1;
  const std::uint8_t modifiers = modifiers_from_parameter(modifier_parameter);

  // Modifier keys on their own: which are held.
  static constexpr std::array<std::pair<int, HeldModifier>, 6> modifier_keys{{
      {57441, HeldModifier::left_shift},
      {57447, HeldModifier::right_shift},
      {57442, HeldModifier::left_control},
      {57448, HeldModifier::right_control},
      {57443, HeldModifier::left_alt},
      {57449, HeldModifier::right_alt},
  }};
  for (const auto& [key_code, held] : modifier_keys) {
    if (code != key_code) continue;
    if (event_type == 3) {
      held_modifiers_ &= static_cast<std::uint8_t>(~static_cast<std::uint8_t>(held));
    } else {
      held_modifiers_ |= static_cast<std::uint8_t>(held);
    }
    InputEvent event;
    event.kind = InputEvent::Kind::modifier_keys;
    event.held_modifiers = held_modifiers_;
    event.caps_lock = (bits & 64) != 0;
    event.num_lock = (bits & 128) != 0;
    events.push_back(event);
    return;
  }
  if (code >= 57358 && code <= 57360) {  // Caps Lock, Scroll Lock, Num Lock
    if (event_type != 1) return;
    InputEvent event;
    event.kind = InputEvent::Kind::lock_key;
    event.lock = code == 57358   ? LockKey::caps_lock
                 : code == 57359 ? LockKey::scroll_lock
                                 : LockKey::num_lock;
    events.push_back(event);
    return;
  }
  if (event_type == 3) return;  // releases of other keys put nothing in the buffer

  InputEvent event;
  const NamedKey named = named_key_for_kitty(code);
  char32_t character = 0;
  if (named == NamedKey::none) {
    // The text the key types (flag 16), else the key's own code point.
    character = static_cast<char32_t>(fields.get(2, 0, 0));
    if (character == 0) character = keypad_character(code);
    if (character == 0 && code < 57344) character = static_cast<char32_t>(code);
    if (character == 0) return;  // a key the PC does not have
  }
  event = key_event(named, character, modifiers);
  event.caps_lock = (bits & 64) != 0;
  event.num_lock = (bits & 128) != 0;
  events.push_back(event);
}

void InputDecoder::sgr_mouse(std::string_view parameters, bool release,
                             std::vector<InputEvent>& events) {
  const Fields fields = split_fields(parameters);
  mouse_event(fields.get(0, 0, 0), fields.get(1, 0, 1) - 1, fields.get(2, 0, 1) - 1, release,
              events);
}

void InputDecoder::mouse_event(int code, int column, int row, bool release,
                               std::vector<InputEvent>& events) {
  using pc::MouseButton;
  const bool motion = (code & 32) != 0;
  const bool wheel = (code & 64) != 0;
  const int button = code & 3;
  std::uint8_t button_bit = 0;
  if (!wheel && code < 128) {
    if (button == 0) button_bit = static_cast<std::uint8_t>(MouseButton::left);
    if (button == 1) button_bit = static_cast<std::uint8_t>(MouseButton::middle);
    if (button == 2) button_bit = static_cast<std::uint8_t>(MouseButton::right);
  }
  // Codes 64 and 65 are the wheel turned up and down (one report a notch); 66 and 67, the
  // wheel tilted sideways, which the PC's mouse has no way to report. A wheel report changes
  // no button, whatever its release form says.
  int wheel_steps = 0;
  if (wheel && code < 128) {
    if (button == 0) wheel_steps = -1;
    if (button == 1) wheel_steps = 1;
  } else if (motion) {
    // Motion reports the one button held (3: none), so a release the terminal never sent
    // (the button let go outside the window) is caught up here.
    if (button == 3) {
      mouse_buttons_ = 0;
    } else {
      mouse_buttons_ |= button_bit;
    }
  } else if (release) {
    if (button == 3) {
      mouse_buttons_ = 0;  // X10: a release names no button
    } else {
      mouse_buttons_ &= static_cast<std::uint8_t>(~button_bit);
    }
  } else {
    mouse_buttons_ |= button_bit;
  }
  InputEvent event;
  event.kind = InputEvent::Kind::mouse;
  event.column = column < 0 ? 0 : column;
  event.row = row < 0 ? 0 : row;
  event.buttons = mouse_buttons_;
  event.wheel_steps = release ? 0 : wheel_steps;
  std::uint8_t modifiers = 0;
  if ((code & 4) != 0) modifiers |= bit(Modifier::shift);
  if ((code & 8) != 0) modifiers |= bit(Modifier::alt);
  if ((code & 16) != 0) modifiers |= bit(Modifier::control);
  event.modifiers = modifiers;
  events.push_back(event);
}

}  // namespace doslayer::frontends::terminal
