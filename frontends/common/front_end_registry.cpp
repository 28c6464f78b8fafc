/*
 * Keeps the front-end kinds in one map and makes front-ends from them. Registration objects fill
 * the map; listing and lookup hand out pointers into it, and a lookup that finds nothing gives
 * null. For a run, the option text is first split into pairs, then the pairs are checked by name
 * against the chosen kind before a factory is called. Values are left to the factory.
 */
#include "frontends/common/front_end_registry.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace doslayer::frontends {
namespace {

// Built on first use, so registrations in any translation unit find it constructed.
std::map<std::string, FrontEndKind, std::less<>>& registry() {
  static std::map<std::string, FrontEndKind, std::less<>> kinds;
  return kinds;
}

}  // namespace

FrontEndRegistration::FrontEndRegistration(FrontEndKind kind) {
  // The name is copied out first because the kind that holds it is itself moved into the map. A
  // second kind of the same name replaces the first.
  std::string name = kind.name;
  registry().insert_or_assign(std::move(name), std::move(kind));
}

std::vector<const FrontEndKind*> front_ends() {
  std::vector<const FrontEndKind*> kinds;
  // Map entries do not move when others are inserted, so these pointers outlast later
  // registrations.
  for (const auto& entry : registry()) kinds.push_back(&entry.second);
  return kinds;
}

const FrontEndKind* find_front_end(std::string_view name) {
  const auto found = registry().find(name);
  return found == registry().end() ? nullptr : &found->second;
}

FrontEndOptions parse_front_end_options(std::string_view text) {
  FrontEndOptions options;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view pair = text.substr(0, comma);
    const std::size_t equals = pair.find('=');
    // "a=1,b=x=y" gives a with "1" and b with "x=y", since just the first "=" splits. A trailing
    // comma is accepted, but an empty pair between two commas throws.
    if (equals == std::string_view::npos || equals == 0) {
      throw std::invalid_argument("the front-end option '" + std::string(pair) +
                                  "' is not name=value");
    }
    options.emplace_back(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1)));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return options;
}

std::unique_ptr<SessionFrontEnd> create_front_end(const FrontEndKind& kind,
                                                  const FrontEndOptions& options) {
  for (const auto& given : options) {
    const std::string& name = given.first;
    const bool taken =
        std::any_of(kind.options.begin(), kind.options.end(),
                    [&name](const FrontEndOption& known) { return known.name == name; });
    if (!taken) {
      std::string known;
      for (const FrontEndOption& option : kind.options) {
        known += known.empty() ? option.name : ", " + option.name;
      }
      throw std::invalid_argument("the " + kind.name + " front-end has no option '" + name + "' (" +
                                  (known.empty() ? "it takes none" : "it takes " + known) + ")");
    }
  }
  // The factory with options is preferred even when none are given.
  if (kind.create_with_options) return kind.create_with_options(options);
  return kind.create();
}

}  // namespace doslayer::frontends
