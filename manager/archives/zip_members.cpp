#include "manager/archives/zip_members.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <vector>

#include "manager/archives/bit_input.hpp"
#include "manager/archives/header_scans.hpp"
#include "manager/archives/zip_methods.hpp"
#include "pc/core/little_endian.hpp"

namespace doslayer::archives {

namespace {

using pc::load_le16;
using pc::load_le32;

inline constexpr std::uint32_t local_signature = 0x04034B50;
inline constexpr std::size_t local_header_bytes = 30;
inline constexpr std::size_t local_name_length = 26;
inline constexpr std::size_t local_extra_length = 28;
inline constexpr std::uint16_t flag_encrypted = 1;

// The packed data a member of `limit` bytes can need: its packed size, but no more than a cap
// (Shrink, the least packing method, never makes data much larger than four times its output
// plus the tables).
std::size_t input_cap(std::size_t output) {
  return std::min<std::size_t>(largest_decoded_member, output * 4 + 65536);
}

bool decoded_here(std::uint16_t method) {
  return (method >= 1 && method <= 6) || method == 9;
}

bool looks_like_zip(ByteSource& source) {
  std::array<std::uint8_t, 4> start{};
  return source.read_at(0, start) == start.size() && start[0] == 'P' && start[1] == 'K' &&
         ((start[2] == 3 && start[3] == 4) || (start[2] == 5 && start[3] == 6));
}

std::string decode(const ZipEntry& entry, std::span<const std::uint8_t> packed, std::size_t size) {
  switch (entry.method) {
    case 1:
      return unshrink(packed, size);
    case 2:
    case 3:
    case 4:
    case 5:
      return unreduce(packed, size, entry.method - 1U);
    case 6:
      return explode(packed, size, entry.flags);
    default:
      return inflate(packed, size, true);
  }
}

}  // namespace

std::uint32_t crc_of(std::string_view bytes) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1U << 30);
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(piece));
    at += piece;
  }
  return static_cast<std::uint32_t>(crc);
}

std::vector<std::uint8_t> packed_bytes(ByteSource& source, std::uint64_t offset,
                                       std::uint64_t count, std::size_t cap) {
  if (offset > source.size() || count > source.size() - offset) {
    throw ArchiveError("damaged archive: a member runs past the end of the file");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(count, cap)));
  if (source.read_at(offset, bytes) != bytes.size()) {
    throw ArchiveError("damaged archive: a member runs past the end of the file");
  }
  return bytes;
}

OwnZipRead read_zip_member_here(ByteSource& source, std::span<const std::string> names,
                                std::size_t limit) {
  OwnZipRead result;
  if (!looks_like_zip(source)) return result;
  const std::vector<ZipEntry> entries = scan_zip_directory(source);
  const ZipEntry* best = nullptr;
  std::size_t best_place = names.size();
  for (const ZipEntry& entry : entries) {
    if (entry.name.empty() || entry.name.back() == '/') continue;
    const std::size_t place = name_preference(entry.name, names);
    if (place < best_place) {
      best = &entry;
      best_place = place;
    }
  }
  if (best == nullptr || !decoded_here(best->method)) return result;
  result.handled = true;
  const std::string& name = best->name;
  if ((best->flags & flag_encrypted) != 0) throw ArchiveError(name + " is encrypted");
  std::array<std::uint8_t, local_header_bytes> local{};
  if (source.read_at(best->local_offset, local) != local.size() ||
      load_le32(local.data()) != local_signature) {
    throw ArchiveError("damaged archive: no local header for " + name);
  }
  const std::uint64_t data_offset = best->local_offset + local.size() +
                                    load_le16(&local[local_name_length]) +
                                    load_le16(&local[local_extra_length]);
  const std::size_t size = static_cast<std::size_t>(
      std::min<std::uint64_t>({best->size, limit, largest_decoded_member}));
  const std::vector<std::uint8_t> packed =
      packed_bytes(source, data_offset, best->packed_size, input_cap(size));
  std::string bytes = decode(*best, packed, size);
  if (size == best->size && crc_of(bytes) != best->crc) {
    throw ArchiveError("damaged archive: " + name + " fails its CRC check");
  }
  result.bytes = std::move(bytes);
  return result;
}

}  // namespace doslayer::archives
