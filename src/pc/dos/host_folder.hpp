// Host folders reached through descriptors, never through path strings: an owned descriptor,
// opening one entry of an open folder without following a symbolic link, and the cache of each
// folder's host names and DOS names, kept up to date on every use (through inotify, or the
// folder's state) so that what this and other processes change is seen at once.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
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
  struct ByHostName {
    using is_transparent = void;
    bool operator()(const Entry& a, const Entry& b) const { return a.host_name < b.host_name; }
    bool operator()(const Entry& a, std::string_view b) const { return a.host_name < b; }
    bool operator()(std::string_view a, const Entry& b) const { return a < b.host_name; }
  };
  using Entries = std::set<Entry, ByHostName>;
  FolderNames() = default;
  FolderNames(FolderNames&&) = default;  // the entries' nodes, and so the views, stay put
  FolderNames& operator=(FolderNames&&) = default;
  FolderNames(const FolderNames&) = delete;
  FolderNames& operator=(const FolderNames&) = delete;
  const Entries& entries() const { return entries_; }
  // The entry whose DOS name is `dos_name` (upper case), if any.
  const Entry* find(std::string_view dos_name) const;

 private:
  friend class FolderCache;
  Entries entries_;
  std::unordered_map<std::string_view, const Entry*> by_dos_name_;  // views into entries_
};

// Makes FolderCache follow folders through inotify where the host offers it (true, the
// default) or through their stamps only (false), so that both ways can be tested on one host.
void allow_inotify(bool allowed);

// The names of every folder looked at, by folder identity, kept up to date one of two ways:
//  - watched: on a local file system, the folder is watched with inotify from before its names
//    are read, and every change the kernel reports (an entry created, deleted or renamed, by
//    this process or any other) is applied to the kept names in place when the folder is next
//    used with a state other than the one they are up to date with (or too soon after a change
//    to tell); a folder is read whole again only when the kernel's queue of changes
//    overflowed;
//  - by its stamp: elsewhere (a network file system, whose other clients' changes no watch
//    reports), or when no watch can be had, a folder's names are read again when its state
//    (change and modification time, size, link count) differs from when they were read, or
//    when they were read so soon after the folder last changed that a further change in the
//    same clock tick could leave its state unchanged (see docs/dos.md).
// The DOS names of a folder's entries are kept for the life of the cache, so an alias stays
// with its file.
class FolderCache {
 public:
  FolderCache();
  ~FolderCache();
  FolderCache(const FolderCache&) = delete;
  FolderCache& operator=(const FolderCache&) = delete;

  // The names of the folder open as `folder`, whose state the caller has just read into
  // `status`. Null when the folder cannot be read (errno set).
  const FolderNames* names_of(int folder, const struct stat& status);

  // How many times a folder's names have been read whole, all folders together: once per folder
  // that is watched, however it changes (for the tests and diagnostics).
  std::size_t whole_readings() const { return whole_readings_; }

  // The most folders whose entries are kept at once; the least recently used one's entries are
  // dropped beyond it (its DOS names stay).
  static constexpr std::size_t kept_folders = 256;

 private:
  struct Record {
    struct stat seen {};
    bool read = false;
    bool trusted = false;
    int watch = -1;  // the inotify watch, when the folder is watched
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
  // What the queued changes do to one watched folder: each name's last change, true when the
  // name is there after it.
  using Changes = std::map<std::string, bool>;
  bool read_names(int folder, const FolderId& id, Record& record);
  // Starts watching the folder open as `folder` (identity `id`) for `record`, where its file
  // system's changes all reach inotify; leaves it unwatched otherwise.
  void watch(int folder, const FolderId& id, Record& record);
  void stop_watching(Record& record);
  // In a process forked off the one that made the inotify instance: gives the instance up.
  void leave_inherited_notifications();
  // Reads every change the kernel has queued and applies it to the watched folders' names.
  void apply_changes();
  void apply(Record& record, const Changes& changes);
  // Takes `status` as the folder's state its names are up to date with, trusted when it is
  // older than a change in the same clock tick could hide.
  void note_state(Record& record, const struct stat& status);
  // Drops a folder's entries, to be read whole when it is next used (its DOS names stay).
  void forget_names(Record& record);
  void drop_oldest();

  std::unordered_map<FolderId, Record, IdHash> records_;
  std::unordered_map<int, FolderId> watched_;  // inotify watch -> folder
  int notifications_ = -1;                     // the inotify instance, when there is one
  std::uint64_t notifications_fork_ = 0;       // the process's forks when it was made
  std::uint64_t uses_ = 0;
  std::size_t folders_read_ = 0;
  std::size_t whole_readings_ = 0;
};

}  // namespace doslayer::pc
