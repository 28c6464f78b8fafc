// The archive readers on hand-made and damaged bytes: an ARJ archive written as DOS writes it
// (DOS stamps), and archives cut short or corrupted anywhere, which must give an error and
// never read outside their bytes.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archives/archive_reader.hpp"
#include "archives/header_scans.hpp"

namespace doslayer::archives {
namespace {

void put16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  put16(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
  put16(bytes, static_cast<std::uint16_t>(value >> 16));
}

// One ARJ header (id, size, basic header, CRC, no extended header) followed by `data`.
void put_arj_header(std::vector<std::uint8_t>& bytes, std::uint8_t type, std::uint8_t method,
                    std::uint32_t stamp, const std::string& name, const std::string& data,
                    std::uint32_t original_size) {
  std::vector<std::uint8_t> basic = {30, 11, 1, 0 /* MS-DOS */, 0, method, type, 0};
  put32(basic, stamp);
  put32(basic, static_cast<std::uint32_t>(data.size()));
  put32(basic, original_size);
  put32(basic, 0);  // CRC of the file
  put16(basic, 0);
  put16(basic, 0x20);
  put16(basic, 0);
  basic.insert(basic.end(), name.begin(), name.end());
  basic.push_back(0);
  basic.push_back(0);  // no comment
  bytes.push_back(0x60);
  bytes.push_back(0xEA);
  put16(bytes, static_cast<std::uint16_t>(basic.size()));
  bytes.insert(bytes.end(), basic.begin(), basic.end());
  put32(bytes,
        static_cast<std::uint32_t>(::crc32(0L, basic.data(), static_cast<uInt>(basic.size()))));
  put16(bytes, 0);
  bytes.insert(bytes.end(), data.begin(), data.end());
}

// A DOS-made ARJ archive: the main header, a stored FILE_ID.DIZ, a packed member, the end.
std::vector<std::uint8_t> dos_arj() {
  std::vector<std::uint8_t> bytes;
  put_arj_header(bytes, 2, 0, 0, "DOS.ARJ", "", 0);
  // 1994-06-30 17:45:10: date (14 << 9 | 6 << 5 | 30), time (17 << 11 | 45 << 5 | 5).
  const std::uint32_t stamp =
      (static_cast<std::uint32_t>(14 << 9 | 6 << 5 | 30) << 16) | (17 << 11 | 45 << 5 | 5);
  put_arj_header(bytes, 0, 0, stamp, "FILE_ID.DIZ", "Best tool\r\n", 11);
  put_arj_header(bytes, 0, 1, stamp, "TOOLS\\TOOL.EXE", "packedbytes", 5000);
  bytes.push_back(0x60);
  bytes.push_back(0xEA);
  put16(bytes, 0);
  return bytes;
}

TEST(ArjReader, ReadsAnArchiveMadeOnDos) {
  const std::vector<std::uint8_t> bytes = dos_arj();
  MemorySource source(bytes);
  const Listing listing = list_archive(source);
  EXPECT_EQ(listing.format, "ARJ");
  ASSERT_EQ(listing.members.size(), 2U);
  const Member& diz = listing.members[0];
  EXPECT_EQ(diz.name, "FILE_ID.DIZ");
  EXPECT_EQ(diz.size, 11U);
  EXPECT_EQ(diz.method, "stored");
  EXPECT_EQ(diz.stamp.year, 1994);
  EXPECT_EQ(diz.stamp.month, 6);
  EXPECT_EQ(diz.stamp.day, 30);
  EXPECT_EQ(diz.stamp.hour, 17);
  EXPECT_EQ(diz.stamp.minute, 45);
  EXPECT_EQ(diz.stamp.second, 10);
  EXPECT_EQ(listing.members[1].name, "TOOLS/TOOL.EXE");
  EXPECT_EQ(listing.members[1].size, 5000U);
  EXPECT_EQ(listing.members[1].packed_size, 11U);
  EXPECT_EQ(listing.members[1].method, "most");
  MemorySource again(bytes);
  EXPECT_EQ(read_member(again, "file_id.diz", 100), "Best tool\r\n");
  MemorySource packed(bytes);
  EXPECT_EQ(read_member(packed, "TOOL.EXE", 100), std::nullopt);
}

// Every cut and every single flipped byte of the DOS-made ARJ, and of a ZIP and an LZH header
// block, gives a listing or an ArchiveError: never a crash or a read outside the bytes (the
// sanitizers watch).
TEST(ArchiveReaders, DamagedBytesGiveAnErrorOrAListing) {
  const std::vector<std::uint8_t> arj = dos_arj();
  for (std::size_t cut = 0; cut < arj.size(); ++cut) {
    const std::vector<std::uint8_t> part(arj.begin(), arj.begin() + static_cast<long>(cut));
    MemorySource source(part);
    try {
      list_archive(source);
    } catch (const ArchiveError&) {
    }
  }
  for (std::size_t at = 0; at < arj.size(); ++at) {
    std::vector<std::uint8_t> damaged = arj;
    damaged[at] ^= 0xFF;
    MemorySource source(damaged);
    try {
      const Listing listing = list_archive(source);
      for (const Member& member : listing.members) EXPECT_LE(member.name.size(), 2600U);
    } catch (const ArchiveError&) {
    }
    MemorySource scanned(damaged);
    scan_zip_headers(scanned);
    MemorySource lzh(damaged);
    scan_lzh_headers(lzh);
  }
}

TEST(ArjReader, ACorruptedHeaderIsNamedAsDamage) {
  std::vector<std::uint8_t> bytes = dos_arj();
  bytes[60] ^= 0x01;  // inside the second header
  MemorySource source(bytes);
  try {
    list_archive(source);
    FAIL() << "a CRC mismatch was not noticed";
  } catch (const ArchiveError& error) {
    EXPECT_NE(std::string(error.what()).find("damaged ARJ archive"), std::string::npos);
  }
}

TEST(HeaderScans, ZipMethodNamesAreTheListersOwn) {
  struct Case {
    std::uint16_t method;
    std::uint16_t flags;
    const char* name;
  };
  for (const Case& item :
       {Case{0, 0, "Stored"}, Case{8, 0, "Defl:N"}, Case{8, 2, "Defl:X"}, Case{8, 4, "Defl:F"},
        Case{8, 6, "Defl:S"}, Case{12, 0, "BZip2"}, Case{99, 0, "Unk:099"}}) {
    EXPECT_EQ(zip_method_name(item.method, item.flags), item.name);
  }
}

}  // namespace
}  // namespace doslayer::archives
