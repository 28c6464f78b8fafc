// The kinds of value each parameter of the language's standard functions takes, as the
// language documents them, for the checks that report a call with the wrong kinds (the
// scripting host's --strict): a letter of each kind a parameter takes, C character, N numeric,
// L logical, D date, A array, B code block; "*" for any kind. A parameter may always be left
// out or NIL (the function then takes its default).
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace doslayer {

// The kinds of the function's parameters in order; none for a function without a list here.
std::optional<std::span<const std::string_view>> argument_kinds(std::string_view function);

// A kind letter in words ("a character string", "a number", ...).
std::string_view kind_letter_words(char letter);

}  // namespace doslayer
