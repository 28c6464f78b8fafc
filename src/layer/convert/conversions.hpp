// Conversions between 16-bit numbers and their base-2 and hexadecimal texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace doslayer::convert {

// The digits of a 4-bit value, upper case.
// NOLINTNEXTLINE(readability-identifier-naming): a process-global record, named as one
inline constexpr char HexDigits[] = "0123456789ABCDEF";
static_assert(sizeof(HexDigits) == 17);

// Four hexadecimal digit characters and a NUL: the text format_hex rewrites.
using HexText = std::array<char, 5>;
inline constexpr HexText initial_hex_text{'0', '0', '0', '0', '\0'};

// The conversions' process-global record: the last formatted hexadecimal text.
struct ConvertState {
  HexText hex_text = initial_hex_text;
};

// Reads `length` characters of `text` as bits, the last character being bit 0. Only '1' is a
// set bit; every other character is a 0 bit. Characters before the last sixteen change nothing.
// A null text is read as empty.
std::uint16_t parse_bits(const char* text, std::size_t length);

// Rewrites `hex_text` with `value` as four upper-case hexadecimal digits, most significant
// first, zero-padded, and returns its first character.
const char* format_hex(HexText& hex_text, std::uint16_t value);

// Reads at most four hexadecimal digits (either case) from the NUL-terminated `text`: 0 to
// 65535, or -1 when one of those characters is no hexadecimal digit. A fifth character is never
// looked at; there is no sign, prefix or blank skipping. A null text reads as empty (0).
std::int32_t parse_hex(const char* text);

}  // namespace doslayer::convert
