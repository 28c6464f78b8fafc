// Host values across the C interface: the library's own (doslayer_value, for doslayer_callv)
// and a foreign host's (read and set through its operations), each to and from host::Value.
#pragma once

#include <vector>

#include "doslayer/doslayer.h"
#include "host/value.hpp"

namespace doslayer::library {

// Arrays nested deeper than this are refused: a host's array that holds itself would never end.
inline constexpr int max_array_depth = 64;

// The host value of `value`. Refused with std::invalid_argument (naming `position`, counted
// from 1): a type code that is none, bytes or elements that are NULL with a length, a string
// longer than 65,535 bytes, arrays nested too deep. A numeric that is a whole number within
// 32 bits is held as an integer, any other as a double.
host::Value value_from_c(const doslayer_value& value, std::size_t position);

// `value` as a doslayer_value that owns copies of its bytes and elements. A value the interface
// does not classify (a host's own object) is NIL.
doslayer_value value_to_c(const host::Value& value);

// The parameters of a foreign host's current call, read through its operations (a by-reference
// parameter keeps its mark), after which its pins are released. A numeric is read as a long
// (the operations have no other), a date as its day number; an array's elements cannot be read,
// so it is an empty array.
std::vector<host::Value> arguments_of(const doslayer_host_operations& host);

// Sets `value` as the foreign host's result, as a routine's would be: a numeric through
// return_long (a double truncated as host_param_long reads it), a date as its day number, a
// string through return_bytes; NIL, an array and an unclassified value as NIL. A string longer
// than 65,535 bytes is a host error.
void set_result(const doslayer_host_operations& host, const host::Value& value);

}  // namespace doslayer::library
