// A routine's parameter description (the routine table's text, such as "top, left, bottom,
// right [, shadow position [, shadow attribute]]") read as a list: each position's name and
// whether it may be omitted. Square brackets mark what may be omitted, commas inside
// parentheses belong to the name ("mode (0 lock, 1 unlock)"), "none" is no parameter, and a
// description that names no fixed list ("none or one or more ...", "as the host library's
// PADR") takes any count.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace doslayer::host {

struct ParameterDescription {
  std::string name;  // without brackets, and without what follows a colon ("new value")
  bool optional = false;
};

struct ParameterList {
  std::vector<ParameterDescription> parameters;
  bool any_count = false;  // the description fixes no list

  // The positions (from 1) that must be given: up to the last one not marked optional.
  std::size_t required() const;
  // The name of position n (from 1), or "" beyond the list.
  std::string_view name(std::size_t position) const;
};

ParameterList parse_parameter_list(std::string_view description);

}  // namespace doslayer::host
