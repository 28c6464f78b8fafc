// The host's symbol table of native routines: lookup by host name.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/routine.hpp"

namespace doslayer::host {

inline constexpr std::size_t routine_name_significant_characters = 10;

// A name normalised as the host's compiler does for a symbol: upper case, and only the first
// ten characters are significant. It lives on the stack, so lookups allocate nothing.
class NormalisedName {
 public:
  explicit NormalisedName(std::string_view name);
  std::string_view view() const { return {characters_.data(), length_}; }

 private:
  std::array<char, routine_name_significant_characters> characters_{};
  std::size_t length_ = 0;
};

std::string normalise_routine_name(std::string_view name);

// Hashing for maps keyed by names that are looked up by string_view.
struct NameHash {
  using is_transparent = void;
  // FNV-1a: names are at most a few dozen bytes, where it beats the library's general hash.
  std::size_t operator()(std::string_view name) const {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char character : name) {
      hash = (hash ^ static_cast<unsigned char>(character)) * 1099511628211ULL;
    }
    return static_cast<std::size_t>(hash);
  }
};

// A name's significant characters, normalised, zero-padded and with the length in the last
// byte, as two words: the routine table's key, compared and hashed in a few instructions.
struct RoutineKey {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  bool operator==(const RoutineKey&) const = default;
};
RoutineKey routine_key(std::string_view name);

class RoutineTable {
 public:
  RoutineTable() = default;
  explicit RoutineTable(std::span<const RoutineEntry> entries);

  // Adds entries; a name that is already present, empty, longer than ten characters or not
  // made of upper-case letters, digits and underscores is a programming error and throws
  // std::logic_error.
  void add(std::span<const RoutineEntry> entries);

  // The routine of that host name (case-insensitive, ten significant characters), or null.
  const RoutineEntry* find(std::string_view name) const;
  // As find, but an unknown name is a host run-time error (HostError).
  const RoutineEntry& lookup(std::string_view name) const;

  // Every routine in the order they were added.
  std::span<const RoutineEntry> entries() const { return entries_; }

 private:
  // The index: open addressing with linear probing over a power-of-two number of slots, at
  // most half of them used, so a lookup by name is one hash and, nearly always, one compare.
  struct Slot {
    RoutineKey key;
    std::uint32_t entry = empty_slot;
  };
  static constexpr std::uint32_t empty_slot = UINT32_MAX;
  std::size_t slot_of(const RoutineKey& key) const;
  // Indexes every entry; the first entry whose name an earlier one has already, if any.
  const RoutineEntry* rebuild_index();

  std::vector<RoutineEntry> entries_;
  std::vector<Slot> slots_;
  int slot_bits_ = 0;
};

}  // namespace doslayer::host
