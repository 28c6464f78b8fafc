#include "manager/archives/archive_reader.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>

#include <zlib.h>

#include "manager/archives/arj_reader.hpp"
#include "manager/archives/bit_input.hpp"
#include "manager/archives/header_scans.hpp"
#include "manager/archives/libarchive_functions.hpp"
#include "manager/archives/zip_members.hpp"

namespace doslayer::archives {

namespace {

inline constexpr std::size_t read_chunk_bytes = 32 * 1024;

// libarchive's view of a ByteSource: sequential reads from a position it may move.
struct CallbackState {
  ByteSource* source = nullptr;
  std::uint64_t position = 0;
  std::array<std::uint8_t, read_chunk_bytes> buffer{};
  std::string failure;  // the source's message when a read threw
};

la_ssize_t read_callback(struct archive* archive, void* data, const void** block) {
  auto& state = *static_cast<CallbackState*>(data);
  try {
    const std::size_t count = state.source->read_at(state.position, state.buffer);
    state.position += count;
    *block = state.buffer.data();
    return static_cast<la_ssize_t>(count);
  } catch (const ArchiveError& error) {
    state.failure = error.what();
    libarchive().set_error(archive, EIO, "%s", error.what());
    return -1;
  }
}

la_int64_t skip_callback(struct archive* /*archive*/, void* data, la_int64_t request) {
  auto& state = *static_cast<CallbackState*>(data);
  const std::uint64_t size = state.source->size();
  const std::uint64_t skipped =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<la_int64_t>(request, 0)),
                              size > state.position ? size - state.position : 0);
  state.position += skipped;
  return static_cast<la_int64_t>(skipped);
}

la_int64_t seek_callback(struct archive* /*archive*/, void* data, la_int64_t offset, int whence) {
  auto& state = *static_cast<CallbackState*>(data);
  const auto size = static_cast<la_int64_t>(state.source->size());
  la_int64_t target = offset;
  if (whence == SEEK_CUR) target += static_cast<la_int64_t>(state.position);
  if (whence == SEEK_END) target += size;
  if (target < 0) return ARCHIVE_FATAL;
  state.position = static_cast<std::uint64_t>(target);
  return target;
}

struct ArchiveCloser {
  void operator()(struct archive* archive) const { libarchive().read_free(archive); }
};
using ArchiveHandle = std::unique_ptr<struct archive, ArchiveCloser>;

// Opens the source for libarchive with every format and filter it knows.
ArchiveHandle open_library_reader(CallbackState& state) {
  ArchiveHandle archive(libarchive().read_new());
  if (!archive) throw ArchiveError("out of memory for the archive reader");
  libarchive().read_support_filter_all(archive.get());
  libarchive().read_support_format_all(archive.get());
  libarchive().read_set_callback_data(archive.get(), &state);
  libarchive().read_set_read_callback(archive.get(), read_callback);
  libarchive().read_set_skip_callback(archive.get(), skip_callback);
  libarchive().read_set_seek_callback(archive.get(), seek_callback);
  if (libarchive().read_open1(archive.get()) != ARCHIVE_OK) {
    const char* message = libarchive().error_string(archive.get());
    throw ArchiveError(!state.failure.empty()           ? state.failure
                       : message != nullptr && *message ? std::string("not an archive: ") + message
                                                        : std::string("not an archive"));
  }
  return archive;
}

std::string library_failure(struct archive* archive, const CallbackState& state) {
  if (!state.failure.empty()) return state.failure;
  const char* message = libarchive().error_string(archive);
  return std::string("damaged archive: ") + (message != nullptr ? message : "unreadable");
}

// The format's short name and, where the library's per-entry format name carries it, the
// method: "ZIP 2.0 (deflation)" gives "deflation", "lha -lh5-" gives "-lh5-".
std::string format_of(int code) {
  switch (code & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP:
      return "ZIP";
    case ARCHIVE_FORMAT_LHA:
      return "LZH";
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
      return "RAR";
    case ARCHIVE_FORMAT_7ZIP:
      return "7Z";
    case ARCHIVE_FORMAT_TAR:
      return "TAR";
    case ARCHIVE_FORMAT_CPIO:
      return "CPIO";
    case ARCHIVE_FORMAT_CAB:
      return "CAB";
    case ARCHIVE_FORMAT_ISO9660:
      return "ISO";
    default:
      return "OTHER";
  }
}

std::string method_of(const std::string& format, const char* library_name) {
  std::string name = library_name != nullptr ? library_name : "";
  if (format == "LZH") {
    const std::size_t dash = name.find('-');
    if (dash != std::string::npos) return name.substr(dash);
  }
  if (format == "TAR") return "stored";
  return name;
}

}  // namespace

Stamp local_stamp(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  Stamp stamp;
  stamp.year = local.tm_year + 1900;
  stamp.month = local.tm_mon + 1;
  stamp.day = local.tm_mday;
  stamp.hour = local.tm_hour;
  stamp.minute = local.tm_min;
  stamp.second = local.tm_sec;
  return stamp;
}

namespace {

// Adds the packed sizes and methods that the format's headers give, member by member in
// order, as long as the names agree.
void add_scanned_details(Listing& listing, const std::vector<ScannedMember>& scanned) {
  for (std::size_t index = 0; index < listing.members.size() && index < scanned.size(); ++index) {
    Member& member = listing.members[index];
    std::string scanned_name = scanned[index].name;
    if (!scanned_name.empty() && scanned_name.back() == '/') scanned_name.pop_back();
    if (scanned_name != member.name) return;
    member.packed_size = scanned[index].packed_size;
    member.method = scanned[index].method;
  }
}

}  // namespace

bool last_name_matches(std::string_view path, std::string_view name) {
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return std::equal(last.begin(), last.end(), name.begin(), name.end(), [](char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(a) == lower(b);
  });
}

std::size_t MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t count =
      std::min<std::size_t>(out.size(), bytes_.size() - static_cast<std::size_t>(offset));
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, out.begin());
  return count;
}

Listing list_archive(ByteSource& source) {
  if (is_arj(source)) return list_arj(source);
  CallbackState state;
  state.source = &source;
  ArchiveHandle archive = open_library_reader(state);
  Listing listing;
  struct archive_entry* entry = nullptr;
  for (;;) {
    const int status = libarchive().read_next_header(archive.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      throw ArchiveError(library_failure(archive.get(), state));
    }
    if (listing.format.empty()) listing.format = format_of(libarchive().format(archive.get()));
    Member member;
    const char* name = libarchive().entry_pathname(entry);
    member.name = name != nullptr ? name : "";
    member.folder = libarchive().entry_filetype(entry) == AE_IFDIR;
    if (member.folder && !member.name.empty() && member.name.back() == '/') member.name.pop_back();
    member.size =
        libarchive().entry_size_is_set(entry) != 0
            ? static_cast<std::uint64_t>(std::max<la_int64_t>(libarchive().entry_size(entry), 0))
            : 0;
    member.stamp = local_stamp(libarchive().entry_mtime(entry));
    member.method = method_of(listing.format, libarchive().format_name(archive.get()));
    if (listing.format == "TAR") member.packed_size = member.size;
    listing.members.push_back(std::move(member));
  }
  if (listing.format.empty()) listing.format = format_of(libarchive().format(archive.get()));
  if (listing.format == "ZIP") add_scanned_details(listing, scan_zip_headers(source));
  if (listing.format == "LZH") add_scanned_details(listing, scan_lzh_headers(source));
  if (listing.format == "RAR") add_scanned_details(listing, scan_rar_headers(source));
  return listing;
}

namespace {

std::string last_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ARJ members through the reader of its own, each whole (its CRC checked where it is unpacked).
std::size_t test_arj(ByteSource& source, const Listing& listing) {
  std::size_t tested = 0;
  for (const Member& member : listing.members) {
    if (member.folder) continue;
    const std::string name = last_name(member.name);
    const std::optional<std::string> bytes =
        read_arj_member(source, std::span<const std::string>(&name, 1), largest_decoded_member);
    if (!bytes || (member.size <= largest_decoded_member && bytes->size() != member.size)) {
      throw ArchiveError("damaged archive: " + member.name + " is cut short");
    }
    ++tested;
  }
  return tested;
}

}  // namespace

std::size_t test_archive(ByteSource& source) {
  const Listing listing = list_archive(source);
  if (listing.format == "ARJ") return test_arj(source, listing);
  CallbackState state;
  state.source = &source;
  ArchiveHandle archive = open_library_reader(state);
  struct archive_entry* entry = nullptr;
  std::size_t tested = 0;
  std::array<char, 32 * 1024> scratch{};
  for (;;) {
    const int status = libarchive().read_next_header(archive.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      throw ArchiveError(library_failure(archive.get(), state));
    }
    if (libarchive().entry_filetype(entry) != AE_IFREG) continue;
    const char* path = libarchive().entry_pathname(entry);
    const std::string name = path != nullptr ? path : "";
    for (;;) {
      const la_ssize_t count =
          libarchive().read_data(archive.get(), scratch.data(), scratch.size());
      if (count == 0) break;
      if (count > 0) continue;
      // A ZIP method libarchive does not read is unpacked (and checked) here.
      const std::string member = last_name(name);
      if (listing.format == "ZIP" &&
          read_zip_member_here(source, std::span<const std::string>(&member, 1),
                               largest_decoded_member)
              .handled) {
        break;
      }
      throw ArchiveError(library_failure(archive.get(), state) + " (" + name + ")");
    }
    ++tested;
  }
  return tested;
}

void read_all_members(ByteSource& source,
                      const std::function<void(const std::string& name, const Stamp& stamp,
                                               const std::string& bytes)>& visit) {
  CallbackState state;
  state.source = &source;
  ArchiveHandle archive = open_library_reader(state);
  struct archive_entry* entry = nullptr;
  std::array<char, 32 * 1024> piece{};
  for (;;) {
    const int status = libarchive().read_next_header(archive.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      throw ArchiveError(library_failure(archive.get(), state));
    }
    if (libarchive().entry_filetype(entry) != AE_IFREG) continue;
    const char* path = libarchive().entry_pathname(entry);
    const std::string name = path != nullptr ? path : "";
    const Stamp stamp = local_stamp(libarchive().entry_mtime(entry));
    std::string bytes;
    for (;;) {
      const la_ssize_t count = libarchive().read_data(archive.get(), piece.data(), piece.size());
      if (count == 0) break;
      if (count > 0) {
        bytes.append(piece.data(), static_cast<std::size_t>(count));
        continue;
      }
      const std::string member = last_name(name);
      OwnZipRead own = read_zip_member_here(source, std::span<const std::string>(&member, 1),
                                            largest_decoded_member);
      if (!own.handled || !own.bytes) {
        throw ArchiveError(library_failure(archive.get(), state) + " (" + name + ")");
      }
      bytes = std::move(*own.bytes);
      break;
    }
    visit(name, stamp, bytes);
  }
}

std::uint32_t source_crc(ByteSource& source) {
  std::array<std::uint8_t, 64 * 1024> piece{};
  uLong crc = ::crc32(0L, Z_NULL, 0);
  std::uint64_t offset = 0;
  for (;;) {
    const std::size_t count = source.read_at(offset, piece);
    if (count == 0) break;
    crc = ::crc32(crc, piece.data(), static_cast<uInt>(count));
    offset += count;
  }
  return static_cast<std::uint32_t>(crc);
}

std::size_t name_preference(std::string_view path, std::span<const std::string> names) {
  for (std::size_t place = 0; place < names.size(); ++place) {
    if (last_name_matches(path, names[place])) return place;
  }
  return names.size();
}

std::optional<std::string> read_member(ByteSource& source, const std::string& name,
                                       std::size_t limit) {
  return read_member(source, std::span<const std::string>(&name, 1), limit);
}

std::optional<std::string> read_member(ByteSource& source, std::span<const std::string> names,
                                       std::size_t limit) {
  if (is_arj(source)) return read_arj_member(source, names, limit);
  if (OwnZipRead own = read_zip_member_here(source, names, limit); own.handled) {
    return std::move(own.bytes);
  }
  CallbackState state;
  state.source = &source;
  ArchiveHandle archive = open_library_reader(state);
  struct archive_entry* entry = nullptr;
  std::optional<std::string> best;
  std::size_t best_place = names.size();
  while (best_place > 0) {
    const int status = libarchive().read_next_header(archive.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      throw ArchiveError(library_failure(archive.get(), state));
    }
    const char* path = libarchive().entry_pathname(entry);
    if (libarchive().entry_filetype(entry) != AE_IFREG || path == nullptr) continue;
    const std::size_t place = name_preference(path, names);
    if (place >= best_place) continue;
    std::string bytes;
    std::array<char, 8192> chunk{};
    while (bytes.size() < limit) {
      const la_ssize_t count = libarchive().read_data(
          archive.get(), chunk.data(), std::min<std::size_t>(chunk.size(), limit - bytes.size()));
      if (count < 0) throw ArchiveError(library_failure(archive.get(), state));
      if (count == 0) break;
      bytes.append(chunk.data(), static_cast<std::size_t>(count));
    }
    best = std::move(bytes);
    best_place = place;
  }
  return best;
}

}  // namespace doslayer::archives
