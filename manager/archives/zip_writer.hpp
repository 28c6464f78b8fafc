// An archive repacked as a ZIP: every file member of a ZIP, LZH, ARJ, RAR, 7z or tar archive
// with its name, bytes and stamp, written by libarchive's ZIP writer (deflated), with an extra
// member added when given (the board's advert file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "manager/archives/archive_reader.hpp"

namespace doslayer::archives {

struct ExtraMember {
  std::string name;
  std::string bytes;
  Stamp stamp;
};

// Writes the ZIP through `write` (called with the bytes in order) and returns the count of
// members written. Throws ArchiveError when the source cannot be read whole (see
// test_archive), when two file members have one name, or when a member is larger than the
// unpackers' limit where it has to be unpacked here (ARJ, the ZIP methods libarchive does not
// read).
std::size_t repack_as_zip(ByteSource& source, const std::optional<ExtraMember>& extra,
                          const std::function<void(std::span<const std::uint8_t>)>& write);

}  // namespace doslayer::archives
