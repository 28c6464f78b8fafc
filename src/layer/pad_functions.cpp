#include "layer/pad_functions.hpp"

#include <cmath>
#include <cstdio>

namespace doslayer {

namespace {

using host::Value;
using host::ValueKind;

constexpr std::size_t integer_width = 10;  // STR() of a number without decimals
constexpr int real_decimals = 2;           // the host's default number of decimals
constexpr std::size_t real_width = integer_width + 1 + real_decimals;

// A Julian day number as MM/DD/YY of the proleptic Gregorian calendar.
std::string date_text(std::int32_t day_number) {
  if (day_number <= 0) return "  /  /  ";
  // Richards' algorithm from the Julian day number to a Gregorian date.
  const std::int64_t f =
      day_number + 1401 + (((4 * std::int64_t{day_number} + 274277) / 146097) * 3) / 4 - 38;
  const std::int64_t e = 4 * f + 3;
  const std::int64_t g = (e % 1461) / 4;
  const std::int64_t h = 5 * g + 2;
  const std::int64_t day = (h % 153) / 5 + 1;
  const std::int64_t month = ((h / 153 + 2) % 12) + 1;
  const std::int64_t year = e / 1461 - 4716 + (14 - month) / 12;
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", static_cast<int>(month), static_cast<int>(day),
                static_cast<int>(((year % 100) + 100) % 100));
  return text;
}

std::string number_text(const Value& value) {
  if (value.kind() == ValueKind::integer) {
    std::string text = std::to_string(value.integer_value());
    return text.size() > integer_width ? std::string(integer_width, '*') : text;
  }
  const double number = value.real_value();
  if (!std::isfinite(number)) return std::string(real_width, '*');
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", real_decimals, number);
  std::string formatted = text;
  if (formatted == "-0.00") formatted = "0.00";
  return formatted.size() > real_width ? std::string(real_width, '*') : formatted;
}

}  // namespace

std::string padr_text(const Value& value) {
  switch (value.kind()) {
    case ValueKind::character:
      return value.bytes();
    case ValueKind::integer:
    case ValueKind::real:
      return number_text(value);
    case ValueKind::date:
      return date_text(value.day_number());
    default:
      return {};
  }
}

Value padr(std::span<const Value> arguments) {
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
  text.resize(length, fill);
  return Value::string(std::move(text));
}

void register_pad_functions(host::Host& host) {
  host.register_function(
      "PADR", [](host::Host&, std::span<const Value> arguments) { return padr(arguments); });
}

}  // namespace doslayer
