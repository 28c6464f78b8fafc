// The decoders of the old ZIP methods on archives made by hand: no packaged program writes
// Shrink, Reduce or Implode, so the bytes come from small encoders below, each written from the
// descriptions of the methods in PKWARE's application note (sections 5.1 to 5.3): Shrink's LZW
// with its 256,1 and 256,2 control codes, Reduce's DLE sequences under follower sets, Implode's
// matches under Shannon-Fano trees stored as runs of bit lengths. Each is put in a ZIP archive
// (local header, central directory, CRC) and read back through read_member, which must give the
// input; then the same data damaged and cut short must give an ArchiveError, never a read
// outside its bytes (the sanitizers watch). Deflate64, which 7z writes, and the ARJ methods,
// which arj writes, are tested on real archives in tests/manager/archive_listing_test.py.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <numeric>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "manager/archives/archive_reader.hpp"
#include "manager/archives/zip_methods.hpp"

namespace doslayer::archives {
namespace {

// Bits written least significant first, as ZIP's methods read them.
class BitWriter {
 public:
  void bits(std::uint32_t value, unsigned count) {
    for (unsigned index = 0; index < count; ++index) {
      if (used_ == 0) bytes.push_back(0);
      bytes.back() = static_cast<std::uint8_t>(bytes.back() | (((value >> index) & 1U) << used_));
      used_ = (used_ + 1) & 7;
    }
  }
  // A prefix code, its highest bit first.
  void code(std::uint32_t value, unsigned length) {
    for (unsigned index = length; index-- > 0;) bits((value >> index) & 1U, 1);
  }
  std::vector<std::uint8_t> bytes;

 private:
  unsigned used_ = 0;
};

// Text with repeats, as a FILE_ID.DIZ or a read-me has them, of `size` bytes.
std::string sample_text(std::size_t size, unsigned seed) {
  static const std::array<const char*, 12> words = {
      "the ", "file ",      "manager ", "DOS ",     "board ", "archive ",
      "of ",  "FILES.BBS ", "\r\n",     "utility ", "and ",   "version 2.04 "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    text += words[random() % words.size()];
    if (random() % 17 == 0) text.push_back(static_cast<char>(random() % 256));
  }
  text.resize(size);
  return text;
}

// The longest earlier match of the bytes at `at` within `window` bytes back and at most
// `longest` long, among the latest places the same three bytes were seen: {length, distance}.
class Matcher {
 public:
  explicit Matcher(const std::string& input) : input_(input) {}

  std::pair<std::size_t, std::size_t> longest(std::size_t at, std::size_t window,
                                              std::size_t longest) {
    std::pair<std::size_t, std::size_t> best{0, 0};
    if (at + 3 > input_.size()) return best;
    std::vector<std::size_t>& places = seen_[input_.substr(at, 3)];
    for (std::size_t index = places.size(); index-- > 0 && places.size() - index <= 16;) {
      const std::size_t distance = at - places[index];
      if (distance > window) break;
      std::size_t length = 0;
      while (at + length < input_.size() && length < longest &&
             input_[at + length] == input_[at + length - distance]) {
        ++length;
      }
      if (length > best.first) best = {length, distance};
    }
    return best;
  }

  // Notes the places from `from` to before `to` as seen.
  void seen(std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to && at + 3 <= input_.size(); ++at) {
      seen_[input_.substr(at, 3)].push_back(at);
    }
  }

 private:
  const std::string& input_;
  std::map<std::string, std::vector<std::size_t>> seen_;
};

// Shrink (5.1): LZW from 9-bit codes, 256,1 before the first code that needs a wider one, and
// 256,2 when the table is full, freeing every code that is no other's prefix (the current
// string's code kept, as the decoder keeps it), the freed codes reused lowest first.
std::vector<std::uint8_t> shrink(const std::string& input, int* clears = nullptr) {
  constexpr unsigned table_codes = 8192;
  std::map<std::pair<unsigned, std::uint8_t>, unsigned> codes;
  std::vector<int> prefix(table_codes, -1);
  std::vector<std::uint8_t> suffix(table_codes);
  std::vector<bool> used(table_codes, false);
  unsigned next_free = 257;
  unsigned width = 9;
  BitWriter out;
  const auto emit = [&](unsigned code) {
    while (code >= (1U << width)) {
      out.bits(256, width);
      out.bits(1, width);
      ++width;
    }
    out.bits(code, width);
  };
  const auto partial_clear = [&](unsigned current) {
    std::vector<bool> is_prefix(table_codes, false);
    for (unsigned code = 257; code < table_codes; ++code) {
      if (used[code] && prefix[code] >= 257) is_prefix[static_cast<unsigned>(prefix[code])] = true;
    }
    if (current >= 257) is_prefix[current] = true;
    for (unsigned code = 257; code < table_codes; ++code) {
      if (used[code] && !is_prefix[code]) {
        used[code] = false;
        codes.erase({static_cast<unsigned>(prefix[code]), suffix[code]});
      }
    }
    next_free = 257;
    while (next_free < table_codes && used[next_free]) ++next_free;
  };
  if (input.empty()) return out.bytes;
  unsigned current = static_cast<std::uint8_t>(input[0]);
  for (std::size_t at = 1; at < input.size(); ++at) {
    const auto byte = static_cast<std::uint8_t>(input[at]);
    const auto found = codes.find({current, byte});
    if (found != codes.end()) {
      current = found->second;
      continue;
    }
    emit(current);
    if (next_free >= table_codes) {
      out.bits(256, width);
      out.bits(2, width);
      partial_clear(current);
      if (clears != nullptr) ++*clears;
    }
    if (next_free < table_codes) {
      codes[{current, byte}] = next_free;
      prefix[next_free] = static_cast<int>(current);
      suffix[next_free] = byte;
      used[next_free] = true;
      while (next_free < table_codes && used[next_free]) ++next_free;
    }
    current = byte;
  }
  emit(current);
  return out.bytes;
}

// Reduce (5.2) with factor `factor`: matches of 3 or more bytes as DLE (144) sequences, a
// literal 144 as 144,0; then each byte under the follower set of the byte before it (the 32
// most frequent followers, or none), the sets stored first, S(255) first.
std::vector<std::uint8_t> reduce(const std::string& input, unsigned factor) {
  const unsigned length_mask = (1U << (8 - factor)) - 1;
  const std::size_t longest_distance = std::size_t{1} << (8 + factor);
  const std::size_t longest_match = length_mask + 255 + 3;
  std::vector<std::uint8_t> stream;
  Matcher matcher(input);
  for (std::size_t at = 0; at < input.size();) {
    const auto [best_length, best_distance] = matcher.longest(at, longest_distance, longest_match);
    const std::size_t high = best_distance == 0 ? 0 : (best_distance - 1) >> 8;
    const std::size_t step = best_length >= 3 && !(best_length == 3 && high == 0) ? best_length : 1;
    matcher.seen(at, at + step);
    // A length of 3 at a distance of 256 or less would make the value 0, which means 144.
    if (best_length >= 3 && !(best_length == 3 && high == 0)) {
      const std::size_t extra = best_length - 3;
      const auto value = static_cast<std::uint8_t>((high << (8 - factor)) |
                                                   std::min<std::size_t>(extra, length_mask));
      stream.push_back(144);
      stream.push_back(value);
      if (extra >= length_mask) stream.push_back(static_cast<std::uint8_t>(extra - length_mask));
      stream.push_back(static_cast<std::uint8_t>((best_distance - 1) & 0xFF));
      at += best_length;
      continue;
    }
    stream.push_back(static_cast<std::uint8_t>(input[at]));
    if (static_cast<std::uint8_t>(input[at]) == 144) stream.push_back(0);
    ++at;
  }
  // The follower sets: each byte's most frequent followers in the stream.
  std::array<std::map<std::uint8_t, unsigned>, 256> counts;
  std::uint8_t last = 0;
  for (const std::uint8_t byte : stream) {
    ++counts[last][byte];
    last = byte;
  }
  std::array<std::vector<std::uint8_t>, 256> sets;
  for (unsigned set = 0; set < 256; ++set) {
    std::vector<std::pair<unsigned, std::uint8_t>> ranked;
    for (const auto& [byte, count] : counts[set]) ranked.emplace_back(count, byte);
    std::sort(ranked.rbegin(), ranked.rend());
    for (std::size_t index = 0; index < ranked.size() && index < 32; ++index) {
      sets[set].push_back(ranked[index].second);
    }
  }
  BitWriter out;
  for (std::size_t set = 256; set-- > 0;) {
    out.bits(static_cast<std::uint32_t>(sets[set].size()), 6);
    for (const std::uint8_t byte : sets[set]) out.bits(byte, 8);
  }
  last = 0;
  for (const std::uint8_t byte : stream) {
    const std::vector<std::uint8_t>& set = sets[last];
    if (set.empty()) {
      out.bits(byte, 8);
    } else {
      const auto found = std::find(set.begin(), set.end(), byte);
      if (found == set.end()) {
        out.bits(1, 1);
        out.bits(byte, 8);
      } else {
        unsigned index_bits = 1;
        while ((std::size_t{1} << index_bits) < set.size()) ++index_bits;
        out.bits(0, 1);
        out.bits(static_cast<std::uint32_t>(found - set.begin()), index_bits);
      }
    }
    last = byte;
  }
  return out.bytes;
}

// Huffman code lengths for these counts (every value gets a length), at most 16 bits; a flat
// code when the counts would need longer ones.
std::vector<std::uint8_t> code_lengths(const std::vector<unsigned>& counts) {
  using Node = std::pair<std::uint64_t, std::vector<std::size_t>>;
  std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
  for (std::size_t value = 0; value < counts.size(); ++value) {
    queue.push({counts[value] + 1ULL, {value}});
  }
  std::vector<std::uint8_t> lengths(counts.size(), 0);
  while (queue.size() > 1) {
    Node a = queue.top();
    queue.pop();
    Node b = queue.top();
    queue.pop();
    for (const std::size_t value : a.second) ++lengths[value];
    for (const std::size_t value : b.second) ++lengths[value];
    a.second.insert(a.second.end(), b.second.begin(), b.second.end());
    queue.push({a.first + b.first, std::move(a.second)});
  }
  if (*std::max_element(lengths.begin(), lengths.end()) > 16) {
    std::fill(lengths.begin(), lengths.end(), counts.size() == 256 ? 8 : 6);
  }
  return lengths;
}

// Implode's codes of these lengths (5.3.8): the longest lengths get the lowest codes, values of
// one length in reverse order; each code as its highest bits first.
std::vector<std::uint16_t> shannon_fano_codes(const std::vector<std::uint8_t>& lengths) {
  std::vector<std::size_t> order(lengths.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
  std::vector<std::uint16_t> codes(lengths.size());
  std::uint32_t code = 0;
  std::uint32_t increment = 0;
  unsigned last = 0;
  for (std::size_t place = order.size(); place-- > 0;) {
    code += increment;
    if (lengths[order[place]] != last) {
      last = lengths[order[place]];
      increment = 1U << (16 - last);
    }
    codes[order[place]] = static_cast<std::uint16_t>(code >> (16 - last));
  }
  return codes;
}

// A tree as Implode stores it (5.3.7): a count of bytes less one, then runs of one length.
void put_tree(BitWriter& out, const std::vector<std::uint8_t>& lengths) {
  std::vector<std::uint8_t> runs;
  for (std::size_t at = 0; at < lengths.size();) {
    std::size_t run = 1;
    while (at + run < lengths.size() && run < 16 && lengths[at + run] == lengths[at]) ++run;
    runs.push_back(static_cast<std::uint8_t>(((run - 1) << 4) | (lengths[at] - 1U)));
    at += run;
  }
  out.bits(static_cast<std::uint32_t>(runs.size() - 1), 8);
  for (const std::uint8_t run : runs) out.bits(run, 8);
}

// Implode (5.3) with the member flags `flags` (bit 1: 8 KiB window, bit 2: a literal tree).
std::vector<std::uint8_t> implode(const std::string& input, std::uint16_t flags) {
  const bool large = (flags & 2U) != 0;
  const bool literal_tree = (flags & 4U) != 0;
  const unsigned low_bits = large ? 7 : 6;
  const std::size_t window = large ? 8192 : 4096;
  const std::size_t least = literal_tree ? 3 : 2;
  struct Token {
    bool match;
    std::size_t value;  // the literal, or the length
    std::size_t distance;
  };
  std::vector<Token> tokens;
  Matcher matcher(input);
  for (std::size_t at = 0; at < input.size();) {
    const auto [best_length, best_distance] = matcher.longest(at, window, least + 63 + 255);
    matcher.seen(at, at + std::max<std::size_t>(best_length >= least ? best_length : 1, 1));
    if (best_length >= least) {
      tokens.push_back({true, best_length, best_distance});
      at += best_length;
    } else {
      tokens.push_back({false, static_cast<std::uint8_t>(input[at]), 0});
      ++at;
    }
  }
  std::vector<unsigned> literal_counts(256), length_counts(64), distance_counts(64);
  for (const Token& token : tokens) {
    if (!token.match) {
      ++literal_counts[token.value];
      continue;
    }
    ++length_counts[std::min<std::size_t>(token.value - least, 63)];
    ++distance_counts[(token.distance - 1) >> low_bits];
  }
  const std::vector<std::uint8_t> literal_lengths = code_lengths(literal_counts);
  const std::vector<std::uint8_t> length_lengths = code_lengths(length_counts);
  const std::vector<std::uint8_t> distance_lengths = code_lengths(distance_counts);
  const std::vector<std::uint16_t> literal_codes = shannon_fano_codes(literal_lengths);
  const std::vector<std::uint16_t> length_codes = shannon_fano_codes(length_lengths);
  const std::vector<std::uint16_t> distance_codes = shannon_fano_codes(distance_lengths);
  BitWriter out;
  if (literal_tree) put_tree(out, literal_lengths);
  put_tree(out, length_lengths);
  put_tree(out, distance_lengths);
  for (const Token& token : tokens) {
    if (!token.match) {
      out.bits(1, 1);
      if (literal_tree) {
        out.code(literal_codes[token.value], literal_lengths[token.value]);
      } else {
        out.bits(static_cast<std::uint32_t>(token.value), 8);
      }
      continue;
    }
    out.bits(0, 1);
    const std::size_t distance = token.distance - 1;
    out.bits(static_cast<std::uint32_t>(distance & ((1U << low_bits) - 1)), low_bits);
    const std::size_t high = distance >> low_bits;
    out.code(distance_codes[high], distance_lengths[high]);
    const std::size_t length = std::min<std::size_t>(token.value - least, 63);
    out.code(length_codes[length], length_lengths[length]);
    if (length == 63) out.bits(static_cast<std::uint32_t>(token.value - least - 63), 8);
  }
  return out.bytes;
}

void put16(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  put16(bytes, value & 0xFFFF);
  put16(bytes, value >> 16);
}

// A ZIP archive of one member (as 4.3.7 and 4.3.12 lay out the headers), packed as given.
std::vector<std::uint8_t> zip_of(const std::string& name, const std::string& data,
                                 const std::vector<std::uint8_t>& packed, std::uint16_t method,
                                 std::uint16_t flags) {
  const auto crc = static_cast<std::uint32_t>(
      ::crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  const auto fields = [&](std::vector<std::uint8_t>& bytes) {
    put16(bytes, 10);  // version needed
    put16(bytes, flags);
    put16(bytes, method);
    put32(bytes, 0x21A00000);  // 1996-05-00 00:00
    put32(bytes, crc);
    put32(bytes, static_cast<std::uint32_t>(packed.size()));
    put32(bytes, static_cast<std::uint32_t>(data.size()));
    put16(bytes, static_cast<std::uint32_t>(name.size()));
    put16(bytes, 0);  // extra field
  };
  std::vector<std::uint8_t> zip;
  put32(zip, 0x04034B50);
  fields(zip);
  zip.insert(zip.end(), name.begin(), name.end());
  zip.insert(zip.end(), packed.begin(), packed.end());
  const auto directory = static_cast<std::uint32_t>(zip.size());
  put32(zip, 0x02014B50);
  put16(zip, 10);  // made by
  fields(zip);
  put16(zip, 0);  // comment
  put16(zip, 0);  // disk
  put16(zip, 0);  // internal attributes
  put32(zip, 0);  // external attributes
  put32(zip, 0);  // the local header's offset
  zip.insert(zip.end(), name.begin(), name.end());
  const auto directory_bytes = static_cast<std::uint32_t>(zip.size()) - directory;
  put32(zip, 0x06054B50);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, 1);
  put16(zip, 1);
  put32(zip, directory_bytes);
  put32(zip, directory);
  put16(zip, 0);
  return zip;
}

struct MethodCase {
  const char* what;
  std::uint16_t method;
  std::uint16_t flags;
  const char* listed;
};

const std::vector<MethodCase>& method_cases() {
  static const std::vector<MethodCase> cases = {
      {"Shrink", 1, 0, "Shrunk"},
      {"Reduce, factor 1", 2, 0, "Reduce1"},
      {"Reduce, factor 2", 3, 0, "Reduce2"},
      {"Reduce, factor 3", 4, 0, "Reduce3"},
      {"Reduce, factor 4", 5, 0, "Reduce4"},
      {"Implode, 4 KiB, two trees", 6, 0, "Implode"},
      {"Implode, 8 KiB, two trees", 6, 2, "Implode"},
      {"Implode, 4 KiB, three trees", 6, 4, "Implode"},
      {"Implode, 8 KiB, three trees", 6, 6, "Implode"},
  };
  return cases;
}

std::vector<std::uint8_t> pack(const MethodCase& method_case, const std::string& data) {
  if (method_case.method == 1) return shrink(data);
  if (method_case.method <= 5) return reduce(data, method_case.method - 1U);
  return implode(data, method_case.flags);
}

// A FILE_ID.DIZ, and a text long enough to fill Shrink's table so that it is cleared in part
// (and Implode's lengths past 63 + the minimum).
TEST(OldZipMethods, MembersMadeAsTheNoteDescribesAreReadBack) {
  const std::string diz =
      "MAZE RUNNER v1.0\r\n  40 levels of mazes, VGA, sound\r\n" + std::string(70, '-') + "\r\n";
  std::string long_text = sample_text(30000, 7) + std::string(400, 'x');
  std::mt19937 random(9);
  while (long_text.size() < 60000) long_text.push_back(static_cast<char>('a' + random() % 40));
  int clears = 0;
  shrink(long_text, &clears);
  EXPECT_GT(clears, 0) << "the long text fills Shrink's table";
  for (const MethodCase& method_case : method_cases()) {
    for (const std::string* data : {&diz, static_cast<const std::string*>(&long_text)}) {
      const std::vector<std::uint8_t> zip = zip_of("FILE_ID.DIZ", *data, pack(method_case, *data),
                                                   method_case.method, method_case.flags);
      MemorySource listed(zip);
      const Listing listing = list_archive(listed);
      ASSERT_EQ(listing.members.size(), 1U) << method_case.what;
      EXPECT_EQ(listing.members[0].method, method_case.listed) << method_case.what;
      MemorySource source(zip);
      EXPECT_EQ(read_member(source, "file_id.diz", data->size()), *data)
          << method_case.what << ", " << data->size() << " bytes";
      MemorySource first(zip);
      EXPECT_EQ(read_member(first, "FILE_ID.DIZ", 20), data->substr(0, 20)) << method_case.what;
    }
  }
}

// Damaged packed data: every cut, and bytes changed in the tables and the data, give an error
// naming the damage (a failed CRC check where the data still decodes), never a crash, a hang or
// a read outside the bytes.
TEST(OldZipMethods, DamagedMembersGiveAnError) {
  const std::string data = sample_text(3000, 11);
  for (const MethodCase& method_case : method_cases()) {
    const std::vector<std::uint8_t> packed = pack(method_case, data);
    for (std::size_t cut = 0; cut < packed.size(); cut += 1 + packed.size() / 97) {
      const std::vector<std::uint8_t> part(packed.begin(),
                                           packed.begin() + static_cast<std::ptrdiff_t>(cut));
      const std::vector<std::uint8_t> zip =
          zip_of("FILE_ID.DIZ", data, part, method_case.method, method_case.flags);
      MemorySource source(zip);
      EXPECT_THROW(read_member(source, "FILE_ID.DIZ", 65535), ArchiveError)
          << method_case.what << " cut at " << cut;
    }
    std::mt19937 random(5);
    for (int trial = 0; trial < 60; ++trial) {
      std::vector<std::uint8_t> damaged = packed;
      damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1U << (random() % 8));
      const std::vector<std::uint8_t> zip =
          zip_of("FILE_ID.DIZ", data, damaged, method_case.method, method_case.flags);
      MemorySource source(zip);
      try {
        EXPECT_EQ(read_member(source, "FILE_ID.DIZ", 65535), data) << method_case.what;
      } catch (const ArchiveError& error) {
        EXPECT_NE(std::string(error.what()).find("damaged archive"), std::string::npos)
            << error.what();
      }
    }
  }
}

// Random bytes as packed data of every method (Deflate64 too): an error or some output of at
// most the size asked for, never more.
TEST(OldZipMethods, RandomBytesNeverRunPastTheirBounds) {
  std::mt19937 random(3);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<std::uint8_t> junk(random() % 600);
    for (std::uint8_t& byte : junk) byte = static_cast<std::uint8_t>(random());
    const std::size_t size = random() % 5000;
    const auto decoders = {
        +[](std::span<const std::uint8_t> in, std::size_t n) { return unshrink(in, n); },
        +[](std::span<const std::uint8_t> in, std::size_t n) { return unreduce(in, n, 3); },
        +[](std::span<const std::uint8_t> in, std::size_t n) { return explode(in, n, 6); },
        +[](std::span<const std::uint8_t> in, std::size_t n) { return inflate(in, n, true); },
    };
    for (const auto decoder : decoders) {
      try {
        EXPECT_LE(decoder(junk, size).size(), size);
      } catch (const ArchiveError&) {
      }
    }
  }
}

TEST(OldZipMethods, AnEncryptedMemberIsNamed) {
  const std::string data = "secret\r\n";
  const std::vector<std::uint8_t> zip = zip_of("FILE_ID.DIZ", data, shrink(data), 1, 1);
  MemorySource source(zip);
  try {
    read_member(source, "FILE_ID.DIZ", 100);
    ADD_FAILURE() << "an encrypted member was read";
  } catch (const ArchiveError& error) {
    EXPECT_STREQ(error.what(), "FILE_ID.DIZ is encrypted");
  }
}

}  // namespace
}  // namespace doslayer::archives
