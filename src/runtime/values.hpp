// The host language's functions of types and values (VALTYPE, EMPTY, IIF, LEN, DESCEND, the
// operator = as EQUALS) and of arrays of host values (ARRAY, ACLONE, ATAIL, ASCAN of a value):
// docs/runtime.md.
#pragma once

#include <memory>

#include "host/host.hpp"
#include "runtime/settings.hpp"

namespace doslayer {

// The language's `=`: strings compare as far as the right one goes (`"abc" = "ab"` and
// `"abc" = ""` hold) or, with `exact`, whole with their trailing blanks ignored; numbers by
// value whichever way they are held; dates, logicals by value; NIL equals NIL only. Values of
// two kinds, and arrays, are never equal.
bool language_equal(const host::Value& left, const host::Value& right, bool exact);

// The language's EMPTY: NIL, .F., 0, the empty date, an empty array and a string of blanks,
// tabs, CRs and LFs (or none).
bool language_empty(const host::Value& value);

// Registers the functions; the comparisons read SET EXACT from `settings`.
void register_value_functions(host::Host& host, const std::shared_ptr<LanguageSettings>& settings);

}  // namespace doslayer
