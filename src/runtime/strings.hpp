// The host language's string functions (docs/runtime.md, Strings): positions from 1, a negative
// start counted from the end, AT giving 0 when nothing is found, the memo line functions that
// wrap as MEMOEDIT wraps, and CONTAINS for the `$` operator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.hpp"

namespace doslayer {

// One line of a memo as the memo line functions wrap it: where it starts in the text (an offset
// from 0) and the text it shows, its tabs expanded.
struct MemoLine {
  std::size_t offset = 0;
  std::string text;
};

// The lines of `text` as MEMOEDIT shows them: paragraphs end at CR LF (or a lone LF), soft
// returns (8Dh 0Ah) are taken out, tabs become blanks up to the next stop of `tab_size`, and a
// paragraph longer than `line_length` wraps after the last blank that fits (a blank just past
// the length hangs at the end of its line) or, in a longer word, at the length. Without
// `wrap` a paragraph is one line, however long. "" has no lines; a text ending in CR LF has no
// empty line after it.
std::vector<MemoLine> memo_lines(std::string_view text, std::size_t line_length,
                                 std::size_t tab_size, bool wrap);

// Registers SUBSTR, LEFT, RIGHT, AT, RAT, STRTRAN, STUFF, ALLTRIM, TRIM, RTRIM, LTRIM, UPPER,
// LOWER, REPLICATE, SPACE, CHR, ASC, ISALPHA, ISDIGIT, ISUPPER, ISLOWER, HARDCR, MEMOLINE,
// MLCOUNT, MLPOS and CONTAINS.
void register_string_functions(host::Host& host);

// The longest string a function of the run time builds; a longer result is a host run-time
// error ("string overflow"), as in the language.
std::string checked_result(std::string_view function, std::string text);

}  // namespace doslayer
