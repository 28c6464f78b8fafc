#include "host/value.hpp"

#include <cstdio>

namespace doslayer::host {

namespace {
const std::string empty_string;
const Array empty_array;
}  // namespace

Value Value::string(std::string bytes) {
  Value value;
  value.kind_ = ValueKind::character;
  value.bytes_ = std::make_shared<const std::string>(std::move(bytes));
  return value;
}

Value Value::shared_string(std::shared_ptr<const std::string> bytes) {
  Value value;
  value.kind_ = ValueKind::character;
  value.bytes_ = std::move(bytes);
  return value;
}

Value Value::integer(std::int32_t number) {
  Value value;
  value.kind_ = ValueKind::integer;
  value.integer_ = number;
  return value;
}

Value Value::real(double number) {
  Value value;
  value.kind_ = ValueKind::real;
  value.real_ = number;
  return value;
}

Value Value::logical(bool flag) {
  Value value;
  value.kind_ = ValueKind::logical;
  value.logical_ = flag;
  return value;
}

Value Value::date(std::int32_t day_number) {
  Value value;
  value.kind_ = ValueKind::date;
  value.integer_ = day_number;
  return value;
}

Value Value::array(Array elements) {
  Value value;
  value.kind_ = ValueKind::array;
  value.shared_ = std::make_shared<const Array>(std::move(elements));
  return value;
}

Value Value::unclassified() {
  Value value;
  value.kind_ = ValueKind::unclassified;
  return value;
}

Value Value::host_object(std::shared_ptr<const HostObject> object) {
  Value value;
  value.kind_ = ValueKind::unclassified;
  value.shared_ = std::move(object);
  return value;
}

Value Value::by_reference() const {
  Value value = *this;
  value.reference_ = true;
  return value;
}

std::uint16_t Value::type_code() const {
  TypeCode code = TypeCode::none;
  switch (kind_) {
    case ValueKind::character:
      code = TypeCode::character;
      break;
    case ValueKind::integer:
    case ValueKind::real:
      code = TypeCode::numeric;
      break;
    case ValueKind::logical:
      code = TypeCode::logical;
      break;
    case ValueKind::date:
      code = TypeCode::date;
      break;
    case ValueKind::array:
      code = TypeCode::array;
      break;
    case ValueKind::nil:
    case ValueKind::unclassified:
      code = TypeCode::none;
      break;
  }
  return static_cast<std::uint16_t>(code_of(code) +
                                    (reference_ ? code_of(TypeCode::by_reference) : 0));
}

const std::string& Value::bytes() const {
  return (kind_ == ValueKind::character && bytes_) ? *bytes_ : empty_string;
}

const Array& Value::elements() const {
  return (kind_ == ValueKind::array && shared_) ? *static_cast<const Array*>(shared_.get())
                                                : empty_array;
}

const HostObject* Value::object() const {
  return kind_ == ValueKind::unclassified ? static_cast<const HostObject*>(shared_.get()) : nullptr;
}

double Value::number() const {
  if (kind_ == ValueKind::integer) return integer_;
  if (kind_ == ValueKind::real) return real_;
  return 0.0;
}

bool Value::operator==(const Value& other) const {
  if (kind_ != other.kind_ || reference_ != other.reference_) return false;
  switch (kind_) {
    case ValueKind::nil:
      return true;
    case ValueKind::unclassified:
      return object() == other.object();
    case ValueKind::character:
      return bytes() == other.bytes();
    case ValueKind::integer:
    case ValueKind::date:
      return integer_ == other.integer_;
    case ValueKind::real:
      return real_ == other.real_;
    case ValueKind::logical:
      return logical_ == other.logical_;
    case ValueKind::array:
      return elements() == other.elements();
  }
  return false;
}

std::string describe(const Value& value) {
  std::string text;
  switch (value.kind()) {
    case ValueKind::nil:
      text = "NIL";
      break;
    case ValueKind::character: {
      text = "\"";
      for (const char byte : value.bytes()) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code >= 0x7F || byte == '"' || byte == '\\') {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
          text += escaped;
        } else {
          text += byte;
        }
      }
      text += "\"";
      break;
    }
    case ValueKind::integer:
      text = std::to_string(value.integer_value());
      break;
    case ValueKind::real: {
      char number[40];
      std::snprintf(number, sizeof number, "%.17g", value.real_value());
      text = number;
      break;
    }
    case ValueKind::logical:
      text = value.logical_value() ? ".T." : ".F.";
      break;
    case ValueKind::date:
      text = "D" + std::to_string(value.day_number());
      break;
    case ValueKind::array:
      text = "{" + std::to_string(value.elements().size()) + " elements}";
      break;
    case ValueKind::unclassified:
      text = "<unclassified>";
      break;
  }
  return value.is_reference() ? "@" + text : text;
}

}  // namespace doslayer::host
