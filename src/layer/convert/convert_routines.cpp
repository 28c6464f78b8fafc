#include "layer/convert/convert_routines.hpp"

#include <array>

#include "layer/convert/context.hpp"
#include "layer/convert/conversions.hpp"

namespace doslayer::convert {

void BIN2NUM(Context& context) {
  const char* text = context.host.host_param_string(1);
  const std::uint16_t length = context.host.host_param_length(1);
  context.host.host_return_int(static_cast<std::int16_t>(parse_bits(text, length)));
}

void BYTE2BIN(Context& context) {
  const std::int16_t value = context.host.host_param_int(1);
  std::array<char, 9> bits{};
  bits[8] = '\0';
  for (int index = 7; index >= 0; --index) {
    bits[static_cast<std::size_t>(index)] = (value >> (7 - index)) & 1 ? '1' : '0';
  }
  context.host.host_release_locks();
  context.host.host_return_bytes(bits.data(), static_cast<std::uint16_t>(bits.size()));
}

void DEC2HEX(Context& context) {
  context.host.host_release_locks();
  const auto value = static_cast<std::uint16_t>(context.host.host_param_int(1));
  context.host.host_return_string(format_hex(context.state.hex_text, value));
}

void PAD(Context& context) {
  context.host.host_forward_call("PADR");
}

std::span<const Routine<Context>> convert_routines() {
  static constexpr std::array<Routine<Context>, 4> entries{{
      {"BIN2NUM", &BIN2NUM, "bit text", "int: its value"},
      {"BYTE2BIN", &BYTE2BIN, "number", "character: eight bit characters and a NUL"},
      {"DEC2HEX", &DEC2HEX, "number", "character: four hexadecimal digits"},
      {"PAD", &PAD, "as the host library's PADR", "as PADR"},
  }};
  return entries;
}

}  // namespace doslayer::convert
