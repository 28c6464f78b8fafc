// The bytes of ZIP members packed with the methods libarchive does not read (Shrink, Reduce,
// Implode, Deflate64), found through the central directory and decoded here; the other
// methods are left to libarchive.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "manager/archives/archive_reader.hpp"

namespace doslayer::archives {

// What reading a ZIP member here gave: `handled` false when the member read_member would pick
// is packed with a method libarchive reads (or the source is no ZIP), so libarchive should;
// else the member's first bytes (none when no member has one of the names).
struct OwnZipRead {
  bool handled = false;
  std::optional<std::string> bytes;
};

// As read_member for ZIP archives. Throws ArchiveError when the member is encrypted, its
// local header is damaged, its data runs past the file, or it does not decode (or fails its
// CRC check).
OwnZipRead read_zip_member_here(ByteSource& source, std::span<const std::string> names,
                                std::size_t limit);

// The CRC-32 of bytes (the one ZIP and ARJ keep).
std::uint32_t crc_of(std::string_view bytes);

// The packed bytes of a member: `count` at `offset`, at most `cap`; throws ArchiveError when the
// file ends first.
std::vector<std::uint8_t> packed_bytes(ByteSource& source, std::uint64_t offset,
                                       std::uint64_t count, std::size_t cap);

}  // namespace doslayer::archives
