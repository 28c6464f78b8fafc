#include "layer/convert/conversions.hpp"

namespace doslayer::convert {

std::uint16_t parse_bits(const char* text, std::size_t length) {
  std::uint16_t value = 0;
  std::uint16_t bit = 1;
  if (text == nullptr) return value;
  for (std::size_t index = length; index > 0 && bit != 0; --index) {
    if (text[index - 1] == '1') value = static_cast<std::uint16_t>(value | bit);
    bit = static_cast<std::uint16_t>(bit << 1);
  }
  return value;
}

const char* format_hex(HexText& hex_text, std::uint16_t value) {
  hex_text = initial_hex_text;
  const auto low = static_cast<std::uint8_t>(value & 0xFF);
  const auto high = static_cast<std::uint8_t>(value >> 8);
  if (low != 0) {
    hex_text[3] = HexDigits[low & 0x0F];
    hex_text[2] = HexDigits[low >> 4];
  }
  if (high != 0) {
    hex_text[1] = HexDigits[high & 0x0F];
    hex_text[0] = HexDigits[high >> 4];
  }
  return hex_text.data();
}

std::int32_t parse_hex(const char* text) {
  std::uint16_t value = 0;
  if (text == nullptr) return value;
  for (int remaining = 4; remaining > 0; --remaining, ++text) {
    char character = *text;
    if (character == '\0') break;
    if (character >= 'A' && character <= 'Z') character = static_cast<char>(character + 0x20);
    int digit = 0;
    if (character >= '0' && character <= '9') {
      digit = character - '0';
    } else if (character >= 'a' && character <= 'f') {
      digit = character - 'a' + 10;
    } else {
      return -1;
    }
    value = static_cast<std::uint16_t>(value * 16 + digit);
  }
  return value;
}

}  // namespace doslayer::convert
