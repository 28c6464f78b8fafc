#include "hosts/c/values.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/host.hpp"
#include "host/host_error.hpp"

// What a doslayer_value the library made points into: its bytes (with a NUL after them) or its
// elements, each of which may own storage of its own.
struct doslayer_value_storage {
  std::string bytes;
  std::vector<doslayer_value> elements;

  doslayer_value_storage() = default;
  ~doslayer_value_storage() {
    for (doslayer_value& element : elements) doslayer_value_release(&element);
  }
  doslayer_value_storage(const doslayer_value_storage&) = delete;
  doslayer_value_storage& operator=(const doslayer_value_storage&) = delete;
};

namespace doslayer::library {

namespace {

using host::Value;
using host::ValueKind;

std::string where(std::size_t position) {
  return "argument " + std::to_string(position);
}

Value value_at_depth(const doslayer_value& value, std::size_t position, int depth) {
  if (depth > max_array_depth) {
    throw std::invalid_argument(where(position) + " holds arrays nested deeper than " +
                                std::to_string(max_array_depth));
  }
  Value converted;
  switch (value.type & ~DOSLAYER_BY_REFERENCE) {
    case DOSLAYER_TYPE_NIL:
      break;
    case DOSLAYER_TYPE_CHARACTER:
      if (value.bytes == nullptr && value.length > 0) {
        throw std::invalid_argument(where(position) + " has a length but no bytes");
      }
      if (value.length > host::max_string_bytes) {
        throw std::invalid_argument(where(position) + " is longer than 65,535 bytes");
      }
      converted =
          Value::string(value.length == 0 ? std::string() : std::string(value.bytes, value.length));
      break;
    case DOSLAYER_TYPE_NUMERIC: {
      const double number = value.number;
      const bool whole = std::trunc(number) == number &&
                         number >= std::numeric_limits<std::int32_t>::min() &&
                         number <= std::numeric_limits<std::int32_t>::max();
      converted = whole ? Value::integer(static_cast<std::int32_t>(number)) : Value::real(number);
      break;
    }
    case DOSLAYER_TYPE_LOGICAL:
      converted = Value::logical(value.integer != 0);
      break;
    case DOSLAYER_TYPE_DATE:
      converted = Value::date(value.integer);
      break;
    case DOSLAYER_TYPE_ARRAY: {
      if (value.elements == nullptr && value.count > 0) {
        throw std::invalid_argument(where(position) + " has a count but no elements");
      }
      host::Array elements;
      elements.reserve(value.count);
      for (std::size_t index = 0; index < value.count; ++index) {
        elements.push_back(value_at_depth(value.elements[index], position, depth + 1));
      }
      converted = Value::array(std::move(elements));
      break;
    }
    default:
      throw std::invalid_argument(where(position) + " has type " + std::to_string(value.type) +
                                  ", which is no DOSLAYER_TYPE_ code");
  }
  return (value.type & DOSLAYER_BY_REFERENCE) != 0 ? converted.by_reference() : converted;
}

doslayer_value with_storage(int type, std::unique_ptr<doslayer_value_storage> storage) {
  doslayer_value made{};
  made.type = type;
  made.bytes = storage->bytes.c_str();
  made.length = storage->bytes.size();
  made.elements = storage->elements.data();
  made.count = storage->elements.size();
  made.storage = storage.release();
  if (type != DOSLAYER_TYPE_CHARACTER) {
    made.bytes = nullptr;
    made.length = 0;
  }
  if (type != DOSLAYER_TYPE_ARRAY) {
    made.elements = nullptr;
    made.count = 0;
  }
  return made;
}

doslayer_value bytes_value(std::string bytes) {
  auto storage = std::make_unique<doslayer_value_storage>();
  storage->bytes = std::move(bytes);
  return with_storage(DOSLAYER_TYPE_CHARACTER, std::move(storage));
}

// A deep copy of `value`, every part of it owned by the copy.
doslayer_value copy_of(const doslayer_value& value) {
  return value_to_c(value_at_depth(value, 1, 0));
}

}  // namespace

Value value_from_c(const doslayer_value& value, std::size_t position) {
  return value_at_depth(value, position, 0);
}

doslayer_value value_to_c(const Value& value) {
  doslayer_value made{};
  switch (value.kind()) {
    case ValueKind::character:
      return bytes_value(value.bytes());
    case ValueKind::integer:
      made.type = DOSLAYER_TYPE_NUMERIC;
      made.number = value.integer_value();
      break;
    case ValueKind::real:
      made.type = DOSLAYER_TYPE_NUMERIC;
      made.number = value.real_value();
      break;
    case ValueKind::logical:
      made.type = DOSLAYER_TYPE_LOGICAL;
      made.integer = value.logical_value() ? 1 : 0;
      break;
    case ValueKind::date:
      made.type = DOSLAYER_TYPE_DATE;
      made.integer = value.day_number();
      break;
    case ValueKind::array: {
      auto storage = std::make_unique<doslayer_value_storage>();
      storage->elements.reserve(value.elements().size());
      for (const Value& element : value.elements())
        storage->elements.push_back(value_to_c(element));
      return with_storage(DOSLAYER_TYPE_ARRAY, std::move(storage));
    }
    case ValueKind::nil:
    case ValueKind::unclassified:
      break;
  }
  return made;
}

std::vector<Value> arguments_of(const doslayer_host_operations& host) {
  std::vector<Value> arguments;
  const int count = host.param_count(host.host);
  arguments.reserve(static_cast<std::size_t>(count));
  for (int n = 1; n <= count; ++n) {
    const std::uint16_t type = host.param_type(host.host, n);
    Value argument;
    switch (type & ~DOSLAYER_BY_REFERENCE) {
      case DOSLAYER_TYPE_CHARACTER: {
        const char* bytes = host.param_string(host.host, n);
        const std::uint16_t length = host.param_length(host.host, n);
        argument = Value::string(bytes == nullptr ? std::string() : std::string(bytes, length));
        break;
      }
      case DOSLAYER_TYPE_NUMERIC:
        argument = Value::integer(host.param_long(host.host, n));
        break;
      case DOSLAYER_TYPE_LOGICAL:
        argument = Value::logical(host.param_logical(host.host, n) != 0);
        break;
      case DOSLAYER_TYPE_DATE:
        argument = Value::date(host.param_long(host.host, n));
        break;
      case DOSLAYER_TYPE_ARRAY:
        argument = Value::array({});
        break;
      default:
        break;
    }
    arguments.push_back((type & DOSLAYER_BY_REFERENCE) != 0 ? argument.by_reference() : argument);
  }
  host.release_locks(host.host);
  return arguments;
}

void set_result(const doslayer_host_operations& host, const Value& value) {
  switch (value.kind()) {
    case ValueKind::character:
      if (value.bytes().size() > host::max_string_bytes) {
        throw host::HostError("a result longer than 65,535 bytes cannot be passed");
      }
      host.return_bytes(host.host, value.bytes().data(),
                        static_cast<std::uint16_t>(value.bytes().size()));
      break;
    case ValueKind::integer:
    case ValueKind::real:
      host.return_long(host.host, host::numeric_as_long(value));
      break;
    case ValueKind::logical:
      host.return_logical(host.host, value.logical_value() ? 1 : 0);
      break;
    case ValueKind::date:
      host.return_long(host.host, value.day_number());
      break;
    case ValueKind::nil:
    case ValueKind::array:
    case ValueKind::unclassified:
      host.return_nil(host.host);
      break;
  }
}

}  // namespace doslayer::library

extern "C" {

// Each constructor answers NIL rather than let an exception out (memory that ran out, an
// array that cannot be copied).

doslayer_value doslayer_value_string(const char* text) {
  return doslayer_value_bytes(text, text == nullptr ? 0 : std::strlen(text));
}

doslayer_value doslayer_value_bytes(const char* bytes, size_t length) {
  try {
    if (bytes == nullptr && length > 0) return doslayer_value{};
    return doslayer::library::bytes_value(length == 0 ? std::string() : std::string(bytes, length));
  } catch (...) {
    return doslayer_value{};
  }
}

doslayer_value doslayer_value_number(double number) {
  doslayer_value made{};
  made.type = DOSLAYER_TYPE_NUMERIC;
  made.number = number;
  return made;
}

doslayer_value doslayer_value_logical(int logical) {
  doslayer_value made{};
  made.type = DOSLAYER_TYPE_LOGICAL;
  made.integer = logical != 0 ? 1 : 0;
  return made;
}

doslayer_value doslayer_value_date(int32_t day_number) {
  doslayer_value made{};
  made.type = DOSLAYER_TYPE_DATE;
  made.integer = day_number;
  return made;
}

doslayer_value doslayer_value_array(const doslayer_value* elements, size_t count) {
  try {
    doslayer_value array{};
    array.type = DOSLAYER_TYPE_ARRAY;
    array.elements = elements;
    array.count = count;
    return doslayer::library::copy_of(array);
  } catch (...) {
    return doslayer_value{};
  }
}

void doslayer_value_release(doslayer_value* value) {
  if (value == nullptr) return;
  delete value->storage;
  *value = doslayer_value{};
}

}  // extern "C"
