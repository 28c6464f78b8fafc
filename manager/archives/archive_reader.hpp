// Archive listings: the members of an archive (name, sizes, stamp, method) and the bytes of one
// member, read from a ByteSource so that the bytes can come from anywhere (the emulated DOS in
// the application, memory in tests). ZIP, LZH, RAR, 7z and tar (also compressed) are read
// through libarchive, with the ZIP methods it does not read (Shrink, Reduce, Implode,
// Deflate64) decoded here; ARJ, which libarchive does not read, through a reader of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace doslayer::archives {

// A failure to read an archive: the file could not be read, or its bytes are not an archive
// of a known format, or they are damaged. The message is one line for a user.
class ArchiveError : public std::runtime_error {
 public:
  explicit ArchiveError(const std::string& message) : std::runtime_error(message) {}
};

// Where an archive's bytes come from: a file of known size, read at any offset.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() = 0;
  // Reads up to out.size() bytes at `offset` and returns the count read, 0 at or past the end.
  // Throws ArchiveError when the bytes cannot be read.
  virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// A local date and time as the archive keeps it (DOS formats) or as the local calendar shows
// a stored moment (formats that keep UTC).
struct Stamp {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

struct Member {
  std::string name;  // as stored: folders separated by '/' (ARJ's '\' become '/')
  std::uint64_t size = 0;
  std::optional<std::uint64_t> packed_size;  // none where the format does not keep it per member
  Stamp stamp;
  std::string method;  // the format's own name of the packing method
  bool folder = false;
};

struct Listing {
  std::string format;  // "ZIP", "LZH", "ARJ", "RAR", "7Z", "TAR"
  std::vector<Member> members;
};

// The members in the order the archive stores them. Throws ArchiveError.
Listing list_archive(ByteSource& source);

// The bytes of a file member whose last name (after the last '/') equals one of `names`
// without regard to ASCII case, at most `limit` bytes of it: of the first such member for the
// earliest name that has one (names are in order of preference). None when there is no such
// member. Throws ArchiveError when the archive cannot be read, or the member cannot be unpacked
// (encrypted, a method nothing here reads, damaged data, a failed CRC check).
std::optional<std::string> read_member(ByteSource& source, std::span<const std::string> names,
                                       std::size_t limit);
std::optional<std::string> read_member(ByteSource& source, const std::string& name,
                                       std::size_t limit);

// Tests an archive as an unpacker would: every file member is read whole and its check (the
// CRC-32 of ZIP, ARJ, 7z and RAR members, LZH's CRC-16) compared. Returns the count of file
// members tested. Throws ArchiveError naming the damage and the first member that fails:
// bytes that are no archive, a header or member cut off, a failed check, an encrypted member
// or a method nothing here unpacks. A member larger than the unpackers' limit (16 MiB) of an
// ARJ archive, or of a ZIP method libarchive does not read, is found whole but not unpacked.
std::size_t test_archive(ByteSource& source);

// Every file member's name, stamp and bytes, whole, in stored order, for the formats
// libarchive reads (not ARJ), with the ZIP methods it does not read unpacked here (up to the
// unpackers' limit). Throws ArchiveError as test_archive does.
void read_all_members(ByteSource& source,
                      const std::function<void(const std::string& name, const Stamp& stamp,
                                               const std::string& bytes)>& visit);

// The CRC-32 (the one ZIP keeps) of the source's bytes, read in pieces.
std::uint32_t source_crc(ByteSource& source);

// The place of the first of `names` that is the last name of `path` (see read_member), or
// names.size() when none is.
std::size_t name_preference(std::string_view path, std::span<const std::string> names);

// The local calendar's date and time of a moment (for formats that keep UTC).
Stamp local_stamp(std::time_t moment);

// True when the last name of `path` (after its last '/') equals `name` without regard to ASCII
// case.
bool last_name_matches(std::string_view path, std::string_view name);

// A ByteSource over bytes in memory (tests, and formats read from a buffer).
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() override { return bytes_.size(); }
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace doslayer::archives
