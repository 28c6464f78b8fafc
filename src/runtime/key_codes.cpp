#include "runtime/key_codes.hpp"

#include <array>

namespace doslayer::lua {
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

// Scan codes of the US keyboard for the printable characters 20h-7Eh.
constexpr std::array<std::uint8_t, 95> printable_scan_codes{{
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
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
  if (character >= 0x20 && character <= 0x7E) {
    return {printable_scan_codes[character - 0x20], character};
  }
  switch (character) {
    case 0x08:
      return {0x0E, character};  // Backspace
    case 0x09:
      return {0x0F, character};  // Tab
    case 0x0A:
    case 0x0D:
      return {0x1C, character};  // Ctrl-Enter, Enter
    case 0x1B:
      return {0x01, character};  // Esc
    case 0x7F:
      return {0x0E, character};  // Ctrl-Backspace
    default:
      break;
  }
  if (character >= 0x01 && character <= 0x1A) {
    // Ctrl with a letter: the letter's key.
    return {printable_scan_codes['a' + character - 1 - 0x20], character};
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

}  // namespace doslayer::lua
