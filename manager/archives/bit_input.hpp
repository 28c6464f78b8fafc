// The bits of packed data, for the decoders of manager/archives: read least significant bit
// first (ZIP's methods) or most significant first (ARJ's), never past the end of the input, and
// prefix codes (Huffman, Shannon-Fano) decoded a bit at a time. Every fault of hostile input
// (data that ends early, a code that is not in the table, lengths that do not make a code)
// throws ArchiveError; nothing reads or writes outside the spans given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "manager/archives/archive_reader.hpp"

namespace doslayer::archives {

// The bits of a byte span, least significant bit of each byte first.
class LsbBits {
 public:
  explicit LsbBits(std::span<const std::uint8_t> input) : input_(input) {}
  // The next `count` bits (at most 24), the first read as the lowest.
  std::uint32_t bits(unsigned count);
  std::uint32_t bit() { return bits(1); }
  // Drops the bits left in the current byte.
  void align() { bit_position_ = (bit_position_ + 7) & ~std::size_t{7}; }
  // True when every bit has been read.
  bool at_end() const { return bit_position_ >= input_.size() * 8; }

 private:
  std::span<const std::uint8_t> input_;
  std::size_t bit_position_ = 0;
};

// The bits of a byte span, most significant bit of each byte first.
class MsbBits {
 public:
  explicit MsbBits(std::span<const std::uint8_t> input) : input_(input) {}
  // The next `count` bits (at most 24), the first read as the highest.
  std::uint32_t bits(unsigned count);
  std::uint32_t bit() { return bits(1); }

 private:
  std::span<const std::uint8_t> input_;
  std::size_t bit_position_ = 0;
};

// A prefix code: each symbol's code of 1 to 16 bits, read a bit at a time, the code's highest
// bit first (the order Huffman codes of deflate and ARJ, and the Shannon-Fano codes of Implode,
// arrive in).
class PrefixCode {
 public:
  // The canonical code of these lengths (0: the symbol has no code): shorter codes first and,
  // within a length, lower symbols first. Throws ArchiveError when the lengths give more codes
  // than bits allow.
  static PrefixCode canonical(std::span<const std::uint8_t> lengths);
  // A code of explicit codes: codes[symbol] of lengths[symbol] bits.
  static PrefixCode explicit_codes(std::span<const std::uint8_t> lengths,
                                   std::span<const std::uint16_t> codes);

  // The next symbol. Throws ArchiveError when the bits make no code of the table.
  template <typename Bits>
  unsigned decode(Bits& input) const {
    std::size_t node = 1;
    for (unsigned length = 1; length <= longest_; ++length) {
      node = node * 2 + input.bit();
      const std::int32_t symbol = by_node_[node];
      if (symbol >= 0) return static_cast<unsigned>(symbol);
    }
    throw ArchiveError("damaged archive: a code that is not in the packed data's table");
  }

 private:
  // by_node_[(1 << length) | code] is the symbol of that code, -1 for none.
  std::vector<std::int32_t> by_node_;
  unsigned longest_ = 0;
};

// The first bytes a decoder may give: at most `wanted`, and never more than a cap that bounds
// the work a hostile header can ask for.
inline constexpr std::size_t largest_decoded_member = 16U << 20;

}  // namespace doslayer::archives
