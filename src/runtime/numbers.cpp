#include "runtime/numbers.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "host/function_table.hpp"
#include "runtime/arguments.hpp"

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

// As `doslayer routines` lists them (docs/runtime.md).
constexpr auto number_functions = std::to_array<host::FunctionEntry<NoRecord>>({
    {"VAL", &val, "string",
     "numeric: the number the string starts with (after blanks), 0 when it starts with none"},
    {"INT", &integer_part, "number", "numeric: the number without its fraction"},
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

void register_number_functions(Host& host) {
  host::register_functions(host, number_functions);
}

}  // namespace doslayer
