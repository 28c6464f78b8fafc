#include "layer/pad_side_functions.hpp"

#include <algorithm>
#include <string>

#include "layer/pad_functions.hpp"

namespace doslayer {
namespace {

using host::Value;
using host::ValueKind;

enum class PadSide : std::uint8_t { left, centre };

Value pad(std::span<const Value> arguments, PadSide side) {
  if (arguments.size() < 2 || !arguments[1].is_numeric()) return Value::string({});
  const std::int32_t requested = host::numeric_as_long(arguments[1]);
  if (requested <= 0) return Value::string({});
  const auto length =
      std::min<std::size_t>(static_cast<std::size_t>(requested), host::max_string_bytes);
  char fill = ' ';
  if (arguments.size() >= 3 && arguments[2].kind() == ValueKind::character &&
      !arguments[2].bytes().empty()) {
    fill = arguments[2].bytes().front();
  }
  std::string text = padr_text(arguments[0]);
  if (text.size() >= length) {
    text.resize(length);
    return Value::string(std::move(text));
  }
  const std::size_t missing = length - text.size();
  const std::size_t before = side == PadSide::left ? missing : missing / 2;
  std::string padded(before, fill);
  padded += text;
  padded.append(missing - before, fill);
  return Value::string(std::move(padded));
}

}  // namespace

Value padl(std::span<const Value> arguments) {
  return pad(arguments, PadSide::left);
}
Value padc(std::span<const Value> arguments) {
  return pad(arguments, PadSide::centre);
}

void register_pad_side_functions(host::Host& host) {
  host.register_function(
      "PADL", [](host::Host&, std::span<const Value> arguments) { return padl(arguments); });
  host.register_function(
      "PADC", [](host::Host&, std::span<const Value> arguments) { return padc(arguments); });
}

}  // namespace doslayer
