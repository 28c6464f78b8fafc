// GoogleTest prints host values as describe() writes them ("\"text\"", "3", "NIL", ...), so a
// failed comparison of two values says what they were.
#pragma once

#include <ostream>

#include "host/value.hpp"

namespace doslayer::host {

inline void PrintTo(const Value& value, std::ostream* out) {
  *out << describe(value);
}

}  // namespace doslayer::host
