#include "host/routine_table.hpp"

#include <algorithm>
#include <stdexcept>

#include "host/host_error.hpp"

namespace doslayer::host {

namespace {

bool valid_routine_name(std::string_view name) {
  if (name.empty() || name.size() > routine_name_significant_characters) return false;
  for (const char character : name) {
    const bool upper = character >= 'A' && character <= 'Z';
    const bool digit = character >= '0' && character <= '9';
    if (!upper && !digit && character != '_') return false;
  }
  return true;
}

}  // namespace

NormalisedName::NormalisedName(std::string_view name)
    : length_(std::min(name.size(), routine_name_significant_characters)) {
  for (std::size_t index = 0; index < length_; ++index) {
    const char character = name[index];
    characters_[index] = (character >= 'a' && character <= 'z')
                             ? static_cast<char>(character - 'a' + 'A')
                             : character;
  }
}

std::string normalise_routine_name(std::string_view name) {
  return std::string(NormalisedName(name).view());
}

RoutineTable::RoutineTable(std::span<const RoutineEntry> entries) {
  add(entries);
}

void RoutineTable::add(std::span<const RoutineEntry> entries) {
  for (const RoutineEntry& entry : entries) {
    if (!valid_routine_name(entry.name) || entry.function == nullptr) {
      throw std::logic_error("invalid routine table entry '" + std::string(entry.name) + "'");
    }
    if (!index_.emplace(std::string(entry.name), entries_.size()).second) {
      throw std::logic_error("routine '" + std::string(entry.name) + "' is in the table twice");
    }
    entries_.push_back(entry);
  }
}

const RoutineEntry* RoutineTable::find(std::string_view name) const {
  const auto found = index_.find(NormalisedName(name).view());
  return found == index_.end() ? nullptr : &entries_[found->second];
}

const RoutineEntry& RoutineTable::lookup(std::string_view name) const {
  const RoutineEntry* entry = find(name);
  if (entry == nullptr) {
    throw HostError("there is no native routine named '" + std::string(name) + "'");
  }
  return *entry;
}

}  // namespace doslayer::host
