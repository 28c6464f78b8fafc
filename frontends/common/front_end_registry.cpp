#include "frontends/common/front_end_registry.hpp"

#include <algorithm>
#include <map>

namespace doslayer::frontends {
namespace {

// Built on first use, so registrations in any translation unit find it constructed.
std::map<std::string, FrontEndKind, std::less<>>& registry() {
  static std::map<std::string, FrontEndKind, std::less<>> kinds;
  return kinds;
}

}  // namespace

FrontEndRegistration::FrontEndRegistration(FrontEndKind kind) {
  std::string name = kind.name;
  registry().insert_or_assign(std::move(name), std::move(kind));
}

std::vector<const FrontEndKind*> front_ends() {
  std::vector<const FrontEndKind*> kinds;
  for (const auto& entry : registry()) kinds.push_back(&entry.second);
  return kinds;
}

const FrontEndKind* find_front_end(std::string_view name) {
  const auto found = registry().find(name);
  return found == registry().end() ? nullptr : &found->second;
}

}  // namespace doslayer::frontends
