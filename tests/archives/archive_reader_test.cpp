// The archive readers on hand-made and damaged bytes: an ARJ archive written as DOS writes it
// (DOS stamps), and archives cut short or corrupted anywhere, which must give an error and
// never read outside their bytes.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "manager/archives/archive_reader.hpp"
#include "manager/archives/header_scans.hpp"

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
  put32(basic,
        static_cast<std::uint32_t>(::crc32(  // the CRC of the file (stored members)
            0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()))));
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
  // The packed member's bytes are no method-1 data: reading it names the damage.
  MemorySource packed(bytes);
  EXPECT_THROW(read_member(packed, "TOOL.EXE", 100), ArchiveError);
}

// Every cut and every single flipped byte of the DOS-made ARJ and the hand-made RAR, also read
// as ZIP, LZH and RAR headers, gives a listing or an ArchiveError: never a crash or a read outside
// the bytes (the sanitizers watch).
std::vector<std::uint8_t> hand_made_rar();

TEST(ArchiveReaders, DamagedBytesGiveAnErrorOrAListing) {
  for (const std::vector<std::uint8_t>& arj : {dos_arj(), hand_made_rar()}) {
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
      MemorySource rar(damaged);
      scan_rar_headers(rar);
      MemorySource member(damaged);
      try {
        read_member(member, "FILE_ID.DIZ", 100);
      } catch (const ArchiveError&) {
      }
    }
  }
}

// Of several names the earliest that the archive has a readable member of wins, wherever the
// members stand: a packed member cannot be read here, so a later name stored is taken.
// The earliest name the archive has is read, wherever it is stored; when that member cannot be
// unpacked (here junk in place of method-1 data), the failure is raised rather than a later
// name read in its place.
TEST(ArjReader, NamesInOrderOfPreference) {
  struct Case {
    bool diz;
    std::uint8_t diz_method;
    bool diz_first;
    const char* wanted;  // nullptr: an ArchiveError
  };
  const std::vector<std::string> names = {"FILE_ID.DIZ", "DESC.SDI"};
  for (const Case& item :
       {Case{true, 0, true, "diz"}, Case{true, 0, false, "diz"}, Case{false, 0, false, "sdi"},
        Case{true, 1, true, nullptr}, Case{true, 1, false, nullptr}}) {
    std::vector<std::uint8_t> bytes;
    put_arj_header(bytes, 2, 0, 0, "BOTH.ARJ", "", 0);
    const auto put_diz = [&] {
      if (item.diz) put_arj_header(bytes, 0, item.diz_method, 0, "FILE_ID.DIZ", "diz", 3);
    };
    if (item.diz_first) put_diz();
    put_arj_header(bytes, 0, 0, 0, "DESC.SDI", "sdi", 3);
    if (!item.diz_first) put_diz();
    MemorySource source(bytes);
    const std::string what = std::string(item.diz ? "FILE_ID.DIZ method " : "no FILE_ID.DIZ ") +
                             std::to_string(item.diz_method) +
                             (item.diz_first ? " first" : " last");
    if (item.wanted == nullptr) {
      EXPECT_THROW(read_member(source, names, 100), ArchiveError) << what;
    } else {
      EXPECT_EQ(read_member(source, names, 100), item.wanted) << what;
    }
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

// One RAR 4 block with its CRC (the low half of the CRC-32 of the block after the CRC).
void put_rar_block(std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t> block) {
  const auto crc = static_cast<std::uint16_t>(
      ::crc32(0L, block.data(), static_cast<uInt>(block.size())) & 0xFFFF);
  put16(bytes, crc);
  bytes.insert(bytes.end(), block.begin(), block.end());
}

void put_rar_file(std::vector<std::uint8_t>& bytes, const std::string& name,
                  const std::string& data, std::uint32_t stamp) {
  std::vector<std::uint8_t> block = {0x74};
  put16(block, 0x8000);  // a long block: the packed data follows
  put16(block, static_cast<std::uint16_t>(32 + name.size()));
  put32(block, static_cast<std::uint32_t>(data.size()));  // packed
  put32(block, static_cast<std::uint32_t>(data.size()));  // unpacked
  block.push_back(0);                                     // made on MS-DOS
  put32(block, static_cast<std::uint32_t>(::crc32(0L, reinterpret_cast<const Bytef*>(data.data()),
                                                  static_cast<uInt>(data.size()))));
  put32(block, stamp);
  block.push_back(20);    // version needed: 2.0
  block.push_back(0x30);  // stored
  put16(block, static_cast<std::uint16_t>(name.size()));
  put32(block, 0x20);
  block.insert(block.end(), name.begin(), name.end());
  put_rar_block(bytes, block);
  bytes.insert(bytes.end(), data.begin(), data.end());
}

// A RAR archive as a DOS archiver stores files: the marker, the archive header, two stored
// files (one in a folder), the end block. No RAR archiver is at hand to make one.
std::vector<std::uint8_t> hand_made_rar() {
  std::vector<std::uint8_t> bytes = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  std::vector<std::uint8_t> archive_header = {0x73};
  put16(archive_header, 0);
  put16(archive_header, 13);
  put16(archive_header, 0);
  put32(archive_header, 0);
  put_rar_block(bytes, archive_header);
  // 2001-02-03 04:05:06.
  const std::uint32_t stamp =
      (static_cast<std::uint32_t>(21 << 9 | 2 << 5 | 3) << 16) | (4 << 11 | 5 << 5 | 3);
  put_rar_file(bytes, "FILE_ID.DIZ", "From a RAR\r\n", stamp);
  put_rar_file(bytes, "DOCS\\README.TXT", "read me", stamp);
  put_rar_block(bytes, {0x7B, 0x00, 0x40, 0x07, 0x00});
  return bytes;
}

TEST(RarListing, ReadsStoredMembersWithTheirHeadersDetails) {
  const std::vector<std::uint8_t> bytes = hand_made_rar();
  MemorySource source(bytes);
  const Listing listing = list_archive(source);
  EXPECT_EQ(listing.format, "RAR");
  ASSERT_EQ(listing.members.size(), 2U);
  EXPECT_EQ(listing.members[0].name, "FILE_ID.DIZ");
  EXPECT_EQ(listing.members[0].size, 12U);
  EXPECT_EQ(listing.members[0].packed_size, 12U);
  EXPECT_EQ(listing.members[0].method, "stored");
  EXPECT_EQ(listing.members[0].stamp.year, 2001);
  EXPECT_EQ(listing.members[0].stamp.month, 2);
  EXPECT_EQ(listing.members[0].stamp.day, 3);
  EXPECT_EQ(listing.members[0].stamp.hour, 4);
  EXPECT_EQ(listing.members[0].stamp.minute, 5);
  EXPECT_EQ(listing.members[0].stamp.second, 6);
  EXPECT_EQ(listing.members[1].name, "DOCS/README.TXT");
  EXPECT_EQ(listing.members[1].packed_size, 7U);
  MemorySource again(bytes);
  EXPECT_EQ(read_member(again, "FILE_ID.DIZ", 100), "From a RAR\r\n");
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

// A ZIP of stored members, as an archiver writes one: local headers with each member's CRC-32,
// the central directory, its end.
std::vector<std::uint8_t> stored_zip(
    const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> directory;
  for (const auto& [name, data] : files) {
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const auto offset = static_cast<std::uint32_t>(bytes.size());
    put32(bytes, 0x04034B50);
    put16(bytes, 10);
    put16(bytes, 0);
    put16(bytes, 0);  // stored
    put16(bytes, 0x4A00);
    put16(bytes, 0x5594);
    put32(bytes, crc);
    put32(bytes, static_cast<std::uint32_t>(data.size()));
    put32(bytes, static_cast<std::uint32_t>(data.size()));
    put16(bytes, static_cast<std::uint16_t>(name.size()));
    put16(bytes, 0);
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    put32(directory, 0x02014B50);
    put16(directory, 20);
    put16(directory, 10);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0x4A00);
    put16(directory, 0x5594);
    put32(directory, crc);
    put32(directory, static_cast<std::uint32_t>(data.size()));
    put32(directory, static_cast<std::uint32_t>(data.size()));
    put16(directory, static_cast<std::uint16_t>(name.size()));
    for (int field = 0; field < 4; ++field) put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory.insert(directory.end(), name.begin(), name.end());
  }
  const auto directory_offset = static_cast<std::uint32_t>(bytes.size());
  bytes.insert(bytes.end(), directory.begin(), directory.end());
  put32(bytes, 0x06054B50);
  put16(bytes, 0);
  put16(bytes, 0);
  put16(bytes, static_cast<std::uint16_t>(files.size()));
  put16(bytes, static_cast<std::uint16_t>(files.size()));
  put32(bytes, static_cast<std::uint32_t>(directory.size()));
  put32(bytes, directory_offset);
  put16(bytes, 0);
  return bytes;
}

// An ARJ of two stored members (the main header, the members, the end).
std::vector<std::uint8_t> stored_arj() {
  std::vector<std::uint8_t> bytes;
  put_arj_header(bytes, 2, 0, 0, "UP.ARJ", "", 0);
  put_arj_header(bytes, 0, 0, 0, "FILE_ID.DIZ", "Up tool\r\n", 9);
  put_arj_header(bytes, 0, 0, 0, "DOCS\\README.TXT", "Read me first", 13);
  bytes.push_back(0x60);
  bytes.push_back(0xEA);
  put16(bytes, 0);
  return bytes;
}

// The offset of the last occurrence of `text` in `bytes` (a member's data, after its header).
std::size_t last_offset(const std::vector<std::uint8_t>& bytes, const std::string& text) {
  const std::string all(bytes.begin(), bytes.end());
  return all.rfind(text);
}

// The test of an upload: whole archives pass, with their file members counted; a member whose
// data was changed fails its CRC check, an archive cut off and bytes that are no archive fail
// with the damage named.
TEST(ArchiveTest, WholeArchivesPassAndDamageIsNamed) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string damage;  // the data changed in the damaged copy
  };
  const std::vector<Case> cases = {
      {"zip", stored_zip({{"FILE_ID.DIZ", "Zip tool\r\n"}, {"TOOL.EXE", "MZ tool body"}}),
       "tool body"},
      {"arj", stored_arj(), "Read me"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    MemorySource whole(test.bytes);
    EXPECT_EQ(test_archive(whole), 2U);

    std::vector<std::uint8_t> changed = test.bytes;
    changed[last_offset(changed, test.damage)] ^= 0x20;
    MemorySource damaged(changed);
    try {
      test_archive(damaged);
      ADD_FAILURE() << "a changed member passed";
    } catch (const ArchiveError& error) {
      EXPECT_NE(std::string(error.what()).find("CRC"), std::string::npos) << error.what();
    }

    const std::vector<std::uint8_t> cut(
        test.bytes.begin(),
        test.bytes.begin() + static_cast<std::ptrdiff_t>(last_offset(test.bytes, test.damage)));
    MemorySource short_source(cut);
    EXPECT_THROW(test_archive(short_source), ArchiveError);
  }
  const std::string text = "this is no archive at all, only a name that says so";
  const std::vector<std::uint8_t> fake(text.begin(), text.end());
  MemorySource fake_source(fake);
  EXPECT_THROW(test_archive(fake_source), ArchiveError);
}

TEST(ArchiveTest, SourceCrcIsTheZipOne) {
  const std::string text = "123456789";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  MemorySource source(bytes);
  EXPECT_EQ(source_crc(source), 0xCBF43926U);
  std::vector<std::uint8_t> big(200000, 0x5A);
  MemorySource big_source(big);
  EXPECT_EQ(source_crc(big_source),
            static_cast<std::uint32_t>(::crc32(0L, big.data(), static_cast<uInt>(big.size()))));
}

}  // namespace
}  // namespace doslayer::archives
