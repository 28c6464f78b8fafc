#include "runtime/key_codes.hpp"

#include <array>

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

}  // namespace doslayer
