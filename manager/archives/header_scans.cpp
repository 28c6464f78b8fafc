#include "manager/archives/header_scans.hpp"

#include <algorithm>
#include <array>

#include "pc/core/little_endian.hpp"

namespace doslayer::archives {

namespace {

using pc::load_le16;
using pc::load_le32;

// The end-of-central-directory record and a central directory entry (offsets into them).
struct ZipLayout {
  static constexpr std::uint32_t end_signature = 0x06054B50;
  static constexpr std::uint32_t entry_signature = 0x02014B50;
  static constexpr std::size_t end_bytes = 22;
  static constexpr std::size_t end_entry_count = 10;
  static constexpr std::size_t end_directory_offset = 16;
  static constexpr std::size_t largest_comment = 0xFFFF;
  static constexpr std::size_t entry_bytes = 46;
  static constexpr std::size_t entry_flags = 8;
  static constexpr std::size_t entry_method = 10;
  static constexpr std::size_t entry_crc = 16;
  static constexpr std::size_t entry_packed_size = 20;
  static constexpr std::size_t entry_size = 24;
  static constexpr std::size_t entry_name_length = 28;
  static constexpr std::size_t entry_extra_length = 30;
  static constexpr std::size_t entry_comment_length = 32;
  static constexpr std::size_t entry_local_offset = 42;
};

// An LZH member header: the size byte (levels 0 and 1) or word (level 2), the method id, the
// packed size and the level byte.
struct LzhLayout {
  static constexpr std::size_t method = 2;
  static constexpr std::size_t method_bytes = 5;
  static constexpr std::size_t packed_size = 7;
  static constexpr std::size_t level = 20;
  static constexpr std::size_t fixed_bytes = 22;
  static constexpr std::size_t level0_name_length = 21;
};

// A RAR 4 block header: CRC, type, flags, size, and for long blocks the size of what follows;
// a file header then has the packed size (the same word), the method and the name.
struct RarLayout {
  static constexpr std::array<std::uint8_t, 7> marker = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  static constexpr std::size_t type = 2;
  static constexpr std::size_t flags = 3;
  static constexpr std::size_t size = 5;
  static constexpr std::size_t block_bytes = 7;
  static constexpr std::size_t added_size = 7;
  static constexpr std::size_t method = 25;
  static constexpr std::size_t name_length = 26;
  static constexpr std::size_t high_packed_size = 32;
  static constexpr std::size_t file_bytes = 32;
  static constexpr std::uint8_t file_block = 0x74;
  static constexpr std::uint8_t end_block = 0x7B;
  static constexpr std::uint16_t long_block = 0x8000;
  static constexpr std::uint16_t large_file = 0x0100;
  static constexpr std::uint16_t folder = 0x00E0;
};

std::string slashed(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

}  // namespace

std::string zip_method_name(std::uint16_t method, std::uint16_t flags) {
  switch (method) {
    case 0:
      return "Stored";
    case 1:
      return "Shrunk";
    case 2:
    case 3:
    case 4:
    case 5:
      return "Reduce" + std::to_string(method - 1);
    case 6:
      return "Implode";
    case 8:
    case 9: {
      static constexpr std::array<char, 4> levels = {'N', 'X', 'F', 'S'};
      return std::string(method == 8 ? "Defl:" : "Def64") + levels[(flags >> 1) & 3];
    }
    case 12:
      return "BZip2";
    case 14:
      return "LZMA";
    case 98:
      return "PPMd";
    default: {
      std::string number = std::to_string(method);
      return "Unk:" + std::string(3 - std::min<std::size_t>(3, number.size()), '0') + number;
    }
  }
}

std::vector<ZipEntry> scan_zip_directory(ByteSource& source) {
  std::vector<ZipEntry> entries;
  const std::uint64_t size = source.size();
  if (size < ZipLayout::end_bytes) return entries;
  const std::uint64_t tail_bytes =
      std::min<std::uint64_t>(size, ZipLayout::end_bytes + ZipLayout::largest_comment);
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_bytes));
  if (source.read_at(size - tail_bytes, tail) != tail.size()) return entries;
  std::size_t end = tail.size() - ZipLayout::end_bytes + 1;
  bool found = false;
  while (end-- > 0) {
    if (load_le32(&tail[end]) == ZipLayout::end_signature) {
      found = true;
      break;
    }
  }
  if (!found) return entries;
  const std::uint16_t count = load_le16(&tail[end + ZipLayout::end_entry_count]);
  std::uint64_t offset = load_le32(&tail[end + ZipLayout::end_directory_offset]);
  std::array<std::uint8_t, ZipLayout::entry_bytes> header{};
  for (std::uint16_t index = 0; index < count; ++index) {
    if (source.read_at(offset, header) != header.size() ||
        load_le32(header.data()) != ZipLayout::entry_signature) {
      break;
    }
    const std::uint16_t name_length = load_le16(&header[ZipLayout::entry_name_length]);
    std::string name(name_length, '\0');
    if (source.read_at(offset + header.size(),
                       std::span(reinterpret_cast<std::uint8_t*>(name.data()), name.size())) !=
        name.size()) {
      break;
    }
    ZipEntry entry;
    entry.name = slashed(std::move(name));
    entry.method = load_le16(&header[ZipLayout::entry_method]);
    entry.flags = load_le16(&header[ZipLayout::entry_flags]);
    entry.crc = load_le32(&header[ZipLayout::entry_crc]);
    entry.packed_size = load_le32(&header[ZipLayout::entry_packed_size]);
    entry.size = load_le32(&header[ZipLayout::entry_size]);
    entry.local_offset = load_le32(&header[ZipLayout::entry_local_offset]);
    entries.push_back(std::move(entry));
    offset += header.size() + name_length + load_le16(&header[ZipLayout::entry_extra_length]) +
              load_le16(&header[ZipLayout::entry_comment_length]);
  }
  return entries;
}

std::vector<ScannedMember> scan_zip_headers(ByteSource& source) {
  std::vector<ScannedMember> members;
  for (ZipEntry& entry : scan_zip_directory(source)) {
    ScannedMember member;
    member.name = std::move(entry.name);
    member.packed_size = entry.packed_size;
    member.method = zip_method_name(entry.method, entry.flags);
    members.push_back(std::move(member));
  }
  return members;
}

std::vector<ScannedMember> scan_rar_headers(ByteSource& source) {
  static constexpr std::array<const char*, 6> methods = {"stored", "fastest", "fast",
                                                         "normal", "good",    "best"};
  std::vector<ScannedMember> members;
  std::array<std::uint8_t, RarLayout::marker.size()> marker{};
  if (source.read_at(0, marker) != marker.size() || marker != RarLayout::marker) return members;
  const std::uint64_t size = source.size();
  std::uint64_t offset = marker.size();
  std::array<std::uint8_t, RarLayout::file_bytes + 8> header{};
  while (offset + RarLayout::block_bytes <= size) {
    const std::size_t got = source.read_at(offset, header);
    if (got < RarLayout::block_bytes) break;
    const std::uint8_t type = header[RarLayout::type];
    const std::uint16_t flags = load_le16(&header[RarLayout::flags]);
    const std::uint16_t header_bytes = load_le16(&header[RarLayout::size]);
    if (type == RarLayout::end_block || header_bytes < RarLayout::block_bytes) break;
    std::uint64_t added = 0;
    if ((flags & RarLayout::long_block) != 0) {
      if (got < RarLayout::added_size + 4) break;
      added = load_le32(&header[RarLayout::added_size]);
    }
    if (type == RarLayout::file_block) {
      if (got < RarLayout::file_bytes || header_bytes < RarLayout::file_bytes) break;
      const bool large = (flags & RarLayout::large_file) != 0;
      if (large)
        added |= static_cast<std::uint64_t>(load_le32(&header[RarLayout::high_packed_size])) << 32;
      const std::uint16_t name_length = load_le16(&header[RarLayout::name_length]);
      const std::size_t name_offset = RarLayout::file_bytes + (large ? 8 : 0);
      std::string name(name_length, '\0');
      if (source.read_at(offset + name_offset,
                         std::span(reinterpret_cast<std::uint8_t*>(name.data()), name.size())) !=
          name.size()) {
        break;
      }
      name = name.substr(0, name.find('\0'));  // a Unicode name follows the NUL
      ScannedMember member;
      member.name = slashed(std::move(name));
      member.packed_size = (flags & RarLayout::folder) == RarLayout::folder ? 0 : added;
      const std::uint8_t method = header[RarLayout::method];
      member.method = method >= 0x30 && method < 0x30 + methods.size()
                          ? methods[method - 0x30]
                          : "method " + std::to_string(method);
      members.push_back(std::move(member));
    }
    offset += header_bytes + added;
  }
  return members;
}

std::vector<ScannedMember> scan_lzh_headers(ByteSource& source) {
  std::vector<ScannedMember> members;
  const std::uint64_t size = source.size();
  std::uint64_t offset = 0;
  std::array<std::uint8_t, LzhLayout::fixed_bytes> header{};
  while (offset < size) {
    if (source.read_at(offset, header) != header.size() || header[0] == 0) break;
    const std::uint8_t level = header[LzhLayout::level];
    std::uint64_t packed = load_le32(&header[LzhLayout::packed_size]);
    std::uint64_t next = 0;
    ScannedMember member;
    member.method.assign(reinterpret_cast<const char*>(&header[LzhLayout::method]),
                         LzhLayout::method_bytes);
    if (level == 0 || level == 1) {
      const std::uint64_t header_bytes = header[0] + 2U;
      const std::uint8_t name_length = header[LzhLayout::level0_name_length];
      std::string name(name_length, '\0');
      if (source.read_at(offset + LzhLayout::fixed_bytes,
                         std::span(reinterpret_cast<std::uint8_t*>(name.data()), name.size())) !=
          name.size()) {
        break;
      }
      member.name = slashed(std::move(name));
      next = offset + header_bytes + packed;
      if (level == 1) {
        // The packed size counts the extended headers that follow the basic one; each starts
        // where the previous one's last word says, with its own size word last.
        std::array<std::uint8_t, 2> word{};
        if (source.read_at(offset + header_bytes - 2, word) != word.size()) break;
        std::uint64_t extended_offset = offset + header_bytes;
        std::uint16_t extended = load_le16(word.data());
        while (extended != 0 && packed >= extended) {
          packed -= extended;
          if (source.read_at(extended_offset + extended - 2, word) != word.size()) break;
          extended_offset += extended;
          extended = load_le16(word.data());
        }
      }
    } else if (level == 2) {
      // The header word counts every extended header; the name is in extended header 01h.
      const std::uint16_t header_bytes = load_le16(header.data());
      std::vector<std::uint8_t> whole(header_bytes);
      if (header_bytes < 26 || source.read_at(offset, whole) != whole.size()) break;
      // After the fixed part comes the first extended header's size word; each extended
      // header is a type byte, its data and the next one's size word.
      std::uint16_t extended = load_le16(&whole[24]);
      std::size_t at = 26;
      std::string folder;
      while (extended >= 3 && at + extended <= whole.size()) {
        const std::uint8_t type = whole[at];
        const auto* data = reinterpret_cast<const char*>(&whole[at + 1]);
        if (type == 0x01) member.name.assign(data, extended - 3U);
        if (type == 0x02) {
          folder.assign(data, extended - 3U);
          std::replace(folder.begin(), folder.end(), '\xFF', '/');
        }
        at += extended;
        extended = load_le16(&whole[at - 2]);
      }
      member.name = slashed(folder + member.name);
      next = offset + header_bytes + packed;
    } else {
      break;
    }
    member.packed_size = packed;
    members.push_back(std::move(member));
    offset = next;
  }
  return members;
}

}  // namespace doslayer::archives
