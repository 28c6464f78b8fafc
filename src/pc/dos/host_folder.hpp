// Host folders reached through descriptors, never through path strings: an owned descriptor,
// opening one entry of an open folder without following a symbolic link, and the cache of each
// folder's host names and DOS names, checked against the folder's state on every use so that
// what other processes change is seen at once.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pc/dos/dos_names.hpp"

namespace doslayer::pc {

// A host file descriptor owned by one object and closed with it.
class UniqueDescriptor {
 public:
  UniqueDescriptor() = default;
  explicit UniqueDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~UniqueDescriptor() { reset(); }
  UniqueDescriptor(UniqueDescriptor&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, -1)) {}
  UniqueDescriptor& operator=(UniqueDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
  }
  UniqueDescriptor(const UniqueDescriptor&) = delete;
  UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;

  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }
  int release() { return std::exchange(descriptor_, -1); }
  void reset();

 private:
  int descriptor_ = -1;
};

// Opens the entry `name` of the open folder `folder`: one name as the folder lists it (never a
// path, never "." or ".."), with `flags` and, for O_CREAT, `mode`. A symbolic link is never
// followed, wherever it is: openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS |
// RESOLVE_NO_MAGICLINKS, or, where the host has no openat2 (ENOSYS), openat with O_NOFOLLOW,
// which for a single name is the same guard. Returns the descriptor, or -1 with errno set
// (ELOOP for a link).
int open_entry(int folder, const std::string& name, int flags, mode_t mode = 0);

// Opens `path` (host names separated by '/', from the folder `root`), following symbolic links
// only while every step stays beneath `root`, as the kernel checks it during the walk
// (openat2 with RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS): an absolute link, or a ".." or a link
// leading out, fails with EXDEV. Where the host has no openat2 every link is refused (ELOOP):
// no other walk can follow links and stay confined against a concurrent rename.
int open_beneath(int root, const std::string& path, int flags);

// Where the symbolic link `name` in the open folder `folder` leads, as a path from the drive's
// folder: `folder_path` is `folder`'s path from there ("" for the drive's folder itself) and
// `drive_folder` the drive's folder as mapped (absolute links must lie below it). Nothing for
// an absolute link elsewhere or an unreadable one. The result is only safe to open with
// open_beneath.
std::optional<std::string> link_path(int folder, const std::string& folder_path,
                                     const std::string& name, const std::string& drive_folder);

// Makes open_entry use the openat fallback only (false) or openat2 where the host has it (true,
// the default), so that both walks can be tested on one host. open_beneath follows it.
void allow_openat2(bool allowed);

// A folder's identity on the host.
struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

inline FolderId id_of(const struct stat& status) {
  return {status.st_dev, status.st_ino};
}

// One folder's entries with their DOS names, in bytewise order of the host names.
class FolderNames {
 public:
  struct Entry {
    std::string host_name;
    std::string dos_name;
  };
  const std::vector<Entry>& entries() const { return entries_; }
  // The entry whose DOS name is `dos_name` (upper case), if any.
  const Entry* find(std::string_view dos_name) const;

 private:
  friend class FolderCache;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> by_dos_name_;
};

// The names of every folder looked at, by folder identity. A folder's names are read again
// when its state (change and modification time, size, link count) differs from when they were
// read, or when they were read so soon after the folder last changed that a further change in
// the same clock tick could leave its state unchanged (see docs/dos.md). The DOS names of a
// folder's entries are kept for the life of the cache, so an alias stays with its file.
class FolderCache {
 public:
  // The names of the folder open as `folder`, whose state the caller has just read into
  // `status`. Null when the folder cannot be read (errno set).
  const FolderNames* names_of(int folder, const struct stat& status);

  // The most folders whose entries are kept at once; the least recently used one's entries are
  // dropped beyond it (its DOS names stay).
  static constexpr std::size_t kept_folders = 256;

 private:
  struct Record {
    struct stat seen {};
    bool read = false;
    bool trusted = false;
    std::uint64_t last_used = 0;
    FolderNames names;
    AliasBook book;
  };
  struct IdHash {
    std::size_t operator()(const FolderId& id) const {
      return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(id.inode) *
                                            0x9E3779B97F4A7C15ull ^
                                        static_cast<std::uint64_t>(id.device));
    }
  };
  bool read_names(int folder, Record& record);
  void drop_oldest();

  std::unordered_map<FolderId, Record, IdHash> records_;
  std::uint64_t uses_ = 0;
  std::size_t folders_read_ = 0;
};

}  // namespace doslayer::pc
