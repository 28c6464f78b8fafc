#include "manager/archives/zip_writer.hpp"

#include <ctime>
#include <memory>
#include <set>

#include "manager/archives/arj_reader.hpp"
#include "manager/archives/bit_input.hpp"
#include "manager/archives/libarchive_functions.hpp"

namespace doslayer::archives {

namespace {

struct WriterCloser {
  void operator()(struct archive* archive) const { libarchive().write_free(archive); }
};
using WriterHandle = std::unique_ptr<struct archive, WriterCloser>;

struct EntryCloser {
  void operator()(struct archive_entry* entry) const { libarchive().entry_free(entry); }
};

// libarchive's view of the output: the bytes passed on to the caller's function; a throw is
// kept and raised again once libarchive has returned.
struct WriteState {
  const std::function<void(std::span<const std::uint8_t>)>* write = nullptr;
  std::string failure;
};

la_ssize_t write_callback(struct archive* archive, void* data, const void* buffer,
                          std::size_t length) {
  auto& state = *static_cast<WriteState*>(data);
  try {
    (*state.write)(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(buffer), length));
    return static_cast<la_ssize_t>(length);
  } catch (const ArchiveError& error) {
    state.failure = error.what();
    libarchive().set_error(archive, EIO, "%s", error.what());
    return -1;
  }
}

std::time_t moment_of(const Stamp& stamp) {
  std::tm local{};
  local.tm_year = stamp.year - 1900;
  local.tm_mon = stamp.month - 1;
  local.tm_mday = stamp.day;
  local.tm_hour = stamp.hour;
  local.tm_min = stamp.minute;
  local.tm_sec = stamp.second;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

class ZipOutput {
 public:
  explicit ZipOutput(const std::function<void(std::span<const std::uint8_t>)>& write)
      : archive_(libarchive().write_new()) {
    state_.write = &write;
    if (!archive_) throw ArchiveError("out of memory for the ZIP writer");
    libarchive().write_set_format_zip(archive_.get());
    libarchive().write_set_bytes_in_last_block(archive_.get(), 1);
    if (libarchive().write_open(archive_.get(), &state_, nullptr, write_callback, nullptr) !=
        ARCHIVE_OK) {
      fail();
    }
  }

  void add(const std::string& name, const std::string& bytes, const Stamp& stamp) {
    if (!names_.insert(name).second) throw ArchiveError("two members are named " + name);
    const std::unique_ptr<struct archive_entry, EntryCloser> entry(libarchive().entry_new());
    libarchive().entry_set_pathname(entry.get(), name.c_str());
    libarchive().entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
    libarchive().entry_set_filetype(entry.get(), AE_IFREG);
    libarchive().entry_set_perm(entry.get(), 0644);
    libarchive().entry_set_mtime(entry.get(), moment_of(stamp), 0);
    if (libarchive().write_header(archive_.get(), entry.get()) != ARCHIVE_OK) fail();
    if (!bytes.empty() && libarchive().write_data(archive_.get(), bytes.data(), bytes.size()) < 0) {
      fail();
    }
    ++count_;
  }

  std::size_t finish() {
    if (libarchive().write_close(archive_.get()) != ARCHIVE_OK) fail();
    return count_;
  }

 private:
  [[noreturn]] void fail() {
    if (!state_.failure.empty()) throw ArchiveError(state_.failure);
    const char* message = libarchive().error_string(archive_.get());
    throw ArchiveError(std::string("cannot write the ZIP: ") +
                       (message != nullptr ? message : "the writer failed"));
  }

  WriteState state_;
  WriterHandle archive_;
  std::set<std::string> names_;
  std::size_t count_ = 0;
};

std::string last_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ARJ members, each unpacked by the reader here (a member is found by its last name, so two
// with one last name cannot both be taken).
void add_arj_members(ByteSource& source, ZipOutput& output) {
  const Listing listing = list_arj(source);
  std::set<std::string> last_names;
  for (const Member& member : listing.members) {
    if (member.folder) continue;
    const std::string name = last_name(member.name);
    if (!last_names.insert(name).second) {
      throw ArchiveError("two members are named " + name + ": the ARJ cannot be repacked here");
    }
    if (member.size > largest_decoded_member) {
      throw ArchiveError(member.name + " is too large to repack here");
    }
    const std::optional<std::string> bytes =
        read_arj_member(source, std::span<const std::string>(&name, 1), largest_decoded_member);
    if (!bytes || bytes->size() != member.size) {
      throw ArchiveError("damaged archive: " + member.name + " is cut short");
    }
    output.add(member.name, *bytes, member.stamp);
  }
}

}  // namespace

std::size_t repack_as_zip(ByteSource& source, const std::optional<ExtraMember>& extra,
                          const std::function<void(std::span<const std::uint8_t>)>& write) {
  ZipOutput output(write);
  const Listing listing = list_archive(source);
  if (listing.format == "ARJ") {
    add_arj_members(source, output);
  } else {
    read_all_members(
        source, [&output](const std::string& name, const Stamp& stamp, const std::string& bytes) {
          output.add(name, bytes, stamp);
        });
  }
  if (extra) output.add(extra->name, extra->bytes, extra->stamp);
  return output.finish();
}

}  // namespace doslayer::archives
