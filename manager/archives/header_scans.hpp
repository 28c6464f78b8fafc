// What libarchive does not report per member: the packed size and the method of ZIP, LZH and
// RAR (version 4) members, read from the formats' own headers (the ZIP central directory, the
// LZH and RAR member headers). A scan that meets anything it does not understand gives up and
// returns what it found so far; the listing then leaves those members' packed sizes unknown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "manager/archives/archive_reader.hpp"

namespace doslayer::archives {

struct ScannedMember {
  std::string name;  // the stored name ('\' as '/'), to match the library's entry
  std::uint64_t packed_size = 0;
  std::string method;
};

// A ZIP central directory entry: what reading a member needs.
struct ZipEntry {
  std::string name;  // '\' as '/'
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc = 0;
  std::uint64_t packed_size = 0;
  std::uint64_t size = 0;
  std::uint64_t local_offset = 0;
};

// The entries of the central directory in stored order; none when the end record is not found.
std::vector<ZipEntry> scan_zip_directory(ByteSource& source);

std::vector<ScannedMember> scan_zip_headers(ByteSource& source);
std::vector<ScannedMember> scan_lzh_headers(ByteSource& source);
// Only file headers give members; RAR 5 archives, whose headers differ, give none.
std::vector<ScannedMember> scan_rar_headers(ByteSource& source);

// The ZIP method names, as `unzip -v` abbreviates them ("Stored", "Defl:N", ...); an unknown
// number gives "Unk:NNN".
std::string zip_method_name(std::uint16_t method, std::uint16_t flags);

}  // namespace doslayer::archives
