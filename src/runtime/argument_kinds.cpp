#include "runtime/argument_kinds.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace doslayer {

namespace {

struct FunctionKinds {
  std::string_view function;
  std::vector<std::string_view> kinds;
};

// The standard functions of strings, numbers, values, arrays and the PC, with their kinds.
const std::array<FunctionKinds, 62> table{{
    {"AADD", {"A", "*"}},
    {"ABS", {"N"}},
    {"ACLONE", {"A"}},
    {"ACOPY", {"A", "A", "N", "N", "N"}},
    {"ADEL", {"A", "N"}},
    {"AEVAL", {"A", "B", "N", "N"}},
    {"AFILL", {"A", "*", "N", "N"}},
    {"AINS", {"A", "N"}},
    {"ALLTRIM", {"C"}},
    {"ASC", {"C"}},
    {"ASCAN", {"A", "*", "N", "N"}},
    {"ASIZE", {"A", "N"}},
    {"ASORT", {"A", "N", "N", "B"}},
    {"AT", {"C", "C"}},
    {"ATAIL", {"A"}},
    {"CHR", {"N"}},
    {"CONTAINS", {"C", "C"}},
    {"DOSERROR", {"N"}},
    {"ERRORLEVEL", {"N"}},
    {"EVAL", {"B"}},
    {"EXP", {"N"}},
    {"GETENV", {"C"}},
    {"HARDCR", {"C"}},
    {"IIF", {"L", "*", "*"}},
    {"INT", {"N"}},
    {"ISALPHA", {"C"}},
    {"ISDIGIT", {"C"}},
    {"ISLOWER", {"C"}},
    {"ISUPPER", {"C"}},
    {"LEFT", {"C", "N"}},
    {"LEN", {"CA"}},
    {"LOG", {"N"}},
    {"LOWER", {"C"}},
    {"LTRIM", {"C"}},
    {"MAX", {"ND", "ND"}},
    {"MEMOLINE", {"C", "N", "N", "N", "L"}},
    {"MIN", {"ND", "ND"}},
    {"MLCOUNT", {"C", "N", "N", "L"}},
    {"MLPOS", {"C", "N", "N", "N", "L"}},
    {"MOD", {"N", "N"}},
    {"RAT", {"C", "C"}},
    {"REPLICATE", {"C", "N"}},
    {"RIGHT", {"C", "N"}},
    {"ROUND", {"N", "N"}},
    {"RTRIM", {"C"}},
    {"SET", {"N"}},
    {"SETPRC", {"N", "N"}},
    {"SPACE", {"N"}},
    {"SQRT", {"N"}},
    {"STR", {"N", "N", "N"}},
    {"STRTRAN", {"C", "C", "C", "N", "N"}},
    {"STRZERO", {"N", "N", "N"}},
    {"STUFF", {"C", "N", "N", "C"}},
    {"SUBSTR", {"C", "N", "N"}},
    {"TONE", {"N", "N"}},
    {"TRIM", {"C"}},
    {"UPPER", {"C"}},
    {"VAL", {"C"}},
    {"ARRAY", {"N", "N", "N", "N"}},
    {"DESCEND", {"*"}},
    {"EMPTY", {"*"}},
    {"VALTYPE", {"*"}},
}};

}  // namespace

std::optional<std::span<const std::string_view>> argument_kinds(std::string_view function) {
  const auto found = std::find_if(table.begin(), table.end(), [&](const FunctionKinds& entry) {
    return entry.function == function;
  });
  if (found == table.end()) return std::nullopt;
  return std::span<const std::string_view>(found->kinds);
}

std::string_view kind_letter_words(char letter) {
  switch (letter) {
    case 'C':
      return "a character string";
    case 'N':
      return "a number";
    case 'L':
      return "a logical";
    case 'D':
      return "a date";
    case 'A':
      return "an array";
    case 'B':
      return "a code block";
    default:
      return "any value";
  }
}

}  // namespace doslayer
