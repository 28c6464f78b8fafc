#include "runtime/key_codes.hpp"

#include <array>
#include <string>
#include <utility>

#include "pc/bios/scan_codes.hpp"

namespace doslayer {
namespace {

struct SpecialKey {
  std::uint8_t scan_code;
  int code;
};

// Keys without a character whose code is not 256 + scan code.
constexpr std::array<SpecialKey, 64> special_keys{{
    {0x47, 1},   {0x48, 5},   {0x49, 18},  {0x4B, 19},  {0x4D, 4},   {0x4F, 6},   {0x50, 24},
    {0x51, 3},   {0x52, 22},  {0x53, 7},   {0x73, 26},  {0x74, 2},   {0x75, 23},  {0x76, 30},
    {0x77, 29},  {0x84, 31},  {0x3B, 28},  {0x3C, -1},  {0x3D, -2},  {0x3E, -3},  {0x3F, -4},
    {0x40, -5},  {0x41, -6},  {0x42, -7},  {0x43, -8},  {0x44, -9},  {0x54, -10}, {0x55, -11},
    {0x56, -12}, {0x57, -13}, {0x58, -14}, {0x59, -15}, {0x5A, -16}, {0x5B, -17}, {0x5C, -18},
    {0x5D, -19}, {0x5E, -20}, {0x5F, -21}, {0x60, -22}, {0x61, -23}, {0x62, -24}, {0x63, -25},
    {0x64, -26}, {0x65, -27}, {0x66, -28}, {0x67, -29}, {0x68, -30}, {0x69, -31}, {0x6A, -32},
    {0x6B, -33}, {0x6C, -34}, {0x6D, -35}, {0x6E, -36}, {0x6F, -37}, {0x70, -38}, {0x71, -39},
    {0x85, -40}, {0x86, -41}, {0x87, -42}, {0x88, -43}, {0x89, -44}, {0x8A, -45}, {0x8B, -46},
    {0x8C, -47},
}};

}  // namespace

int key_code(pc::Keystroke key) {
  std::uint8_t character = key.character;
  if (character == 0xE0 && key.scan_code != 0) character = 0;
  if (character != 0) return character;
  for (const SpecialKey& special : special_keys) {
    if (special.scan_code == key.scan_code) return special.code;
  }
  return 256 + key.scan_code;
}

pc::Keystroke keystroke_for_character(std::uint8_t character) {
  if (const std::optional<pc::CharacterKey> key = pc::key_for_character(character)) {
    return {key->make_code, character};
  }
  // Ctrl with Enter, with Backspace and with a letter.
  if (character == 0x0A) return {pc::scan_code::enter, character};
  if (character == 0x7F) return {pc::scan_code::backspace, character};
  if (character >= 0x01 && character <= 0x1A) {
    return {pc::key_for_character(static_cast<std::uint8_t>('a' + character - 1))->make_code,
            character};
  }
  return {0x00, character};
}

std::optional<pc::Keystroke> keystroke_for_code(int code) {
  for (const SpecialKey& special : special_keys) {
    if (special.code == code) return pc::Keystroke{special.scan_code, 0};
  }
  if (code >= 1 && code <= 255) return keystroke_for_character(static_cast<std::uint8_t>(code));
  if (code >= 256 && code <= 511) return pc::Keystroke{static_cast<std::uint8_t>(code - 256), 0};
  return std::nullopt;
}

const std::vector<KeyName>& key_names() {
  static const std::vector<KeyName> names = [] {
    std::vector<KeyName> table;
    table.reserve(160);
    const auto scan = [](std::uint8_t scan_code) { return key_code({scan_code, 0}); };
    struct Named {
      const char* name;
      std::uint8_t scan_code;
    };
    constexpr std::array<Named, 17> movement{{{"UP", 0x48},
                                              {"DOWN", 0x50},
                                              {"LEFT", 0x4B},
                                              {"RIGHT", 0x4D},
                                              {"HOME", 0x47},
                                              {"END", 0x4F},
                                              {"PGUP", 0x49},
                                              {"PGDN", 0x51},
                                              {"CTRL_LEFT", 0x73},
                                              {"CTRL_RIGHT", 0x74},
                                              {"CTRL_HOME", 0x77},
                                              {"CTRL_END", 0x75},
                                              {"CTRL_PGUP", 0x84},
                                              {"CTRL_PGDN", 0x76},
                                              {"INS", 0x52},
                                              {"DEL", 0x53},
                                              {"SH_TAB", 0x0F}}};
    for (const Named& key : movement) table.push_back({key.name, scan(key.scan_code)});
    const std::array<KeyName, 8> characters{{{"ENTER", 13},
                                             {"RETURN", 13},
                                             {"CTRL_RET", 10},
                                             {"ESC", 27},
                                             {"TAB", 9},
                                             {"BS", 8},
                                             {"CTRL_BS", 127},
                                             {"SPACE", 32}}};
    table.insert(table.end(), characters.begin(), characters.end());
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      table.push_back({std::string("CTRL_") + letter, letter - 'A' + 1});
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      const auto lower = static_cast<std::uint8_t>(letter - 'A' + 'a');
      table.push_back(
          {std::string("ALT_") + letter, scan(keystroke_for_character(lower).scan_code)});
    }
    // Alt with the top row's 1 to 9 and 0: scan codes 78h to 81h.
    for (int digit = 0; digit <= 9; ++digit) {
      const int place = digit == 0 ? 9 : digit - 1;
      table.push_back(
          {"ALT_" + std::to_string(digit), scan(static_cast<std::uint8_t>(0x78 + place))});
    }
    // The function keys: F1-F10 from 3Bh, Shift from 54h, Ctrl from 5Eh, Alt from 68h; F11 and
    // F12 at 85h, then Shift, Ctrl and Alt in pairs.
    const std::array<std::pair<const char*, std::uint8_t>, 4> shifts{
        {{"F", 0x3B}, {"SH_F", 0x54}, {"CTRL_F", 0x5E}, {"ALT_F", 0x68}}};
    for (std::size_t shift = 0; shift < shifts.size(); ++shift) {
      const auto& [prefix, first] = shifts[shift];
      for (int number = 1; number <= 10; ++number) {
        table.push_back(
            {prefix + std::to_string(number), scan(static_cast<std::uint8_t>(first + number - 1))});
      }
      for (int number = 11; number <= 12; ++number) {
        table.push_back({prefix + std::to_string(number),
                         scan(static_cast<std::uint8_t>(0x85 + 2 * shift + number - 11))});
      }
    }
    const std::array<KeyName, 5> mouse{{{"MOUSEMOVE", inkey_event::mouse_move},
                                        {"LBUTTONDOWN", inkey_event::left_down},
                                        {"LBUTTONUP", inkey_event::left_up},
                                        {"RBUTTONDOWN", inkey_event::right_down},
                                        {"RBUTTONUP", inkey_event::right_up}}};
    table.insert(table.end(), mouse.begin(), mouse.end());
    return table;
  }();
  return names;
}

}  // namespace doslayer
