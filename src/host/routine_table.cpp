#include "host/routine_table.hpp"

#include <algorithm>
#include <cstring>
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

RoutineKey routine_key(std::string_view name) {
  std::array<unsigned char, 16> bytes{};
  const std::size_t length = std::min(name.size(), routine_name_significant_characters);
  for (std::size_t index = 0; index < length; ++index) {
    const auto character = static_cast<unsigned char>(name[index]);
    bytes[index] = character >= 'a' && character <= 'z'
                       ? static_cast<unsigned char>(character - 'a' + 'A')
                       : character;
  }
  bytes[15] = static_cast<unsigned char>(length);
  RoutineKey key;
  std::memcpy(&key.low, bytes.data(), sizeof key.low);
  std::memcpy(&key.high, bytes.data() + sizeof key.low, sizeof key.high);
  return key;
}

std::size_t RoutineTable::slot_of(const RoutineKey& key) const {
  const std::uint64_t mixed = (key.low * 0x9E3779B97F4A7C15ULL) ^
                              ((key.high + 0x632BE59BD9B4E019ULL) * 0xC2B2AE3D27D4EB4FULL);
  return static_cast<std::size_t>(mixed >> (64 - slot_bits_));
}

const RoutineEntry* RoutineTable::rebuild_index() {
  slot_bits_ = 4;
  while ((std::size_t{1} << slot_bits_) < entries_.size() * 2) ++slot_bits_;
  slots_.assign(std::size_t{1} << slot_bits_, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t entry = 0; entry < entries_.size(); ++entry) {
    const RoutineKey key = routine_key(entries_[entry].name);
    std::size_t slot = slot_of(key);
    while (slots_[slot].entry != empty_slot) {
      if (slots_[slot].key == key) return &entries_[entry];
      slot = (slot + 1) & mask;
    }
    slots_[slot] = Slot{key, static_cast<std::uint32_t>(entry)};
  }
  return nullptr;
}

RoutineTable::RoutineTable(std::span<const RoutineEntry> entries) {
  add(entries);
}

void RoutineTable::add(std::span<const RoutineEntry> entries) {
  const std::size_t before = entries_.size();
  for (const RoutineEntry& entry : entries) {
    if (!valid_routine_name(entry.name) || entry.run == nullptr || entry.routine == nullptr) {
      entries_.resize(before);
      throw std::logic_error("invalid routine table entry '" + std::string(entry.name) + "'");
    }
    entries_.push_back(entry);
  }
  // Indexed once for all of them (the table is built at start); a name met twice on the way
  // leaves the table as it was.
  if (const RoutineEntry* twice = rebuild_index()) {
    const std::string name(twice->name);
    entries_.resize(before);
    rebuild_index();
    throw std::logic_error("routine '" + name + "' is in the table twice");
  }
}

const RoutineEntry* RoutineTable::find(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  const RoutineKey key = routine_key(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = slot_of(key);; slot = (slot + 1) & mask) {
    const Slot& candidate = slots_[slot];
    if (candidate.entry == empty_slot) return nullptr;
    if (candidate.key == key) return &entries_[candidate.entry];
  }
}

const RoutineEntry& RoutineTable::lookup(std::string_view name) const {
  const RoutineEntry* entry = find(name);
  if (entry == nullptr) {
    throw HostError("there is no native routine named '" + std::string(name) + "'");
  }
  return *entry;
}

}  // namespace doslayer::host
