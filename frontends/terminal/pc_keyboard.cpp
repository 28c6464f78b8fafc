#include "frontends/terminal/pc_keyboard.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "pc/core/bios_data_area.hpp"
#include "pc/core/code_page_437.hpp"

namespace doslayer::frontends::terminal {
namespace {

namespace bda = pc::bios_data_area;
namespace scan_code = pc::scan_code;
using pc::Key;
constexpr bool extended = true;

struct NamedPcKey {
  NamedKey named;
  Key key;
};

// The PC keys of the named keys: the main block's Enter and the gray cursor block.
constexpr std::array<NamedPcKey, 26> named_keys{{
    {NamedKey::enter, {scan_code::enter}},
    {NamedKey::escape, {scan_code::escape}},
    {NamedKey::tab, {scan_code::tab}},
    {NamedKey::backspace, {scan_code::backspace}},
    {NamedKey::up, {scan_code::up, extended}},
    {NamedKey::down, {scan_code::down, extended}},
    {NamedKey::left, {scan_code::left, extended}},
    {NamedKey::right, {scan_code::right, extended}},
    {NamedKey::home, {scan_code::home, extended}},
    {NamedKey::end, {scan_code::end, extended}},
    {NamedKey::page_up, {scan_code::page_up, extended}},
    {NamedKey::page_down, {scan_code::page_down, extended}},
    {NamedKey::insert, {scan_code::insert, extended}},
    {NamedKey::delete_key, {scan_code::delete_key, extended}},
    {NamedKey::f1, {scan_code::f1}},
    {NamedKey::f2, {scan_code::f2}},
    {NamedKey::f3, {scan_code::f3}},
    {NamedKey::f4, {scan_code::f4}},
    {NamedKey::f5, {scan_code::f5}},
    {NamedKey::f6, {scan_code::f6}},
    {NamedKey::f7, {scan_code::f7}},
    {NamedKey::f8, {scan_code::f8}},
    {NamedKey::f9, {scan_code::f9}},
    {NamedKey::f10, {scan_code::f10}},
    {NamedKey::f11, {scan_code::f11}},
    {NamedKey::f12, {scan_code::f12}},
}};

bool has(std::uint8_t modifiers, Modifier modifier) {
  return (modifiers & static_cast<std::uint8_t>(modifier)) != 0;
}

bool has(std::uint8_t value, pc::ShiftFlag flag) {
  return (value & static_cast<std::uint8_t>(flag)) != 0;
}
bool has(std::uint8_t value, pc::HeldKey key) {
  return (value & static_cast<std::uint8_t>(key)) != 0;
}
bool has(std::uint8_t value, pc::KeyboardStatus status) {
  return (value & static_cast<std::uint8_t>(status)) != 0;
}

// The modifier keys the BIOS has down, from its flags. A Ctrl or Alt flag set with neither of
// its keys held (a program may leave one so) counts as the left key, whose release clears it.
std::vector<Key> modifier_keys_down(pc::Machine& machine) {
  pc::KeyboardBios& keyboard = machine.keyboard();
  const std::uint8_t flags = keyboard.shift_flags();
  const std::uint8_t held = keyboard.held_keys();
  const std::uint8_t status = machine.read_byte(bda::segment, bda::keyboard_status_3);
  std::vector<Key> down;
  if (has(flags, pc::ShiftFlag::left_shift)) down.push_back({scan_code::left_shift});
  if (has(flags, pc::ShiftFlag::right_shift)) down.push_back({scan_code::right_shift});
  const auto sides = [&down](std::uint8_t make_code, bool flag, bool left, bool right) {
    if (right) down.push_back({make_code, extended});
    if (left || (flag && !right)) down.push_back({make_code});
  };
  sides(scan_code::control, has(flags, pc::ShiftFlag::control),
        has(held, pc::HeldKey::left_control), has(status, pc::KeyboardStatus::right_control));
  sides(scan_code::alt, has(flags, pc::ShiftFlag::alt), has(held, pc::HeldKey::left_alt),
        has(status, pc::KeyboardStatus::right_alt));
  return down;
}

void tap(pc::KeyboardBios& keyboard, Key key) {
  pc::send_key(keyboard, key, true);
  pc::send_key(keyboard, key, false);
}

}  // namespace

std::optional<PcKeyPress> pc_key_press(const KeyPress& key, bool caps_lock) {
  PcKeyPress press;
  press.shift = has(key.modifiers, Modifier::shift);
  press.control = has(key.modifiers, Modifier::control);
  press.alt = has(key.modifiers, Modifier::alt);
  if (key.named != NamedKey::none) {
    const auto* found =
        std::find_if(named_keys.begin(), named_keys.end(),
                     [&key](const NamedPcKey& named) { return named.named == key.named; });
    if (found == named_keys.end()) return std::nullopt;
    press.key = found->key;
    return press;
  }
  if (key.character >= 0x20 && key.character < 0x7F) {
    const auto character = static_cast<std::uint8_t>(key.character);
    if (const std::optional<pc::CharacterKey> us_key = pc::key_for_character(character)) {
      press.key = {us_key->make_code};
      const bool letter = (character | 0x20) >= 'a' && (character | 0x20) <= 'z';
      if (letter) {
        // A capital as the terminal typed it, or with Shift named apart from the character.
        const bool capital = us_key->shifted || press.shift;
        press.shift = capital != caps_lock;
      } else {
        press.shift = press.shift || us_key->shifted;
      }
      return press;
    }
  }
  const int byte = pc::code_page_437_from_code_point(key.character);
  if (byte < 0 || key.character < 0x20) return std::nullopt;
  return PcKeyPress{.entered_character = static_cast<std::uint8_t>(byte)};
}

std::optional<pc::Keystroke> stored_keystroke(const PcKeyPress& press, bool caps_lock,
                                              bool num_lock) {
  if (press.entered_character != 0) return pc::Keystroke{0, press.entered_character};
  return pc::keystroke_for_scan_code(
      press.key.make_code, press.key.extended,
      pc::KeyModifiers{press.shift, press.control, press.alt, caps_lock, num_lock});
}

void type_on_keyboard(pc::Machine& machine, const PcKeyPress& press) {
  pc::KeyboardBios& keyboard = machine.keyboard();
  for (const Key key : modifier_keys_down(machine)) pc::send_key(keyboard, key, false);
  std::vector<Key> modifiers;
  if (press.entered_character != 0) {
    modifiers.push_back({scan_code::alt});
  } else {
    if (press.shift) modifiers.push_back({scan_code::left_shift});
    if (press.control) modifiers.push_back({scan_code::control});
    if (press.alt) modifiers.push_back({scan_code::alt});
  }
  for (const Key key : modifiers) pc::send_key(keyboard, key, true);
  if (press.entered_character != 0) {
    // The decimal digits, the highest first, without leading zeros.
    const int value = press.entered_character;
    for (const int place : {100, 10, 1}) {
      if (value >= place || place == 1) {
        tap(keyboard, {pc::keypad_key(static_cast<std::uint8_t>(value / place % 10))});
      }
    }
  } else {
    tap(keyboard, press.key);
  }
  for (auto key = modifiers.rbegin(); key != modifiers.rend(); ++key) {
    pc::send_key(keyboard, *key, false);
  }
}

}  // namespace doslayer::frontends::terminal
