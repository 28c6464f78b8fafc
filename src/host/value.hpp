// Host values: what a parameter or a result of a host call holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pc/core/calendar.hpp"

namespace doslayer::host {

// Kinds of host value. A numeric remembers whether it is held as a 32-bit integer or as a
// 64-bit double; the native layer reads both the same way.
enum class ValueKind : std::uint8_t {
  nil,
  character,
  integer,
  real,
  logical,
  date,
  array,
  unclassified,  // a kind the call interface does not classify (a code block, an object)
};

// Type codes as host_param_type reports them.
enum class TypeCode : std::uint16_t {
  none = 0,
  character = 1,
  numeric = 2,
  logical = 4,
  date = 8,
  array = 0x200,
  by_reference = 0x20,  // added to the code of a parameter passed by reference
};

inline constexpr std::uint16_t code_of(TypeCode code) {
  return static_cast<std::uint16_t>(code);
}

class Value;
using Array = std::vector<Value>;

// What a host keeps in a value of its own that the call interface does not classify (a code
// block, an object of the host's language): opaque to everyone but the host that made it, which
// derives its own kind. Host functions keep and hand back such values unchanged (SETKEY keeps a
// key's action so), so the host gets its own object back.
class HostObject {
 public:
  virtual ~HostObject() = default;
};

class Value {
 public:
  Value() = default;  // NIL
  static Value nil() { return {}; }
  static Value string(std::string bytes);
  // A character value holding `bytes` itself (which must not change afterwards), not a copy.
  static Value shared_string(std::shared_ptr<const std::string> bytes);
  static Value integer(std::int32_t number);
  static Value real(double number);
  static Value logical(bool flag);
  // A date as the host's day number: the Julian day number; 0 is the empty date.
  static Value date(std::int32_t day_number);
  static Value array(Array elements);
  static Value unclassified();
  // An unclassified value that carries the host's own object.
  static Value host_object(std::shared_ptr<const HostObject> object);

  // The same value, marked as passed by reference (type code + 32).
  Value by_reference() const;

  ValueKind kind() const { return kind_; }
  bool is_reference() const { return reference_; }
  bool is_nil() const { return kind_ == ValueKind::nil; }
  bool is_numeric() const { return kind_ == ValueKind::integer || kind_ == ValueKind::real; }
  std::uint16_t type_code() const;

  const std::string& bytes() const;  // character values; empty for any other kind
  std::int32_t integer_value() const { return integer_; }
  double real_value() const { return real_; }
  bool logical_value() const { return logical_; }
  std::int32_t day_number() const { return integer_; }
  const Array& elements() const;
  // The host's object of an unclassified value; null when it carries none, and for other kinds.
  const HostObject* object() const;
  // The numeric value as a double, whichever way it is held; 0 for other kinds.
  double number() const;

  bool operator==(const Value& other) const;

 private:
  ValueKind kind_ = ValueKind::nil;
  bool reference_ = false;
  bool logical_ = false;
  std::int32_t integer_ = 0;  // integer numerics and date day numbers
  double real_ = 0.0;
  std::shared_ptr<const std::string> bytes_;
  // An array's Array, or an unclassified value's HostObject: one slot, as a value is never both.
  std::shared_ptr<const void> shared_;
};

// A readable rendering for messages and test failures: "NIL", "\"text\"", "3", "3.5", ".T.",
// "D2451545", "{...}".
std::string describe(const Value& value);

// Dates are Julian day numbers; the calendar arithmetic is the platform's.
using pc::calendar_date;
using pc::CalendarDate;
using pc::julian_day_number;

}  // namespace doslayer::host
