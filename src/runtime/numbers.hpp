// The host language's number functions: STR, STRZERO, VAL, ROUND, INT, MOD, ABS, MAX, MIN,
// SQRT, EXP, LOG (docs/runtime.md, Numbers).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/host.hpp"
#include "runtime/settings.hpp"

namespace doslayer {

// VAL's reading of a text: the number at its start after leading blanks (a sign, digits, a
// point and decimals), 0 when there is none. An integer when no point was read and it fits in
// 32 bits, else a real.
host::Value leading_number(std::string_view text);

// STR(number)'s text: an integer in 10 characters, another number with SET DECIMALS' places
// in 11 more (integers too with SET FIXED), halves away from zero, asterisks on overflow; what
// the output functions show for a number.
std::string number_text(const host::Value& number, const LanguageSettings& settings);

// STR and STRZERO read SET DECIMALS and SET FIXED from `settings`.
void register_number_functions(host::Host& host, const std::shared_ptr<LanguageSettings>& settings);

}  // namespace doslayer
