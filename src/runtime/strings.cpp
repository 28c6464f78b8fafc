#include "runtime/strings.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "host/function_table.hpp"
#include "runtime/arguments.hpp"

namespace doslayer {

namespace {

using host::Host;
using host::NoRecord;
using host::Value;
using host::ValueKind;
using host_arguments::argument;
using host_arguments::logical_of;
using host_arguments::number_of;
using host_arguments::string_of;
using Arguments = std::span<const Value>;

// The character argument's bytes, or "" for any other kind (the language's argument error:
// --strict names it).
std::string text_argument(Arguments arguments, std::size_t position) {
  return string_of(arguments, position).value_or(std::string());
}

bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}

// SUBSTR's start (from 1; 0 is 1; negative counts from the end, and before the start is 1) as
// an offset from 0, which may lie past the end.
std::size_t start_offset(std::int32_t start, std::size_t length) {
  if (start > 0) return static_cast<std::size_t>(start) - 1;
  if (start == 0) return 0;
  const std::size_t back = static_cast<std::size_t>(-static_cast<std::int64_t>(start));
  return back >= length ? 0 : length - back;
}

Value substr(NoRecord&, Host&, Arguments arguments) {
  const std::string text = text_argument(arguments, 1);
  const std::size_t from = start_offset(number_of(arguments, 2, 1), text.size());
  if (from >= text.size()) return Value::string({});
  const Value* count = argument(arguments, 3);
  std::size_t length = text.size() - from;
  if (count != nullptr && count->is_numeric()) {
    const std::int32_t wanted = host::numeric_as_long(*count);
    if (wanted <= 0) return Value::string({});
    length = std::min(length, static_cast<std::size_t>(wanted));
  }
  return Value::string(text.substr(from, length));
}

// The first `count` characters (LEFT) or the last (RIGHT); none for a count of 0 or less.
template <bool from_left>
Value side(NoRecord&, Host&, Arguments arguments) {
  const std::string text = text_argument(arguments, 1);
  const std::int32_t count = number_of(arguments, 2, 0);
  if (count <= 0) return Value::string({});
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(count));
  return Value::string(from_left ? text.substr(0, length) : text.substr(text.size() - length));
}

// AT and RAT: the position (from 1) of the first or last occurrence, 0 when there is none or
// the text searched for is empty.
template <bool last>
Value at(NoRecord&, Host&, Arguments arguments) {
  const std::string needle = text_argument(arguments, 1);
  const std::string haystack = text_argument(arguments, 2);
  if (needle.empty()) return Value::integer(0);
  const std::size_t found = last ? haystack.rfind(needle) : haystack.find(needle);
  return Value::integer(found == std::string::npos ? 0 : static_cast<std::int32_t>(found + 1));
}

Value contains(NoRecord&, Host&, Arguments arguments) {
  const std::string needle = text_argument(arguments, 1);
  const std::string haystack = text_argument(arguments, 2);
  return Value::logical(haystack.find(needle) != std::string::npos);
}

Value strtran(NoRecord&, Host&, Arguments arguments) {
  const std::string text = text_argument(arguments, 1);
  const std::string search = text_argument(arguments, 2);
  const std::string replacement = text_argument(arguments, 3);
  const std::int32_t first = number_of(arguments, 4, 1);
  const Value* count_argument = argument(arguments, 5);
  const bool all = count_argument == nullptr || !count_argument->is_numeric();
  const std::int32_t count = all ? 0 : host::numeric_as_long(*count_argument);
  if (first <= 0) return Value::string({});
  if (search.empty() || (!all && count <= 0)) return Value::string(text);
  std::string out;
  std::int32_t occurrence = 0;
  std::int32_t replaced = 0;
  std::size_t from = 0;
  for (std::size_t found = text.find(search); found != std::string::npos;
       found = text.find(search, from)) {
    ++occurrence;
    out.append(text, from, found - from);
    if (occurrence >= first && (all || replaced < count)) {
      out += replacement;
      ++replaced;
    } else {
      out += search;
    }
    from = found + search.size();
    if (!all && replaced == count) break;
  }
  out.append(text, from, std::string::npos);
  return Value::string(checked_result("STRTRAN", std::move(out)));
}

Value stuff(NoRecord&, Host&, Arguments arguments) {
  std::string text = text_argument(arguments, 1);
  const std::int32_t start = number_of(arguments, 2, 1);
  const std::int32_t removed = number_of(arguments, 3, 0);
  const std::string inserted = text_argument(arguments, 4);
  const std::size_t from = std::min(text.size(), start > 1 ? std::size_t(start) - 1 : 0);
  const std::size_t count =
      std::min(text.size() - from, removed > 0 ? static_cast<std::size_t>(removed) : 0);
  text.replace(from, count, inserted);
  return Value::string(checked_result("STUFF", std::move(text)));
}

enum class Trim : std::uint8_t { left, right, both };

template <Trim which>
Value trim(NoRecord&, Host&, Arguments arguments) {
  const std::string text = text_argument(arguments, 1);
  std::size_t from = 0;
  std::size_t to = text.size();
  if (which != Trim::right) {
    while (from < to && text[from] == ' ') ++from;
  }
  if (which != Trim::left) {
    while (to > from && text[to - 1] == ' ') --to;
  }
  return Value::string(text.substr(from, to - from));
}

template <bool upper>
Value change_case(NoRecord&, Host&, Arguments arguments) {
  std::string text = text_argument(arguments, 1);
  for (char& c : text) {
    if (upper && is_lower(c)) c = static_cast<char>(c - 'a' + 'A');
    if (!upper && is_upper(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  return Value::string(std::move(text));
}

std::string repeated(std::string_view function, std::string_view unit, std::int32_t count) {
  if (count <= 0 || unit.empty()) return {};
  const auto total = static_cast<std::uint64_t>(count) * unit.size();
  if (total > host::max_string_bytes) {
    throw host::HostError(std::string(function) + ": string overflow: the result would be " +
                          std::to_string(total) + " bytes, more than a string's " +
                          std::to_string(host::max_string_bytes));
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(total));
  for (std::int32_t i = 0; i < count; ++i) out += unit;
  return out;
}

Value replicate(NoRecord&, Host&, Arguments arguments) {
  return Value::string(
      repeated("REPLICATE", text_argument(arguments, 1), number_of(arguments, 2, 0)));
}

Value space(NoRecord&, Host&, Arguments arguments) {
  return Value::string(repeated("SPACE", " ", number_of(arguments, 1, 0)));
}

Value chr(NoRecord&, Host&, Arguments arguments) {
  return Value::string(
      std::string(1, static_cast<char>(static_cast<std::uint32_t>(number_of(arguments, 1, 0)))));
}

Value asc(NoRecord&, Host&, Arguments arguments) {
  const std::string text = text_argument(arguments, 1);
  return Value::integer(text.empty() ? 0 : static_cast<unsigned char>(text.front()));
}

// ISALPHA, ISDIGIT, ISUPPER, ISLOWER: the first character is of the class; "" is not.
template <bool (*test)(char)>
Value first_is(NoRecord&, Host&, Arguments arguments) {
  const std::string text = text_argument(arguments, 1);
  return Value::logical(!text.empty() && test(text.front()));
}
bool is_alpha(char c) {
  return is_upper(c) || is_lower(c);
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

Value hardcr(NoRecord&, Host&, Arguments arguments) {
  std::string text = text_argument(arguments, 1);
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\x8D' && text[i + 1] == '\n') text[i] = '\r';
  }
  return Value::string(std::move(text));
}

constexpr std::int32_t default_line_length = 79;
constexpr std::int32_t default_tab_size = 4;

// The memo functions' line length (4 to 254; any other number, or none, is 79) and tab size
// (1 up to the line length less one; any other, or none, is 4 within the same limit).
struct MemoLayout {
  std::size_t line_length;
  std::size_t tab_size;
  bool wrap;
};
MemoLayout memo_layout(Arguments arguments, std::size_t length_at, std::size_t tab_at,
                       std::size_t wrap_at) {
  std::int32_t length = number_of(arguments, length_at, default_line_length);
  if (length < 4 || length > 254) length = default_line_length;
  std::int32_t tab = number_of(arguments, tab_at, default_tab_size);
  if (tab < 1) tab = default_tab_size;
  tab = std::min(tab, length - 1);
  return {static_cast<std::size_t>(length), static_cast<std::size_t>(tab),
          logical_of(arguments, wrap_at, true)};
}

Value memoline(NoRecord&, Host&, Arguments arguments) {
  const MemoLayout layout = memo_layout(arguments, 2, 4, 5);
  const std::int32_t number = number_of(arguments, 3, 1);
  const std::vector<MemoLine> lines =
      memo_lines(text_argument(arguments, 1), layout.line_length, layout.tab_size, layout.wrap);
  if (number < 1 || static_cast<std::size_t>(number) > lines.size()) return Value::string({});
  std::string line = lines[static_cast<std::size_t>(number) - 1].text;
  line.resize(layout.line_length, ' ');
  return Value::string(std::move(line));
}

Value mlcount(NoRecord&, Host&, Arguments arguments) {
  const MemoLayout layout = memo_layout(arguments, 2, 3, 4);
  return Value::integer(static_cast<std::int32_t>(
      memo_lines(text_argument(arguments, 1), layout.line_length, layout.tab_size, layout.wrap)
          .size()));
}

Value mlpos(NoRecord&, Host&, Arguments arguments) {
  const MemoLayout layout = memo_layout(arguments, 2, 4, 5);
  const std::string text = text_argument(arguments, 1);
  const std::int32_t number = number_of(arguments, 3, 1);
  const std::vector<MemoLine> lines =
      memo_lines(text, layout.line_length, layout.tab_size, layout.wrap);
  if (number < 1) return Value::integer(1);
  if (static_cast<std::size_t>(number) > lines.size()) {
    return Value::integer(static_cast<std::int32_t>(text.size() + 1));
  }
  return Value::integer(
      static_cast<std::int32_t>(lines[static_cast<std::size_t>(number) - 1].offset + 1));
}

// As `doslayer routines` lists them (docs/runtime.md).
constexpr auto string_functions = std::to_array<host::FunctionEntry<NoRecord>>({
    {"SUBSTR", &substr, "string, start [, count]",
     "character: count characters from start (from 1; negative counts from the end)"},
    {"LEFT", &side<true>, "string, count", "character: the first count characters"},
    {"RIGHT", &side<false>, "string, count", "character: the last count characters"},
    {"AT", &at<false>, "search, string",
     "numeric: the position of the first occurrence, 0 when there is none"},
    {"RAT", &at<true>, "search, string",
     "numeric: the position of the last occurrence, 0 when there is none"},
    {"CONTAINS", &contains, "search, string",
     "logical: search is contained in string (the operator $)"},
    {"STRTRAN", &strtran, "string, search [, replacement] [, first] [, count]",
     "character: the occurrences from the first-th on, count of them, replaced"},
    {"STUFF", &stuff, "string, start, delete, insert",
     "character: delete characters at start replaced by insert"},
    {"ALLTRIM", &trim<Trim::both>, "string", "character: without leading and trailing blanks"},
    {"TRIM", &trim<Trim::right>, "string", "character: without trailing blanks"},
    {"RTRIM", &trim<Trim::right>, "string", "character: without trailing blanks"},
    {"LTRIM", &trim<Trim::left>, "string", "character: without leading blanks"},
    {"UPPER", &change_case<true>, "string", "character: the letters in upper case"},
    {"LOWER", &change_case<false>, "string", "character: the letters in lower case"},
    {"REPLICATE", &replicate, "string, count", "character: the string count times"},
    {"SPACE", &space, "count", "character: count blanks"},
    {"CHR", &chr, "code", "character: the character of the code (modulo 256)"},
    {"ASC", &asc, "string", "numeric: the code of the first character, 0 for \"\""},
    {"ISALPHA", &first_is<&is_alpha>, "string", "logical: the first character is a letter"},
    {"ISDIGIT", &first_is<&is_digit>, "string", "logical: the first character is a digit"},
    {"ISUPPER", &first_is<&is_upper>, "string",
     "logical: the first character is an upper-case letter"},
    {"ISLOWER", &first_is<&is_lower>, "string",
     "logical: the first character is a lower-case letter"},
    {"HARDCR", &hardcr, "string", "character: every soft return made a hard one"},
    {"MEMOLINE", &memoline, "string [, line length] [, line] [, tab size] [, wrap]",
     "character: the line of the memo, padded to the line length"},
    {"MLCOUNT", &mlcount, "string [, line length] [, tab size] [, wrap]",
     "numeric: the lines of the memo"},
    {"MLPOS", &mlpos, "string, line length, line [, tab size] [, wrap]",
     "numeric: the position in the string where the line starts"},
});

}  // namespace

std::string checked_result(std::string_view function, std::string text) {
  if (text.size() > host::max_string_bytes) {
    throw host::HostError(std::string(function) + ": string overflow: the result would be " +
                          std::to_string(text.size()) + " bytes, more than a string's " +
                          std::to_string(host::max_string_bytes));
  }
  return text;
}

std::vector<MemoLine> memo_lines(std::string_view text, std::size_t line_length,
                                 std::size_t tab_size, bool wrap) {
  std::vector<MemoLine> lines;
  // One paragraph's characters after tab expansion, each with the offset it came from.
  std::string characters;
  std::vector<std::size_t> offsets;
  const auto end_paragraph = [&](std::size_t paragraph_offset) {
    std::size_t start = 0;
    while (wrap && characters.size() - start > line_length) {
      std::size_t length = line_length;
      const std::size_t last = std::min(characters.size() - 1, start + line_length);
      for (std::size_t index = last + 1; index > start; --index) {
        if (characters[index - 1] == ' ') {
          length = index - start;
          break;
        }
      }
      lines.push_back({offsets[start], characters.substr(start, length)});
      start += length;
    }
    // A line left empty (the paragraph, or after a blank that hung at the end of a line) starts
    // where the paragraph's text ends.
    const std::size_t offset = start < offsets.size() ? offsets[start]
                               : offsets.empty()      ? paragraph_offset
                                                      : offsets.back() + 1;
    lines.push_back({offset, characters.substr(start)});
    characters.clear();
    offsets.clear();
  };
  std::size_t paragraph_start = 0;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char c = text[index];
    if (c == '\x8D' && index + 1 < text.size() && text[index + 1] == '\n') {
      ++index;
      continue;
    }
    if (c == '\n') {
      if (!characters.empty() && characters.back() == '\r') {
        characters.pop_back();
        offsets.pop_back();
      }
      end_paragraph(paragraph_start);
      paragraph_start = index + 1;
      continue;
    }
    if (c == '\t') {
      const std::size_t blanks = tab_size - characters.size() % tab_size;
      characters.append(blanks, ' ');
      offsets.insert(offsets.end(), blanks, index);
      continue;
    }
    characters += c;
    offsets.push_back(index);
  }
  if (paragraph_start < text.size()) end_paragraph(paragraph_start);
  return lines;
}

void register_string_functions(Host& host) {
  host::register_functions(host, string_functions);
}

}  // namespace doslayer
