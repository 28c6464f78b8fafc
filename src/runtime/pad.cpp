#include "runtime/pad.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/function_table.hpp"

namespace doslayer {

namespace {

using host::Value;
using host::ValueKind;

constexpr std::size_t integer_width = 10;  // STR() of a number without decimals
constexpr int real_decimals = 2;           // the host's default number of decimals
constexpr std::size_t real_width = integer_width + 1 + real_decimals;

// A Julian day number as MM/DD/YY, the host's default date format.
std::string date_text(std::int32_t day_number) {
  if (day_number <= 0) return "  /  /  ";
  const host::CalendarDate date = host::calendar_date(day_number);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", date.month, date.day,
                ((date.year % 100) + 100) % 100);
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

std::optional<std::string> padr_text(const Value& value) {
  switch (value.kind()) {
    case ValueKind::character:
      return value.bytes();
    case ValueKind::integer:
    case ValueKind::real:
      return number_text(value);
    case ValueKind::date:
      return date_text(value.day_number());
    default:
      return std::nullopt;
  }
}

Value pad(std::span<const Value> arguments, PadSide side) {
  if (arguments.empty()) return Value::string({});
  const std::optional<std::string> text = padr_text(arguments[0]);
  if (!text || arguments.size() < 2 || !arguments[1].is_numeric()) return Value::string({});
  const std::int32_t requested = host::numeric_as_long(arguments[1]);
  if (requested <= 0) return Value::string({});
  const auto length =
      std::min<std::size_t>(static_cast<std::size_t>(requested), host::max_string_bytes);
  char fill = ' ';
  if (arguments.size() >= 3 && arguments[2].kind() == ValueKind::character &&
      !arguments[2].bytes().empty()) {
    fill = arguments[2].bytes().front();
  }
  // A text as long as the length or longer keeps its left part, whichever side pads.
  if (text->size() >= length) return Value::string(text->substr(0, length));
  const std::size_t missing = length - text->size();
  const std::size_t before = side == PadSide::left     ? missing
                             : side == PadSide::centre ? missing / 2
                                                       : 0;
  std::string padded(before, fill);
  padded += *text;
  padded.append(missing - before, fill);
  return Value::string(std::move(padded));
}

Value padr(std::span<const Value> arguments) {
  return pad(arguments, PadSide::right);
}

namespace {

template <PadSide side>
Value pad_on(host::NoRecord& /*record*/, host::Host& /*host*/, std::span<const Value> arguments) {
  return pad(arguments, side);
}

// As `doslayer routines` lists them (docs/convert.md).
constexpr auto pad_functions = std::to_array<host::FunctionEntry<host::NoRecord>>({
    {"PADR", &pad_on<PadSide::right>, "value, length [, fill character]",
     "character: the value's text padded on the right"},
    {"PADL", &pad_on<PadSide::left>, "value, length [, fill character]",
     "character: the value's text padded on the left"},
    {"PADC", &pad_on<PadSide::centre>, "value, length [, fill character]",
     "character: the value's text centred"},
});

}  // namespace

void register_pad_functions(host::Host& host) {
  host::register_functions(host, pad_functions);
}

}  // namespace doslayer
