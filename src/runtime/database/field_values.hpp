// Field values as the host language converts them between a record's bytes and its values: a
// character field is its full text (padded with blanks), a number is read from its digits and
// written right-aligned with its decimals, a date is YYYYMMDD (blanks for the empty date), a
// logical is T or F.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/value.hpp"
#include "runtime/database/table_header.hpp"

namespace doslayer::database {

// The text STR(value, length, decimals) writes: the value rounded half away from zero to
// `decimals` places, right-aligned in `length` characters; none when it does not fit.
std::optional<std::string> number_text(double value, int length, int decimals);

// A number's value from its text (blanks around it allowed): an integer when the text has no
// decimal point and fits in 32 bits, a double otherwise; 0 for a blank or unreadable text.
host::Value number_value(std::string_view text, bool has_decimals);

// The value of a field's bytes (not memo fields: their bytes give the first block,
// memo_block).
host::Value decode_field(const Field& field, std::string_view bytes);

// The first block of a memo field's bytes; 0 for none (blanks).
std::uint32_t memo_block(std::string_view bytes);

// The bytes of `value` for the field (not memo fields), or none with `fault` saying why: a value
// of another type, or a number too wide for the field.
std::optional<std::string> encode_field(const Field& field, const host::Value& value,
                                        std::string& fault);

// The name of a value's type as messages give it ("character", "numeric", ...).
std::string type_name(const host::Value& value);
std::string field_type_name(char type);

// The value a field holds in a blank record: blanks, 0, the empty date, .F., "".
host::Value blank_value(const Field& field);

}  // namespace doslayer::database
