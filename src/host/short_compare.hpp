// Equality of two short byte strings (a function's name, a colour list), asked on every call
// of a host function: word-sized compares, with the last word overlapping the one before it,
// take less time than a call of memcmp does for a few dozen bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace doslayer::host {

inline bool same_short_bytes(std::string_view a, std::string_view b) {
  std::size_t left = a.size();
  if (left != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  const auto word = [](const char* bytes, auto width) {
    decltype(width) value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  };
  if (left >= 8) {
    for (; left > 8; x += 8, y += 8, left -= 8) {
      if (word(x, std::uint64_t{}) != word(y, std::uint64_t{})) return false;
    }
    // 1 to 8 bytes are left, and at least 8 lie behind the end: one word ending at the end.
    return word(x + left - 8, std::uint64_t{}) == word(y + left - 8, std::uint64_t{});
  }
  if (left >= 4) {
    return word(x, std::uint32_t{}) == word(y, std::uint32_t{}) &&
           word(x + left - 4, std::uint32_t{}) == word(y + left - 4, std::uint32_t{});
  }
  for (std::size_t index = 0; index < left; ++index) {
    if (x[index] != y[index]) return false;
  }
  return true;
}

}  // namespace doslayer::host
