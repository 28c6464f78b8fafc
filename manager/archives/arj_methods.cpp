#include "manager/archives/arj_methods.hpp"

#include <array>
#include <optional>
#include <vector>

#include "manager/archives/bit_input.hpp"

namespace doslayer::archives {

namespace {

[[noreturn]] void damaged(const char* what) {
  throw ArchiveError(std::string("damaged archive: ") + what);
}

inline constexpr unsigned threshold = 3;
inline constexpr unsigned max_match = 256;
inline constexpr unsigned char_codes = 255 + max_match + 2 - threshold;  // 510
inline constexpr unsigned position_codes = 17;
inline constexpr unsigned length_codes = 19;
inline constexpr unsigned char_count_bits = 9;
inline constexpr unsigned position_count_bits = 5;
inline constexpr unsigned length_count_bits = 5;
inline constexpr unsigned length_zero_run_after = 3;

// Copies `length` bytes from `distance` bytes back, up to `size` bytes in all.
void copy_back(std::string& out, std::size_t distance, std::size_t length, std::size_t size) {
  if (distance > out.size()) damaged("an ARJ match before the start of the member");
  for (std::size_t index = 0; index < length && out.size() < size; ++index) {
    out.push_back(out[out.size() - distance]);
  }
}

// A table of a block: a prefix code, or one symbol that takes no bits at all.
class BlockTable {
 public:
  BlockTable() = default;
  explicit BlockTable(unsigned only) : only_(only) {}
  explicit BlockTable(PrefixCode code) : code_(std::move(code)) {}

  unsigned decode(MsbBits& input) const {
    if (only_) return *only_;
    if (!code_) damaged("an ARJ block without its tables");
    return code_->decode(input);
  }

 private:
  std::optional<unsigned> only_;
  std::optional<PrefixCode> code_;
};

class Unpacker {
 public:
  explicit Unpacker(std::span<const std::uint8_t> packed) : input_(packed) {}

  std::string methods_1_to_3(std::size_t size) {
    std::string out;
    std::uint32_t block_left = 0;
    while (out.size() < size) {
      if (block_left == 0) {
        block_left = input_.bits(16);
        if (block_left == 0) damaged("an empty ARJ block");
        lengths_ = read_lengths(length_codes, length_count_bits, length_zero_run_after);
        chars_ = read_char_lengths();
        positions_ = read_lengths(position_codes, position_count_bits, -1);
      }
      --block_left;
      const unsigned symbol = chars_.decode(input_);
      if (symbol < 256) {
        out.push_back(static_cast<char>(symbol));
        continue;
      }
      const std::size_t length = symbol - (256 - threshold);
      copy_back(out, position() + 1, length, size);
    }
    return out;
  }

  std::string method_4(std::size_t size) {
    std::string out;
    while (out.size() < size) {
      const std::uint32_t length = growing(0, 7);
      if (length == 0) {
        out.push_back(static_cast<char>(input_.bits(8)));
        continue;
      }
      const std::uint32_t distance = growing(9, 13);
      copy_back(out, std::size_t{distance} + 1, length + threshold - 1, size);
    }
    return out;
  }

 private:
  // Method 4's numbers: a one bit for each step of width from `first` to `last` (a zero or
  // the last width ends them), each step adding 2^width, then that many plain bits.
  std::uint32_t growing(unsigned first, unsigned last) {
    std::uint32_t value = 0;
    unsigned width = first;
    for (; width < last; ++width) {
      if (input_.bit() == 0) break;
      value += 1U << width;
    }
    if (width != 0) value += input_.bits(width);
    return value;
  }

  // The lengths of the code-length code or the position code: a count, then each length in
  // three bits (7 and a one bit for each more), with a run of zeros in two bits after the
  // `zero_run_after`-th; a count of 0 gives one symbol that takes no bits.
  BlockTable read_lengths(unsigned symbols, unsigned count_bits, int zero_run_after) {
    const unsigned count = input_.bits(count_bits);
    if (count == 0) {
      const unsigned only = input_.bits(count_bits);
      if (only >= symbols) damaged("an ARJ table's symbol out of range");
      return BlockTable(only);
    }
    if (count > symbols) damaged("an ARJ table of too many lengths");
    std::vector<std::uint8_t> lengths(symbols, 0);
    unsigned index = 0;
    while (index < count) {
      unsigned length = input_.bits(3);
      if (length == 7) {
        while (input_.bit() != 0) {
          if (++length > 16) damaged("an ARJ code longer than 16 bits");
        }
      }
      lengths[index++] = static_cast<std::uint8_t>(length);
      if (static_cast<int>(index) == zero_run_after) {
        for (std::uint32_t zeros = input_.bits(2); zeros > 0 && index < count; --zeros) {
          lengths[index++] = 0;
        }
      }
    }
    return BlockTable(PrefixCode::canonical(lengths));
  }

  // The lengths of the literal and length code, each read with the code-length code: 0 is
  // one zero, 1 three to eighteen zeros, 2 twenty or more, and n above 2 the length n - 2.
  BlockTable read_char_lengths() {
    const unsigned count = input_.bits(char_count_bits);
    if (count == 0) {
      const unsigned only = input_.bits(char_count_bits);
      if (only >= char_codes) damaged("an ARJ table's symbol out of range");
      return BlockTable(only);
    }
    if (count > char_codes) damaged("an ARJ table of too many lengths");
    std::vector<std::uint8_t> lengths(char_codes, 0);
    unsigned index = 0;
    while (index < count) {
      const unsigned symbol = lengths_.decode(input_);
      if (symbol > 2) {
        lengths[index++] = static_cast<std::uint8_t>(symbol - 2);
        continue;
      }
      std::uint32_t zeros = 1;
      if (symbol == 1) zeros = input_.bits(4) + 3;
      if (symbol == 2) zeros = input_.bits(char_count_bits) + 20;
      if (index + zeros > count) damaged("an ARJ run of zero lengths past the table");
      index += zeros;
    }
    return BlockTable(PrefixCode::canonical(lengths));
  }

  // A match's position: its width's code, then that width less one of plain bits.
  std::size_t position() {
    const unsigned width = positions_.decode(input_);
    if (width == 0) return 0;
    return (std::size_t{1} << (width - 1)) + input_.bits(width - 1);
  }

  MsbBits input_;
  BlockTable lengths_;
  BlockTable chars_;
  BlockTable positions_;
};

}  // namespace

std::string unpack_arj(std::span<const std::uint8_t> packed, std::size_t size, unsigned method) {
  Unpacker unpacker(packed);
  if (method >= 1 && method <= 3) return unpacker.methods_1_to_3(size);
  if (method == 4) return unpacker.method_4(size);
  throw ArchiveError("an ARJ member packed with method " + std::to_string(method) +
                     ", which cannot be unpacked here");
}

}  // namespace doslayer::archives
