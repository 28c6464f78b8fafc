#include "runtime/pad.hpp"

#include <algorithm>
#include <array>
#include <charconv>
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
  const std::string formatted = fixed_point_text(number, real_decimals);
  return formatted.size() > real_width ? std::string(real_width, '*') : formatted;
}

}  // namespace

std::string fixed_point_text(double number, int decimals) {
  // The shortest decimal that reads back as the number, as digits and the power of ten of the
  // first one: 2.5 is "25" with power 0, -0.125 "125" with power -1.
  std::array<char, 32> shortest{};
  const auto written = std::to_chars(shortest.data(), shortest.data() + shortest.size(),
                                     std::fabs(number), std::chars_format::scientific);
  const std::string_view text(shortest.data(), written.ptr);
  const std::size_t exponent_at = text.find('e');
  std::string digits;
  for (const char c : text.substr(0, exponent_at)) {
    if (c != '.') digits += c;
  }
  int power = 0;
  std::from_chars(text.data() + exponent_at + 1 + (text[exponent_at + 1] == '+' ? 1 : 0),
                  text.data() + text.size(), power);
  // Keep the digits down to the last decimal place, then round on the first one dropped: a
  // five or more rounds the magnitude up, so halves go away from zero.
  const long keep = static_cast<long>(power) + 1 + decimals;
  std::string kept;
  if (keep > 0) {
    kept = digits.substr(
        0, static_cast<std::size_t>(std::min<long>(keep, static_cast<long>(digits.size()))));
    kept.append(static_cast<std::size_t>(keep) - kept.size(), '0');
  }
  const bool round_up = keep >= 0 && static_cast<std::size_t>(keep) < digits.size() &&
                        digits[static_cast<std::size_t>(keep)] >= '5';
  if (round_up) {
    std::size_t at = kept.size();
    while (at > 0 && kept[at - 1] == '9') kept[--at] = '0';
    if (at == 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[at - 1];
    }
  }
  const auto places = static_cast<std::size_t>(decimals);
  if (kept.size() <= places) kept.insert(0, places + 1 - kept.size(), '0');
  if (places > 0) kept.insert(kept.size() - places, ".");
  const bool zero = kept.find_first_not_of("0.") == std::string::npos;
  return (number < 0 && !zero ? "-" : "") + kept;
}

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
