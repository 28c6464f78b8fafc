#include "runtime/database/field_values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace doslayer::database {

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\0')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> number_text(double value, int length, int decimals) {
  if (!std::isfinite(value) || length <= 0) return std::nullopt;
  decimals = std::clamp(decimals, 0, 15);
  const double scale = std::pow(10.0, decimals);
  double scaled = value * scale;
  // A nudge of a few units in the last place, so 2.675 (held as 2.67499...) rounds up as the
  // decimal text says it should.
  if (std::fabs(scaled) < 1e15) scaled += std::copysign(std::fabs(scaled) * 4e-16, scaled);
  const double rounded = std::round(scaled);
  const double shown = rounded == 0 ? 0.0 : rounded / scale;
  char text[400];
  const int written = std::snprintf(text, sizeof text, "%.*f", decimals, shown);
  if (written < 0 || written > length) return std::nullopt;
  return std::string(static_cast<std::size_t>(length - written), ' ') + text;
}

host::Value number_value(std::string_view text, bool has_decimals) {
  text = trim(text);
  if (text.empty()) return has_decimals ? host::Value::real(0.0) : host::Value::integer(0);
  const bool negative = text.front() == '-';
  std::string_view digits = negative || text.front() == '+' ? text.substr(1) : text;
  if (!has_decimals && all_digits(digits) && digits.size() <= 9) {
    std::int32_t number = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return host::Value::integer(negative ? -number : number);
  }
  const std::string copy(text);
  char* end = nullptr;
  const double number = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str() || *end != '\0' || !std::isfinite(number)) {
    return has_decimals ? host::Value::real(0.0) : host::Value::integer(0);
  }
  if (!has_decimals && number == std::trunc(number) && std::fabs(number) < 2147483648.0) {
    return host::Value::integer(static_cast<std::int32_t>(number));
  }
  return host::Value::real(number);
}

host::Value decode_field(const Field& field, std::string_view bytes) {
  switch (field.type) {
    case 'N':
      return number_value(bytes, field.decimals > 0);
    case 'D': {
      if (bytes.size() != 8 || !all_digits(bytes)) return host::Value::date(0);
      const auto part = [&](std::size_t at, std::size_t count) {
        int value = 0;
        std::from_chars(bytes.data() + at, bytes.data() + at + count, value);
        return value;
      };
      const int year = part(0, 4);
      const int month = part(4, 2);
      const int day = part(6, 2);
      const std::int32_t number = host::julian_day_number(year, month, day);
      const host::CalendarDate back = host::calendar_date(number);
      if (back.year != year || back.month != month || back.day != day) return host::Value::date(0);
      return host::Value::date(number);
    }
    case 'L':
      return host::Value::logical(!bytes.empty() && (bytes[0] == 'T' || bytes[0] == 't' ||
                                                     bytes[0] == 'Y' || bytes[0] == 'y'));
    default:
      return host::Value::string(std::string(bytes));
  }
}

std::uint32_t memo_block(std::string_view bytes) {
  const std::string_view digits = trim(bytes);
  if (!all_digits(digits) || digits.size() > 9) return 0;
  std::uint32_t block = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), block);
  return block;
}

std::string type_name(const host::Value& value) {
  switch (value.kind()) {
    case host::ValueKind::character:
      return "character";
    case host::ValueKind::integer:
    case host::ValueKind::real:
      return "numeric";
    case host::ValueKind::logical:
      return "logical";
    case host::ValueKind::date:
      return "date";
    case host::ValueKind::array:
      return "array";
    case host::ValueKind::nil:
      return "NIL";
    default:
      return "unclassified";
  }
}

std::string field_type_name(char type) {
  switch (type) {
    case 'C':
      return "character";
    case 'N':
      return "numeric";
    case 'D':
      return "date";
    case 'L':
      return "logical";
    default:
      return "memo";
  }
}

std::optional<std::string> encode_field(const Field& field, const host::Value& value,
                                        std::string& fault) {
  const auto mismatch = [&]() -> std::optional<std::string> {
    fault = field.name + " is a " + field_type_name(field.type) + " field; a " + type_name(value) +
            " value cannot go in it";
    return std::nullopt;
  };
  switch (field.type) {
    case 'C': {
      if (value.kind() != host::ValueKind::character) return mismatch();
      std::string bytes = value.bytes().substr(0, field.length);
      bytes.resize(field.length, ' ');
      return bytes;
    }
    case 'N': {
      if (!value.is_numeric()) return mismatch();
      auto text = number_text(value.number(), field.length, field.decimals);
      if (!text) {
        fault = field.name + " holds " + std::to_string(field.length) + " characters with " +
                std::to_string(field.decimals) + " decimals; " + host::describe(value) +
                " does not fit";
      }
      return text;
    }
    case 'D': {
      if (value.kind() != host::ValueKind::date) return mismatch();
      if (value.day_number() == 0) return std::string(8, ' ');
      const host::CalendarDate date = host::calendar_date(value.day_number());
      if (date.year < 0 || date.year > 9999) {
        fault = field.name + ": the year " + std::to_string(date.year) + " has no DBF form";
        return std::nullopt;
      }
      char text[16];
      std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month, date.day);
      return std::string(text, 8);
    }
    case 'L':
      if (value.kind() != host::ValueKind::logical) return mismatch();
      return std::string(1, value.logical_value() ? 'T' : 'F');
    default:
      fault = field.name + " is a memo field";
      return std::nullopt;
  }
}

host::Value blank_value(const Field& field) {
  switch (field.type) {
    case 'M':
      return host::Value::string("");
    default:
      return decode_field(field, std::string(field.length, ' '));
  }
}

}  // namespace doslayer::database
