#include "manager/archives/zip_methods.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "manager/archives/bit_input.hpp"

namespace doslayer::archives {

namespace {

[[noreturn]] void damaged(const char* what) {
  throw ArchiveError(std::string("damaged archive: ") + what);
}

// Copies `length` bytes from `distance` bytes back, reading zeros before the start of the
// output (as Reduce and Implode define it), up to `size` bytes in all.
void copy_back(std::string& out, std::size_t distance, std::size_t length, std::size_t size) {
  for (std::size_t index = 0; index < length && out.size() < size; ++index) {
    out.push_back(distance > out.size() ? '\0' : out[out.size() - distance]);
  }
}

// Shrink: LZW with codes of 9 to 13 bits, 256 followed by 1 widening the codes and 256
// followed by 2 freeing the codes that are no other's prefix, reused lowest first.
class Unshrinker {
 public:
  explicit Unshrinker(std::span<const std::uint8_t> packed) : input_(packed) {
    for (unsigned code = 0; code < literal_codes; ++code) used_[code] = true;
  }

  std::string run(std::size_t size) {
    std::string out;
    std::string current;
    while (out.size() < size) {
      const unsigned code = input_.bits(width_);
      if (code == control_code) {
        control();
        continue;
      }
      if (previous_ < 0) {
        if (code >= literal_codes) damaged("a Shrink stream that starts with a string code");
        out.push_back(static_cast<char>(code));
        previous_ = static_cast<int>(code);
        continue;
      }
      const auto previous = static_cast<unsigned>(previous_);
      if (used_[code]) {
        string_of(code, current);
        add(previous, static_cast<std::uint8_t>(current[0]));
      } else if (code == next_free_) {
        // The code being made now: the previous string and its own first byte.
        string_of(previous, current);
        current.push_back(current[0]);
        add(previous, static_cast<std::uint8_t>(current[0]));
      } else {
        damaged("a Shrink code that is not in the table");
      }
      out.append(current, 0, std::min(current.size(), size - out.size()));
      previous_ = static_cast<int>(code);
    }
    return out;
  }

 private:
  static constexpr unsigned literal_codes = 256;
  static constexpr unsigned control_code = 256;
  static constexpr unsigned first_string_code = 257;
  static constexpr unsigned table_codes = 8192;
  static constexpr unsigned widest = 13;

  void control() {
    const unsigned what = input_.bits(width_);
    if (what == 1) {
      if (width_ == widest) damaged("a Shrink code wider than 13 bits");
      ++width_;
    } else if (what == 2) {
      partial_clear();
    } else {
      damaged("an unknown Shrink control code");
    }
  }

  // Frees every string code that is no other code's prefix. The string just read stays: the
  // next code extends it.
  void partial_clear() {
    std::vector<bool> prefix(table_codes, false);
    for (unsigned code = first_string_code; code < table_codes; ++code) {
      if (used_[code] && prefixes_[code] >= first_string_code) prefix[prefixes_[code]] = true;
    }
    if (previous_ >= static_cast<int>(first_string_code)) prefix[previous_] = true;
    for (unsigned code = first_string_code; code < table_codes; ++code) {
      if (used_[code] && !prefix[code]) used_[code] = false;
    }
    next_free_ = first_string_code;
    while (next_free_ < table_codes && used_[next_free_]) ++next_free_;
  }

  void add(unsigned prefix, std::uint8_t last) {
    if (next_free_ >= table_codes) return;
    prefixes_[next_free_] = static_cast<std::uint16_t>(prefix);
    suffixes_[next_free_] = last;
    used_[next_free_] = true;
    while (next_free_ < table_codes && used_[next_free_]) ++next_free_;
  }

  void string_of(unsigned code, std::string& text) const {
    text.clear();
    while (code >= first_string_code) {
      if (text.size() >= table_codes) damaged("a Shrink code that refers to itself");
      text.push_back(static_cast<char>(suffixes_[code]));
      code = prefixes_[code];
    }
    if (code == control_code) damaged("a Shrink string made on the control code");
    text.push_back(static_cast<char>(code));
    std::reverse(text.begin(), text.end());
  }

  LsbBits input_;
  unsigned width_ = 9;
  unsigned next_free_ = first_string_code;
  int previous_ = -1;
  std::array<std::uint16_t, table_codes> prefixes_{};
  std::array<std::uint8_t, table_codes> suffixes_{};
  std::array<bool, table_codes> used_{};
};

// The bits an index into a follower set of `count` bytes takes.
unsigned follower_index_bits(std::size_t count) {
  unsigned bits = 1;
  while ((std::size_t{1} << bits) < count) ++bits;
  return bits;
}

// Implode's Shannon-Fano trees: a byte giving the count of bytes that follow less one, each a
// run of values (high nibble: count less one) of one bit length (low nibble: length less one);
// the codes made from the lengths as the note describes (the longest lengths get the lowest
// codes, ties in reverse order of value), read with the code's highest bit first.
PrefixCode read_shannon_fano(LsbBits& input, std::size_t values) {
  const unsigned bytes = input.bits(8) + 1;
  std::vector<std::uint8_t> lengths;
  for (unsigned index = 0; index < bytes; ++index) {
    const std::uint32_t entry = input.bits(8);
    const std::uint32_t run = (entry >> 4) + 1;
    if (lengths.size() + run > values) damaged("an Implode tree with too many values");
    lengths.insert(lengths.end(), run, static_cast<std::uint8_t>((entry & 15) + 1));
  }
  if (lengths.size() != values) damaged("an Implode tree with too few values");
  std::vector<std::size_t> order(values);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
  std::vector<std::uint16_t> codes(values);
  std::uint32_t code = 0;
  std::uint32_t increment = 0;
  unsigned last_length = 0;
  for (std::size_t place = values; place-- > 0;) {
    code += increment;
    const unsigned length = lengths[order[place]];
    if (length != last_length) {
      last_length = length;
      increment = 1U << (16 - length);
    }
    if (code > 0xFFFF) damaged("an Implode tree whose lengths make no code");
    codes[order[place]] = static_cast<std::uint16_t>(code >> (16 - length));
  }
  return PrefixCode::explicit_codes(lengths, codes);
}

// Deflate's length and distance bases and extra bits (Deflate64's differ in the last).
constexpr std::array<std::uint16_t, 29> length_bases = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                        15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                        67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint32_t, 32> distance_bases = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> distance_extra = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                                         4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                                         10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

class Inflater {
 public:
  Inflater(std::span<const std::uint8_t> packed, bool deflate64)
      : input_(packed), deflate64_(deflate64) {}

  std::string run(std::size_t size) {
    std::string out;
    bool last = false;
    while (!last && out.size() < size) {
      last = input_.bit() != 0;
      const std::uint32_t type = input_.bits(2);
      if (type == 0) {
        stored(out, size);
      } else if (type == 1) {
        fixed_block(out, size);
      } else if (type == 2) {
        dynamic_block(out, size);
      } else {
        damaged("a Deflate block of the reserved type");
      }
    }
    if (out.size() < size) damaged("the Deflate data ends before the member's size");
    return out;
  }

 private:
  void stored(std::string& out, std::size_t size) {
    input_.align();
    const std::uint32_t length = input_.bits(16);
    if ((input_.bits(16) ^ 0xFFFF) != length) damaged("a stored Deflate block's length");
    for (std::uint32_t index = 0; index < length && out.size() < size; ++index) {
      out.push_back(static_cast<char>(input_.bits(8)));
    }
  }

  void fixed_block(std::string& out, std::size_t size) {
    std::array<std::uint8_t, 288> literal{};
    std::fill(literal.begin(), literal.begin() + 144, 8);
    std::fill(literal.begin() + 144, literal.begin() + 256, 9);
    std::fill(literal.begin() + 256, literal.begin() + 280, 7);
    std::fill(literal.begin() + 280, literal.end(), 8);
    std::array<std::uint8_t, 32> distance{};
    distance.fill(5);
    codes(out, size, PrefixCode::canonical(literal), PrefixCode::canonical(distance));
  }

  void dynamic_block(std::string& out, std::size_t size) {
    const unsigned literal_count = input_.bits(5) + 257;
    const unsigned distance_count = input_.bits(5) + 1;
    const unsigned length_count = input_.bits(4) + 4;
    static constexpr std::array<std::uint8_t, 19> order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::array<std::uint8_t, 19> length_lengths{};
    for (unsigned index = 0; index < length_count; ++index) {
      length_lengths[order[index]] = static_cast<std::uint8_t>(input_.bits(3));
    }
    const PrefixCode length_code = PrefixCode::canonical(length_lengths);
    std::vector<std::uint8_t> lengths;
    while (lengths.size() < literal_count + distance_count) {
      const unsigned symbol = length_code.decode(input_);
      if (symbol < 16) {
        lengths.push_back(static_cast<std::uint8_t>(symbol));
        continue;
      }
      std::uint8_t repeated = 0;
      unsigned times = 0;
      if (symbol == 16) {
        if (lengths.empty()) damaged("a Deflate length repeated before any");
        repeated = lengths.back();
        times = 3 + input_.bits(2);
      } else if (symbol == 17) {
        times = 3 + input_.bits(3);
      } else {
        times = 11 + input_.bits(7);
      }
      if (lengths.size() + times > literal_count + distance_count) {
        damaged("Deflate code lengths that run past their count");
      }
      lengths.insert(lengths.end(), times, repeated);
    }
    const std::span<const std::uint8_t> all(lengths);
    codes(out, size, PrefixCode::canonical(all.first(literal_count)),
          PrefixCode::canonical(all.subspan(literal_count)));
  }

  void codes(std::string& out, std::size_t size, const PrefixCode& literals,
             const PrefixCode& distances) {
    const std::size_t window = deflate64_ ? 65536 : 32768;
    while (out.size() < size) {
      const unsigned symbol = literals.decode(input_);
      if (symbol < 256) {
        out.push_back(static_cast<char>(symbol));
        continue;
      }
      if (symbol == 256) return;
      const unsigned index = symbol - 257;
      if (index >= length_bases.size()) damaged("a Deflate length code out of range");
      std::size_t length = length_bases[index] + input_.bits(length_extra[index]);
      if (deflate64_ && index == 28) length = 3 + input_.bits(16);
      const unsigned distance_symbol = distances.decode(input_);
      if (distance_symbol >= (deflate64_ ? 32U : 30U))
        damaged("a Deflate distance code out of range");
      const std::size_t distance =
          distance_bases[distance_symbol] + input_.bits(distance_extra[distance_symbol]);
      if (distance > out.size() || distance > window)
        damaged("a Deflate distance before the start");
      copy_back(out, distance, length, size);
    }
  }

  LsbBits input_;
  bool deflate64_;
};

}  // namespace

std::string unshrink(std::span<const std::uint8_t> packed, std::size_t size) {
  return Unshrinker(packed).run(size);
}

std::string unreduce(std::span<const std::uint8_t> packed, std::size_t size, unsigned factor) {
  if (factor < 1 || factor > 4) damaged("a Reduce factor out of range");
  LsbBits input(packed);
  // The follower sets, S(255) first.
  std::array<std::vector<std::uint8_t>, 256> followers;
  for (std::size_t set = 256; set-- > 0;) {
    const unsigned count = input.bits(6);
    if (count > 32) damaged("a Reduce follower set of more than 32 bytes");
    for (unsigned index = 0; index < count; ++index) {
      followers[set].push_back(static_cast<std::uint8_t>(input.bits(8)));
    }
  }
  std::uint8_t last = 0;
  const auto next_byte = [&]() {
    const std::vector<std::uint8_t>& set = followers[last];
    if (set.empty() || input.bit() != 0) {
      last = static_cast<std::uint8_t>(input.bits(8));
    } else {
      const std::uint32_t index = input.bits(follower_index_bits(set.size()));
      if (index >= set.size()) damaged("a Reduce follower index out of its set");
      last = set[index];
    }
    return last;
  };
  static constexpr std::uint8_t escape = 144;
  const unsigned length_mask = (1U << (8 - factor)) - 1;
  std::string out;
  while (out.size() < size) {
    const std::uint8_t byte = next_byte();
    if (byte != escape) {
      out.push_back(static_cast<char>(byte));
      continue;
    }
    const std::uint8_t value = next_byte();
    if (value == 0) {
      out.push_back(static_cast<char>(escape));
      continue;
    }
    std::size_t length = value & length_mask;
    if (length == length_mask) length += next_byte();
    const std::size_t distance = (std::size_t{value} >> (8 - factor)) * 256 + next_byte() + 1;
    copy_back(out, distance, length + 3, size);
  }
  return out;
}

std::string explode(std::span<const std::uint8_t> packed, std::size_t size, std::uint16_t flags) {
  const bool large_window = (flags & 2U) != 0;
  const bool literal_tree = (flags & 4U) != 0;
  LsbBits input(packed);
  std::vector<PrefixCode> literals;
  if (literal_tree) literals.push_back(read_shannon_fano(input, 256));
  const PrefixCode lengths = read_shannon_fano(input, 64);
  const PrefixCode distances = read_shannon_fano(input, 64);
  const unsigned low_bits = large_window ? 7 : 6;
  const std::size_t least = literal_tree ? 3 : 2;
  std::string out;
  while (out.size() < size) {
    if (input.bit() != 0) {
      out.push_back(static_cast<char>(literal_tree ? literals[0].decode(input) : input.bits(8)));
      continue;
    }
    const std::uint32_t low = input.bits(low_bits);
    const std::size_t distance = (std::size_t{distances.decode(input)} << low_bits) | low;
    std::size_t length = lengths.decode(input) + least;
    if (length == 63 + least) length += input.bits(8);
    copy_back(out, distance + 1, length, size);
  }
  return out;
}

std::string inflate(std::span<const std::uint8_t> packed, std::size_t size, bool deflate64) {
  return Inflater(packed, deflate64).run(size);
}

}  // namespace doslayer::archives
