#include "runtime/numbers.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "host/function_table.hpp"
#include "runtime/arguments.hpp"
#include "runtime/pad.hpp"

namespace doslayer {

namespace {

using host::Host;
using host::NoRecord;
using host::Value;
using host::ValueKind;
using host_arguments::argument;
using Arguments = std::span<const Value>;

// A whole number as an integer value when it fits in 32 bits, else as a real.
Value whole_number(double number) {
  if (number >= std::numeric_limits<std::int32_t>::min() &&
      number <= std::numeric_limits<std::int32_t>::max()) {
    return Value::integer(static_cast<std::int32_t>(number));
  }
  return Value::real(number);
}

// The numeric argument, or none for any other kind.
std::optional<double> number_argument(Arguments arguments, std::size_t position) {
  const Value* value = argument(arguments, position);
  if (value == nullptr || !value->is_numeric()) return std::nullopt;
  return value->number();
}

Value val(NoRecord&, Host&, Arguments arguments) {
  const std::optional<std::string> text = host_arguments::string_of(arguments, 1);
  return text ? leading_number(*text) : Value::integer(0);
}

Value integer_part(NoRecord&, Host&, Arguments arguments) {
  const Value* value = argument(arguments, 1);
  if (value == nullptr || !value->is_numeric()) return Value::integer(0);
  if (value->kind() == ValueKind::integer) return *value;
  const double number = value->real_value();
  return std::isfinite(number) ? whole_number(std::trunc(number)) : *value;
}

// MOD(dividend, divisor): the remainder with the divisor's sign (the dividend for a divisor of
// 0), where the operator % gives the dividend's.
Value modulus(NoRecord&, Host&, Arguments arguments) {
  const Value* dividend = argument(arguments, 1);
  const Value* divisor = argument(arguments, 2);
  if (dividend == nullptr || divisor == nullptr || !dividend->is_numeric() ||
      !divisor->is_numeric()) {
    return Value::integer(0);
  }
  if (divisor->number() == 0.0) return *dividend;
  if (dividend->kind() == ValueKind::integer && divisor->kind() == ValueKind::integer) {
    const std::int64_t a = dividend->integer_value();
    const std::int64_t b = divisor->integer_value();
    std::int64_t remainder = a % b;
    if (remainder != 0 && (remainder < 0) != (b < 0)) remainder += b;
    return Value::integer(static_cast<std::int32_t>(remainder));
  }
  const double b = divisor->number();
  double remainder = std::fmod(dividend->number(), b);
  if (remainder != 0.0 && (remainder < 0.0) != (b < 0.0)) remainder += b;
  return Value::real(remainder);
}

Value absolute(NoRecord&, Host&, Arguments arguments) {
  const Value* value = argument(arguments, 1);
  if (value == nullptr || !value->is_numeric()) return Value::integer(0);
  if (value->kind() == ValueKind::integer && value->integer_value() != INT32_MIN) {
    return Value::integer(value->integer_value() < 0 ? -value->integer_value()
                                                     : value->integer_value());
  }
  return Value::real(std::fabs(value->number()));
}

// MAX and MIN of two numbers or two dates: the greater or the lesser, as it was given; NIL for
// any other pair.
template <bool greater>
Value extreme(NoRecord&, Host&, Arguments arguments) {
  const Value* a = argument(arguments, 1);
  const Value* b = argument(arguments, 2);
  if (a == nullptr || b == nullptr) return Value::nil();
  double left = 0;
  double right = 0;
  if (a->is_numeric() && b->is_numeric()) {
    left = a->number();
    right = b->number();
  } else if (a->kind() == ValueKind::date && b->kind() == ValueKind::date) {
    left = a->day_number();
    right = b->day_number();
  } else {
    return Value::nil();
  }
  const bool take_second = greater ? right > left : right < left;
  return take_second ? *b : *a;
}

// SQRT, EXP and LOG: of a negative number SQRT gives 0, of 0 or less LOG gives minus infinity
// (shown as asterisks: the language's numeric overflow).
Value square_root(NoRecord&, Host&, Arguments arguments) {
  const double number = number_argument(arguments, 1).value_or(0.0);
  return Value::real(number > 0.0 ? std::sqrt(number) : 0.0);
}

Value exponential(NoRecord&, Host&, Arguments arguments) {
  return Value::real(std::exp(number_argument(arguments, 1).value_or(0.0)));
}

Value logarithm(NoRecord&, Host&, Arguments arguments) {
  const double number = number_argument(arguments, 1).value_or(0.0);
  return Value::real(number > 0.0 ? std::log(number) : -std::numeric_limits<double>::infinity());
}

constexpr int integer_width = 10;

// STR's text: the number in `width` characters (right-aligned), or asterisks when it does not
// fit; an infinity or NaN (an overflow) is all asterisks.
std::string str_text(double number, int width, int decimals) {
  width = std::clamp(width, 1, 255);
  if (!std::isfinite(number)) return std::string(static_cast<std::size_t>(width), '*');
  std::string text = fixed_point_text(number, std::clamp(decimals, 0, 255));
  if (text.size() > static_cast<std::size_t>(width)) {
    return std::string(static_cast<std::size_t>(width), '*');
  }
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// STR(number [, width] [, decimals]): without a width, an integer takes 10 characters and no
// decimals, a real SET DECIMALS' decimals in 10 more than those and the point (with SET FIXED
// on, integers too); with a width but no decimals, none.
std::optional<std::string> str_of(const LanguageSettings& settings, Arguments arguments) {
  const Value* value = argument(arguments, 1);
  if (value == nullptr || !value->is_numeric()) return std::nullopt;
  const Value* width = argument(arguments, 2);
  const Value* decimals = argument(arguments, 3);
  const bool whole = value->kind() == ValueKind::integer && !settings.fixed;
  int places = whole ? 0 : settings.decimals;
  int columns = integer_width + (places > 0 ? places + 1 : 0);
  if (width != nullptr && width->is_numeric()) {
    columns = host::numeric_as_long(*width);
    places = 0;
    if (decimals != nullptr && decimals->is_numeric()) {
      places = std::max(host::numeric_as_long(*decimals), 0);
    }
    if (columns < 1) return std::string();
  }
  return str_text(value->number(), columns, places);
}

Value str(LanguageSettings& settings, Host&, Arguments arguments) {
  return Value::string(str_of(settings, arguments).value_or(""));
}

// STRZERO: STR's text with its leading blanks as zeros, a minus sign before them.
Value strzero(LanguageSettings& settings, Host&, Arguments arguments) {
  std::string text = str_of(settings, arguments).value_or("");
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos || text[first] == '*') return Value::string(std::move(text));
  const bool negative = text[first] == '-';
  for (std::size_t i = 0; i < first; ++i) text[i] = '0';
  if (negative) {
    text[first] = '0';
    text[0] = '-';
  }
  return Value::string(std::move(text));
}

// ROUND(number, places): rounded to the places after the point (before it, for negative
// places), an exact half away from zero. A whole result that fits is an integer.
Value round(NoRecord&, Host&, Arguments arguments) {
  const std::optional<double> number = number_argument(arguments, 1);
  if (!number) return Value::integer(0);
  if (!std::isfinite(*number)) return Value::real(*number);
  const int places = std::clamp(host_arguments::number_of(arguments, 2, 0), -308, 308);
  if (places >= 0) {
    const std::string text = fixed_point_text(*number, places);
    double rounded = 0.0;
    std::from_chars(text.data() + (text.front() == '-' ? 1 : 0), text.data() + text.size(),
                    rounded);
    if (text.front() == '-') rounded = -rounded;
    return places == 0 ? whole_number(rounded) : Value::real(rounded);
  }
  const double scale = std::pow(10.0, -places);
  const std::string text = fixed_point_text(*number / scale, 0);
  double rounded = 0.0;
  std::from_chars(text.data() + (text.front() == '-' ? 1 : 0), text.data() + text.size(), rounded);
  return whole_number((text.front() == '-' ? -rounded : rounded) * scale);
}

// As `doslayer routines` lists them (docs/runtime.md).
constexpr auto setting_number_functions = std::to_array<host::FunctionEntry<LanguageSettings>>({
    {"STR", &str, "number [, width] [, decimals]",
     "character: the number right-aligned in the width, asterisks when it does not fit"},
    {"STRZERO", &strzero, "number [, width] [, decimals]",
     "character: STR's text with leading zeros"},
});

// As `doslayer routines` lists them (docs/runtime.md).
constexpr auto number_functions = std::to_array<host::FunctionEntry<NoRecord>>({
    {"VAL", &val, "string",
     "numeric: the number the string starts with (after blanks), 0 when it starts with none"},
    {"INT", &integer_part, "number", "numeric: the number without its fraction"},
    {"ROUND", &round, "number, places",
     "numeric: rounded to the places (before the point when negative), halves away from zero"},
    {"MOD", &modulus, "dividend, divisor",
     "numeric: the remainder, with the divisor's sign; the dividend for a divisor of 0"},
    {"ABS", &absolute, "number", "numeric: the number without its sign"},
    {"MAX", &extreme<true>, "number or date, number or date",
     "the greater of two numbers or two dates"},
    {"MIN", &extreme<false>, "number or date, number or date",
     "the lesser of two numbers or two dates"},
    {"SQRT", &square_root, "number", "numeric: the square root, 0 for a negative number"},
    {"EXP", &exponential, "number", "numeric: e to the power of the number"},
    {"LOG", &logarithm, "number",
     "numeric: the natural logarithm; minus infinity (an overflow) for 0 or less"},
});

}  // namespace

Value leading_number(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  // The number's own characters, read at once so that "123.1" is the double nearest 123.1.
  std::string number;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) number += text[at++];
  const auto digits = [&] {
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) number += text[at];
  };
  digits();
  const bool point = at < text.size() && text[at] == '.';
  if (point) {
    number += text[at++];
    digits();
  }
  if (number.find_first_of("0123456789") == std::string::npos) {
    return point ? Value::real(0.0) : Value::integer(0);
  }
  if (number.front() == '+') number.erase(0, 1);
  double read = 0.0;
  std::from_chars(number.data(), number.data() + number.size(), read);
  return point ? Value::real(read) : whole_number(read);
}

std::string number_text(const Value& number, const LanguageSettings& settings) {
  const std::array<Value, 1> arguments{number};
  return str_of(settings, arguments).value_or("");
}

void register_number_functions(Host& host, const std::shared_ptr<LanguageSettings>& settings) {
  host::register_functions(host, number_functions);
  host::register_functions(host, settings, setting_number_functions);
}

}  // namespace doslayer
