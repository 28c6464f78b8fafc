#include "manager/archives/arj_reader.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <vector>

#include "manager/archives/arj_methods.hpp"
#include "manager/archives/bit_input.hpp"
#include "manager/archives/zip_members.hpp"
#include "pc/core/little_endian.hpp"

namespace doslayer::archives {

namespace {

using pc::load_le16;
using pc::load_le32;

// The fixed part of a basic header, after the id and the size word (offsets into it).
struct ArjHeaderLayout {
  static constexpr std::size_t first_header_size = 0;
  static constexpr std::size_t host_os = 3;
  static constexpr std::size_t flags = 4;
  static constexpr std::size_t method = 5;
  static constexpr std::size_t file_type = 6;
  static constexpr std::size_t stamp = 8;  // DOS time word, then DOS date word
  static constexpr std::size_t packed_size = 12;
  static constexpr std::size_t original_size = 16;
  static constexpr std::size_t original_crc = 20;
  static constexpr std::size_t fixed_bytes = 30;  // the smallest first-header size
};

enum class ArjFileType : std::uint8_t {
  binary = 0,
  text = 1,
  main_header = 2,
  folder = 3,
  volume_label = 4,
};

inline constexpr std::size_t largest_basic_header = 2600;
inline constexpr std::uint8_t flag_garbled = 0x01;

std::string method_name(std::uint8_t method, std::uint8_t flags) {
  static constexpr std::array<const char*, 5> names = {"stored", "most", "medium", "fast",
                                                       "fastest"};
  std::string name = method < names.size() ? names[method] : "method " + std::to_string(method);
  if ((flags & flag_garbled) != 0) name += " garbled";
  return name;
}

// Archives made on UNIX (host system 2, and NeXT, 8) keep the stamp as seconds since 1970 UTC;
// the others keep a DOS date and time word.
bool keeps_unix_time(std::uint8_t host_os) {
  return host_os == 2 || host_os == 8;
}

Stamp dos_stamp(std::uint32_t stamp) {
  const auto time = static_cast<std::uint16_t>(stamp & 0xFFFF);
  const auto date = static_cast<std::uint16_t>(stamp >> 16);
  Stamp result;
  result.year = 1980 + (date >> 9);
  result.month = (date >> 5) & 15;
  result.day = date & 31;
  result.hour = time >> 11;
  result.minute = (time >> 5) & 63;
  result.second = (time & 31) * 2;
  return result;
}

// Reads exactly out.size() bytes at offset, or throws: a header cut short is damage.
void read_exact(ByteSource& source, std::uint64_t offset, std::span<std::uint8_t> out) {
  if (source.read_at(offset, out) != out.size()) {
    throw ArchiveError("the ARJ archive ends inside a header");
  }
}

struct ArjEntry {
  Member member;
  ArjFileType type = ArjFileType::binary;
  std::uint8_t method = 0;
  std::uint8_t flags = 0;
  std::uint32_t crc = 0;
  std::uint64_t data_offset = 0;
};

// Walks every header from the start; calls `visit` for each member until it returns false.
template <typename Visit>
void walk(ByteSource& source, Visit visit) {
  const std::uint64_t file_size = source.size();
  std::uint64_t offset = 0;
  bool main_seen = false;
  std::vector<std::uint8_t> header;
  for (;;) {
    std::array<std::uint8_t, 4> start{};
    if (source.read_at(offset, start) < start.size()) {
      if (main_seen) return;  // some writers leave out the end marker's size word
      throw ArchiveError("not an ARJ archive");
    }
    if (start[0] != arj_first_id_byte || start[1] != arj_second_id_byte) {
      throw ArchiveError("damaged ARJ archive: no header id at offset " + std::to_string(offset));
    }
    const std::uint16_t basic_size = load_le16(&start[2]);
    if (basic_size == 0) return;  // the end of the archive
    if (basic_size > largest_basic_header || basic_size < ArjHeaderLayout::fixed_bytes) {
      throw ArchiveError("damaged ARJ archive: a header of " + std::to_string(basic_size) +
                         " bytes");
    }
    header.resize(basic_size + 4U);  // the header and its CRC
    read_exact(source, offset + 4, header);
    const auto crc = static_cast<std::uint32_t>(::crc32(0L, header.data(), basic_size));
    if (crc != load_le32(&header[basic_size])) {
      throw ArchiveError("damaged ARJ archive: header CRC mismatch at offset " +
                         std::to_string(offset));
    }
    offset += 4U + basic_size + 4U;
    // Extended headers: a size word each (0 ends them), their bytes and a CRC.
    for (;;) {
      std::array<std::uint8_t, 2> size_word{};
      read_exact(source, offset, size_word);
      offset += 2;
      const std::uint16_t extended = load_le16(size_word.data());
      if (extended == 0) break;
      offset += extended + 4U;
    }
    const std::size_t first_size = header[ArjHeaderLayout::first_header_size];
    if (first_size < ArjHeaderLayout::fixed_bytes || first_size >= basic_size) {
      throw ArchiveError("damaged ARJ archive: a first header of " + std::to_string(first_size) +
                         " bytes");
    }
    const auto name_begin = header.begin() + static_cast<std::ptrdiff_t>(first_size);
    const auto name_end = std::find(name_begin, header.begin() + basic_size, 0);
    const auto type = static_cast<ArjFileType>(header[ArjHeaderLayout::file_type]);
    if (!main_seen) {
      if (type != ArjFileType::main_header) throw ArchiveError("not an ARJ archive");
      main_seen = true;
      continue;  // the main header carries no data
    }
    const std::uint64_t packed = load_le32(&header[ArjHeaderLayout::packed_size]);
    if (offset + packed > file_size) {
      throw ArchiveError("damaged ARJ archive: a member runs past the end of the file");
    }
    ArjEntry entry;
    entry.type = type;
    entry.method = header[ArjHeaderLayout::method];
    entry.flags = header[ArjHeaderLayout::flags];
    entry.crc = load_le32(&header[ArjHeaderLayout::original_crc]);
    entry.data_offset = offset;
    offset += packed;
    if (type == ArjFileType::volume_label || type == ArjFileType::main_header) continue;
    Member& member = entry.member;
    member.name.assign(name_begin, name_end);
    std::replace(member.name.begin(), member.name.end(), '\\', '/');
    member.size = load_le32(&header[ArjHeaderLayout::original_size]);
    member.packed_size = packed;
    const std::uint32_t stamp = load_le32(&header[ArjHeaderLayout::stamp]);
    member.stamp =
        keeps_unix_time(header[ArjHeaderLayout::host_os]) ? local_stamp(stamp) : dos_stamp(stamp);
    member.method = method_name(entry.method, header[ArjHeaderLayout::flags]);
    member.folder = type == ArjFileType::folder;
    if (!visit(entry)) return;
  }
}

}  // namespace

bool is_arj(ByteSource& source) {
  std::array<std::uint8_t, 2> id{};
  return source.read_at(0, id) == id.size() && id[0] == arj_first_id_byte &&
         id[1] == arj_second_id_byte;
}

Listing list_arj(ByteSource& source) {
  Listing listing;
  listing.format = "ARJ";
  walk(source, [&](const ArjEntry& entry) {
    listing.members.push_back(entry.member);
    return true;
  });
  return listing;
}

std::optional<std::string> read_arj_member(ByteSource& source, std::span<const std::string> names,
                                           std::size_t limit) {
  std::optional<ArjEntry> best;
  std::size_t best_place = names.size();
  walk(source, [&](const ArjEntry& entry) {
    if (entry.member.folder) return true;
    const std::size_t place = name_preference(entry.member.name, names);
    if (place < best_place) {
      best = entry;
      best_place = place;
    }
    return place > 0;
  });
  if (!best) return std::nullopt;
  const std::string& name = best->member.name;
  if ((best->flags & flag_garbled) != 0) throw ArchiveError(name + " is garbled (encrypted)");
  if (best->method > 4) {
    throw ArchiveError(name + " is packed with ARJ method " + std::to_string(best->method) +
                       ", which cannot be unpacked here");
  }
  const std::size_t size = static_cast<std::size_t>(
      std::min<std::uint64_t>({best->member.size, limit, largest_decoded_member}));
  const std::uint64_t packed_size = best->member.packed_size.value_or(0);
  std::string bytes;
  if (best->method == 0) {
    const std::vector<std::uint8_t> stored =
        packed_bytes(source, best->data_offset, packed_size, size);
    if (stored.size() < size) throw ArchiveError("damaged archive: " + name + " is cut short");
    bytes.assign(stored.begin(), stored.end());
  } else {
    const std::vector<std::uint8_t> packed =
        packed_bytes(source, best->data_offset, packed_size,
                     std::min<std::size_t>(largest_decoded_member, size * 4 + 65536));
    bytes = unpack_arj(packed, size, best->method);
  }
  if (size == best->member.size && crc_of(bytes) != best->crc) {
    throw ArchiveError("damaged archive: " + name + " fails its CRC check");
  }
  return bytes;
}

}  // namespace doslayer::archives
