#include "runtime/values.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "host/function_table.hpp"
#include "runtime/arguments.hpp"

namespace doslayer {

namespace {

using host::Array;
using host::Host;
using host::NoRecord;
using host::Value;
using host::ValueKind;
using host_arguments::argument;
using host_arguments::number_of;
using Arguments = std::span<const Value>;

const Value no_value;

const Value& argument_or_nil(Arguments arguments, std::size_t position) {
  const Value* value = argument(arguments, position);
  return value != nullptr ? *value : no_value;
}

std::string_view without_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The most elements ARRAY makes at once: nested sizes multiply quickly.
constexpr std::uint64_t max_array_elements = 1'000'000;

Value nested_array(Arguments sizes, std::size_t from) {
  const auto count = static_cast<std::size_t>(std::max(host::numeric_as_long(sizes[from]), 0));
  if (from + 1 == sizes.size()) return Value::array(Array(count));
  Array elements;
  elements.reserve(count);
  for (std::size_t i = 0; i < count; ++i) elements.push_back(nested_array(sizes, from + 1));
  return Value::array(std::move(elements));
}

Value make_array(NoRecord&, Host&, Arguments arguments) {
  std::uint64_t total = 1;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!arguments[i].is_numeric()) {
      throw host::HostError("ARRAY: size " + std::to_string(i + 1) + " is not a number");
    }
    total *= static_cast<std::uint64_t>(std::max(host::numeric_as_long(arguments[i]), 0));
    if (total > max_array_elements) {
      throw host::HostError("ARRAY: more than " + std::to_string(max_array_elements) +
                            " elements asked for");
    }
  }
  if (arguments.empty()) return Value::array({});
  return nested_array(arguments, 0);
}

Value aclone(NoRecord&, Host&, Arguments arguments) {
  const Value& value = argument_or_nil(arguments, 1);
  return value.kind() == ValueKind::array ? value : Value::nil();
}

Value atail(NoRecord&, Host&, Arguments arguments) {
  const Value& value = argument_or_nil(arguments, 1);
  if (value.kind() != ValueKind::array || value.elements().empty()) return Value::nil();
  return value.elements().back();
}

Value length(NoRecord&, Host&, Arguments arguments) {
  const Value& value = argument_or_nil(arguments, 1);
  if (value.kind() == ValueKind::character) {
    return Value::integer(static_cast<std::int32_t>(value.bytes().size()));
  }
  if (value.kind() == ValueKind::array) {
    return Value::integer(static_cast<std::int32_t>(value.elements().size()));
  }
  return Value::integer(0);
}

Value valtype(NoRecord&, Host&, Arguments arguments) {
  switch (argument_or_nil(arguments, 1).kind()) {
    case ValueKind::character:
      return Value::string("C");
    case ValueKind::integer:
    case ValueKind::real:
      return Value::string("N");
    case ValueKind::logical:
      return Value::string("L");
    case ValueKind::date:
      return Value::string("D");
    case ValueKind::array:
      return Value::string("A");
    case ValueKind::unclassified:
      return Value::string("B");
    case ValueKind::nil:
      break;
  }
  return Value::string("U");
}

Value empty(NoRecord&, Host&, Arguments arguments) {
  return Value::logical(language_empty(argument_or_nil(arguments, 1)));
}

Value iif(NoRecord&, Host&, Arguments arguments) {
  const Value& condition = argument_or_nil(arguments, 1);
  const bool holds = condition.kind() == ValueKind::logical && condition.logical_value();
  return argument_or_nil(arguments, holds ? 2 : 3);
}

Value descend(NoRecord&, Host&, Arguments arguments) {
  const Value& value = argument_or_nil(arguments, 1);
  switch (value.kind()) {
    case ValueKind::character: {
      std::string bytes = value.bytes();
      for (char& c : bytes) c = static_cast<char>(-static_cast<unsigned char>(c));
      return Value::string(std::move(bytes));
    }
    case ValueKind::integer:
      if (value.integer_value() != INT32_MIN) return Value::integer(-value.integer_value());
      return Value::real(-value.number());
    case ValueKind::real:
      return Value::real(-value.real_value());
    case ValueKind::date:
      return Value::integer(-value.day_number());
    case ValueKind::logical:
      return Value::logical(!value.logical_value());
    default:
      return Value::nil();
  }
}

Value equals(LanguageSettings& setting, Host&, Arguments arguments) {
  return Value::logical(
      language_equal(argument_or_nil(arguments, 1), argument_or_nil(arguments, 2), setting.exact));
}

// ASCAN(array, value [, start] [, count]): the first element from start (default 1) among
// count (default the rest) that `=` the value; 0 when none does. (The Lua host scans with a
// function itself.)
Value ascan(LanguageSettings& setting, Host&, Arguments arguments) {
  const Value& array = argument_or_nil(arguments, 1);
  if (array.kind() != ValueKind::array) return Value::integer(0);
  const Array& elements = array.elements();
  const Value& wanted = argument_or_nil(arguments, 2);
  const std::int32_t start = std::max(number_of(arguments, 3, 1), 1);
  const auto size = static_cast<std::int64_t>(elements.size());
  std::int64_t last = size;
  const Value* count = argument(arguments, 4);
  if (count != nullptr && count->is_numeric()) {
    last = std::min<std::int64_t>(size, std::int64_t{start} - 1 + host::numeric_as_long(*count));
  }
  for (std::int64_t position = start; position <= last; ++position) {
    if (language_equal(elements[static_cast<std::size_t>(position - 1)], wanted, setting.exact)) {
      return Value::integer(static_cast<std::int32_t>(position));
    }
  }
  return Value::integer(0);
}

// As `doslayer routines` lists them (docs/runtime.md).
constexpr auto value_functions = std::to_array<host::FunctionEntry<NoRecord>>({
    {"VALTYPE", &valtype, "value",
     "character: C, N, L, D, A, B (a code block) or U (NIL) for the value's kind"},
    {"EMPTY", &empty, "value",
     "logical: NIL, .F., 0, the empty date, an empty array or a blank string"},
    {"IIF", &iif, "condition, value if true, value if false",
     "any: the second value when the condition is .T., else the third"},
    {"LEN", &length, "string or array", "numeric: the characters or elements; 0 for other kinds"},
    {"DESCEND", &descend, "value",
     "the value's kind (a number for a date): a key that sorts in the opposite order"},
    {"ARRAY", &make_array, "size [, size...]",
     "array: size elements of NIL, or of arrays of the further sizes"},
    {"ACLONE", &aclone, "array", "array: a copy, with every nested array copied"},
    {"ATAIL", &atail, "array", "any: the last element, NIL for an empty array"},
});

constexpr auto comparison_functions = std::to_array<host::FunctionEntry<LanguageSettings>>({
    {"EQUALS", &equals, "left, right",
     "logical: the operator = (strings as far as the right one goes unless SET EXACT is on)"},
    {"ASCAN", &ascan, "array, value or function [, start] [, count]",
     "numeric: the position of the first element that = the value (or makes the function .T.), "
     "0 when none does"},
});

}  // namespace

bool language_equal(const Value& left, const Value& right, bool exact) {
  if (left.is_numeric() && right.is_numeric()) return left.number() == right.number();
  if (left.kind() != right.kind()) return false;
  switch (left.kind()) {
    case ValueKind::nil:
      return true;
    case ValueKind::character: {
      const std::string_view a = left.bytes();
      const std::string_view b = right.bytes();
      if (exact) return without_trailing_blanks(a) == without_trailing_blanks(b);
      return a.substr(0, b.size()) == b;
    }
    case ValueKind::logical:
      return left.logical_value() == right.logical_value();
    case ValueKind::date:
      return left.day_number() == right.day_number();
    default:
      return false;
  }
}

bool language_empty(const Value& value) {
  switch (value.kind()) {
    case ValueKind::nil:
      return true;
    case ValueKind::character:
      return value.bytes().find_first_not_of(" \t\r\n") == std::string::npos;
    case ValueKind::integer:
    case ValueKind::real:
      return value.number() == 0.0;
    case ValueKind::logical:
      return !value.logical_value();
    case ValueKind::date:
      return value.day_number() == 0;
    case ValueKind::array:
      return value.elements().empty();
    case ValueKind::unclassified:
      break;
  }
  return false;
}

void register_value_functions(Host& host, const std::shared_ptr<LanguageSettings>& settings) {
  host::register_functions(host, value_functions);
  host::register_functions(host, settings, comparison_functions);
}

}  // namespace doslayer
