// The host language's number functions: VAL, INT, MOD, ABS, MAX, MIN, SQRT, EXP, LOG
// (docs/runtime.md, Numbers).
#pragma once

#include <string_view>

#include "host/host.hpp"

namespace doslayer {

// VAL's reading of a text: the number at its start after leading blanks (a sign, digits, a
// point and decimals), 0 when there is none. An integer when no point was read and it fits in
// 32 bits, else a real.
host::Value leading_number(std::string_view text);

void register_number_functions(host::Host& host);

}  // namespace doslayer
