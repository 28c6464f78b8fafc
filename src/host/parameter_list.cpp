/*
 * Reads a description in one left-to-right scan that tracks bracket and parenthesis depth and
 * hands each stretch between top-level commas to a closure that stores it. Texts that fix no list
 * are recognised by their opening words before the scan. The queries then work on the stored
 * positions alone.
 */
#include "host/parameter_list.hpp"

#include <cctype>

namespace doslayer::host {
namespace {

std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

}  // namespace

std::size_t ParameterList::required() const {
  std::size_t count = 0;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    // An omissible position before a mandatory one still counts: flags no, yes, no give 3.
    if (!parameters[i].optional) count = i + 1;
  }
  return count;
}

std::string_view ParameterList::name(std::size_t position) const {
  if (position < 1 || position > parameters.size()) return {};
  return parameters[position - 1].name;
}

ParameterList parse_parameter_list(std::string_view description) {
  ParameterList list;
  const std::string whole = trimmed(description);
  if (whole == "none") return list;
  if (whole.starts_with("none or") || whole.starts_with("as ")) {
    list.any_count = true;
    return list;
  }
  int brackets = 0;
  int parentheses = 0;
  std::string name;
  bool optional = false;
  bool started = false;
  const auto finish = [&] {
    std::string text = trimmed(name);
    if (const std::size_t colon = text.find(':'); colon != std::string::npos) {
      text = trimmed(std::string_view(text).substr(0, colon));
    }
    // An empty stretch adds no position, so an empty description gives an empty list.
    if (!text.empty()) list.parameters.push_back({text, optional});
    name.clear();
    started = false;
  };
  for (const char character : whole) {
    if (parentheses == 0 && character == '[') {
      ++brackets;
      continue;
    }
    if (parentheses == 0 && character == ']') {
      if (brackets > 0) --brackets;
      continue;
    }
    if (character == '(') ++parentheses;
    if (character == ')' && parentheses > 0) --parentheses;
    if (character == ',' && parentheses == 0) {
      finish();
      continue;
    }
    // The flag is settled at the name's first visible character. In "right [, shadow position]"
    // the bracket opens before the comma ends "right", which stays mandatory, while "shadow
    // position" starts at depth 1 and is optional.
    if (!started && std::isspace(static_cast<unsigned char>(character)) == 0) {
      started = true;
      optional = brackets > 0;
    }
    name += character;
  }
  finish();
  return list;
}

}  // namespace doslayer::host
