#include "manager/archives/bit_input.hpp"

#include <algorithm>
#include <array>

namespace doslayer::archives {

namespace {

[[noreturn]] void ends_early() {
  throw ArchiveError("damaged archive: the packed data ends early");
}

inline constexpr unsigned longest_code = 16;

}  // namespace

std::uint32_t LsbBits::bits(unsigned count) {
  if (bit_position_ + count > input_.size() * 8) ends_early();
  std::uint32_t value = 0;
  for (unsigned index = 0; index < count; ++index, ++bit_position_) {
    const std::uint32_t bit = (input_[bit_position_ >> 3] >> (bit_position_ & 7)) & 1U;
    value |= bit << index;
  }
  return value;
}

std::uint32_t MsbBits::bits(unsigned count) {
  if (bit_position_ + count > input_.size() * 8) ends_early();
  std::uint32_t value = 0;
  for (unsigned index = 0; index < count; ++index, ++bit_position_) {
    const std::uint32_t bit = (input_[bit_position_ >> 3] >> (7 - (bit_position_ & 7))) & 1U;
    value = (value << 1) | bit;
  }
  return value;
}

PrefixCode PrefixCode::explicit_codes(std::span<const std::uint8_t> lengths,
                                      std::span<const std::uint16_t> codes) {
  PrefixCode code;
  for (const std::uint8_t length : lengths) {
    if (length > longest_code) throw ArchiveError("damaged archive: a code longer than 16 bits");
    code.longest_ = std::max<unsigned>(code.longest_, length);
  }
  code.by_node_.assign(std::size_t{2} << code.longest_, -1);
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    const unsigned length = lengths[symbol];
    if (length == 0) continue;
    const std::size_t value = codes[symbol] & ((1U << length) - 1U);
    code.by_node_[(std::size_t{1} << length) | value] = static_cast<std::int32_t>(symbol);
  }
  return code;
}

PrefixCode PrefixCode::canonical(std::span<const std::uint8_t> lengths) {
  std::array<unsigned, longest_code + 1> count{};
  for (const std::uint8_t length : lengths) {
    if (length > longest_code) throw ArchiveError("damaged archive: a code longer than 16 bits");
    ++count[length];
  }
  count[0] = 0;
  // The first code of each length; more codes than a length holds is no code.
  std::array<std::uint32_t, longest_code + 2> next{};
  std::uint32_t code = 0;
  for (unsigned length = 1; length <= longest_code; ++length) {
    code = (code + count[length - 1]) << 1;
    next[length] = code;
    if (count[length] > (1U << length) || next[length] + count[length] > (1U << length)) {
      throw ArchiveError("damaged archive: the code lengths make no code");
    }
  }
  std::vector<std::uint16_t> codes(lengths.size());
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] != 0) codes[symbol] = static_cast<std::uint16_t>(next[lengths[symbol]]++);
  }
  return explicit_codes(lengths, codes);
}

}  // namespace doslayer::archives
