#include "pc/dos/host_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <mutex>

namespace doslayer::pc {

namespace {

std::atomic<bool> openat2_allowed{true};
// openat2 gives EAGAIN when a rename elsewhere raced its walk; it is tried again this often
// before the open counts as failed (a host renaming without pause must not stall a call).
constexpr int retries = 64;
std::atomic<bool> openat2_missing{false};
std::atomic<bool> inotify_allowed{true};

// Counts the forks of this process in the child, so that a folder cache can tell that it is in
// a child of the process that made its inotify instance.
std::atomic<std::uint64_t> fork_generation{0};

void count_forks() {
  static std::once_flag once;
  std::call_once(once, [] { ::pthread_atfork(nullptr, nullptr, [] { ++fork_generation; }); });
}

// Whether inotify reports every change of a folder on the file system of the open folder
// `folder`: on local file systems every change goes through this kernel, which reports it; on
// network and user-space file systems other clients' changes never reach it.
bool reports_every_change(int folder) {
  struct statfs status {};
  if (::fstatfs(folder, &status) != 0) return false;
  constexpr std::array<std::uint32_t, 14> local{
      0xEF53,      // ext2, ext3, ext4
      0x58465342,  // XFS
      0x9123683E,  // Btrfs
      0x01021994,  // tmpfs
      0x858458F6,  // ramfs
      0xF2F52010,  // F2FS
      0x794C7630,  // overlayfs
      0x2FC12FC1,  // ZFS
      0xCA451A4E,  // bcachefs
      0x52654973,  // ReiserFS
      0x3153464A,  // JFS
      0x4D44,      // FAT
      0x2011BAB0,  // exFAT
      0x5346544E,  // NTFS
  };
  const auto type = static_cast<std::uint32_t>(status.f_type);
  return std::find(local.begin(), local.end(), type) != local.end();
}

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool same_state(const struct stat& a, const struct stat& b) {
  return same_time(a.st_ctim, b.st_ctim) && same_time(a.st_mtim, b.st_mtim) &&
         a.st_size == b.st_size && a.st_nlink == b.st_nlink;
}

std::int64_t nanoseconds_of(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// How long after a folder's last change its state may still hide a further change: a change
// within the same tick of the file system's clock leaves the stamps as they were. File systems
// that stamp to the nanosecond are given 20 ms (several ticks of the kernel's coarse clock);
// one whose stamps show whole seconds only (FAT, some network file systems) 2 s.
std::int64_t unsettled_nanoseconds(const struct stat& status) {
  const bool whole_seconds = status.st_ctim.tv_nsec == 0 && status.st_mtim.tv_nsec == 0;
  return whole_seconds ? 2'000'000'000 : 20'000'000;
}

}  // namespace

void UniqueDescriptor::reset() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

void allow_openat2(bool allowed) {
  openat2_allowed = allowed;
}

int open_entry(int folder, const std::string& name, int flags, mode_t mode) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  flags |= O_NOFOLLOW;
  if (openat2_allowed && !openat2_missing) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0;; ++attempt) {
      const long descriptor = ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
      if (descriptor >= 0) return static_cast<int>(descriptor);
      if ((errno == EINTR || errno == EAGAIN) && attempt < retries) continue;
      if (errno != ENOSYS) return -1;
      openat2_missing = true;
      break;
    }
  }
  for (;;) {
    const int descriptor = ::openat(folder, name.c_str(), flags, mode);
    if (descriptor >= 0 || errno != EINTR) return descriptor;
  }
}

int open_beneath(int root, const std::string& path, int flags) {
  if (!openat2_allowed || openat2_missing) {
    errno = ELOOP;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const std::string relative = path.empty() ? std::string(".") : path;
  for (int attempt = 0;; ++attempt) {
    const long descriptor = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
    if (descriptor >= 0) return static_cast<int>(descriptor);
    if ((errno == EINTR || errno == EAGAIN) && attempt < retries) continue;
    if (errno == ENOSYS) {
      openat2_missing = true;
      errno = ELOOP;
    }
    return -1;
  }
}

std::optional<std::string> link_path(int folder, const std::string& folder_path,
                                     const std::string& name, const std::string& drive_folder) {
  std::string text(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(folder, name.c_str(), text.data(), text.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return std::nullopt;
  text.resize(static_cast<std::size_t>(length));
  if (text.front() != '/') return folder_path.empty() ? text : folder_path + "/" + text;
  if (text == drive_folder) return std::string();
  const std::string prefix = drive_folder == "/" ? drive_folder : drive_folder + "/";
  if (text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return text.substr(prefix.size());
}

const FolderNames::Entry* FolderNames::find(std::string_view dos_name) const {
  const auto found = by_dos_name_.find(dos_name);
  return found == by_dos_name_.end() ? nullptr : found->second;
}

void allow_inotify(bool allowed) {
  inotify_allowed = allowed;
}

FolderCache::FolderCache() = default;

FolderCache::~FolderCache() {
  if (notifications_ >= 0) ::close(notifications_);
}

const FolderNames* FolderCache::names_of(int folder, const struct stat& status) {
  Record& record = records_[id_of(status)];
  record.last_used = ++uses_;
  // A folder whose state is as when its names were last brought up to date, long enough after
  // its last change, has not changed since: a use costs no call at all.
  if (record.read && record.trusted && same_state(record.seen, status)) return &record.names;
  if (record.read && record.watch >= 0) {
    // Changed (or too soon to tell): what the kernel reported is applied, and the state it now
    // has becomes the one to compare with.
    apply_changes();
    if (record.read && record.watch >= 0) {
      note_state(record, status);
      return &record.names;
    }
  }
  if (!read_names(folder, id_of(status), record)) return nullptr;
  return &record.names;
}

void FolderCache::note_state(Record& record, const struct stat& status) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  const std::int64_t settled = nanoseconds_of(now) - unsettled_nanoseconds(status);
  record.trusted =
      nanoseconds_of(status.st_ctim) < settled && nanoseconds_of(status.st_mtim) < settled;
  record.seen = status;
}

bool FolderCache::read_names(int folder, const FolderId& id, Record& record) {
  // Watched from before the names are read, so that a change made while they are read is
  // reported too: applying a change the reading already shows changes nothing.
  if (record.watch < 0) watch(folder, id, record);
  // The clock first, then the state, then the names: a change after the state was read has a
  // stamp no earlier than this clock reading, so a state older than it (by the margin) is one
  // that any later change must alter.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  struct stat status {};
  const int listing = ::fstat(folder, &status) == 0
                          ? ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                          : -1;
  DIR* directory = listing < 0 ? nullptr : ::fdopendir(listing);
  if (directory == nullptr) {
    const int error = errno;
    if (listing >= 0) ::close(listing);
    stop_watching(record);
    errno = error;
    return false;
  }
  std::vector<std::string> host_names;
  host_names.reserve(record.names.entries_.size());
  errno = 0;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    host_names.emplace_back(name);
  }
  const int read_error = errno;
  ::closedir(directory);
  if (read_error != 0) {
    stop_watching(record);
    errno = read_error;
    return false;
  }
  std::sort(host_names.begin(), host_names.end());
  ++whole_readings_;
  std::vector<std::string> dos_names = record.book.name(host_names);

  FolderNames& names = record.names;
  names.by_dos_name_.clear();
  names.entries_.clear();
  names.by_dos_name_.reserve(host_names.size());
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    const auto entry = names.entries_.emplace_hint(
        names.entries_.end(),
        FolderNames::Entry{std::move(host_names[i]), std::move(dos_names[i])});
    names.by_dos_name_.emplace(entry->dos_name, &*entry);
  }
  const std::int64_t settled = nanoseconds_of(now) - unsettled_nanoseconds(status);
  record.trusted =
      nanoseconds_of(status.st_ctim) < settled && nanoseconds_of(status.st_mtim) < settled;
  record.seen = status;
  if (!record.read) {
    record.read = true;
    if (++folders_read_ > kept_folders) drop_oldest();
  }
  return true;
}

void FolderCache::watch(int folder, const FolderId& id, Record& record) {
  if (!inotify_allowed || !reports_every_change(folder)) return;
  leave_inherited_notifications();
  if (notifications_ < 0) {
    count_forks();
    notifications_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notifications_ < 0) return;
    notifications_fork_ = fork_generation.load();
  }
  // The open folder itself, through its descriptor: no name that could be swapped meanwhile.
  const std::string self = "/proc/self/fd/" + std::to_string(folder);
  const int watch = ::inotify_add_watch(
      notifications_, self.c_str(),
      IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR);
  if (watch < 0) return;
  const auto [at, added] = watched_.try_emplace(watch, id);
  if (!added && !(at->second == id)) {
    // The watch was another record's, whose folder's inode this one now has.
    const auto other = records_.find(at->second);
    if (other != records_.end()) {
      other->second.watch = -1;
      forget_names(other->second);
    }
    at->second = id;
  }
  record.watch = watch;
}

void FolderCache::stop_watching(Record& record) {
  if (record.watch < 0) return;
  if (notifications_ >= 0) ::inotify_rm_watch(notifications_, record.watch);
  watched_.erase(record.watch);
  record.watch = -1;
}

void FolderCache::leave_inherited_notifications() {
  if (notifications_ < 0 || notifications_fork_ == fork_generation.load()) return;
  // A process forked off the one that made the instance shares its queue with it, so the
  // changes it would read are not all its own: it keeps to the stamps, and its parent's
  // watches go on.
  ::close(notifications_);
  notifications_ = -1;
  for (auto& [id, record] : records_) record.watch = -1;
  watched_.clear();
}

void FolderCache::apply_changes() {
  leave_inherited_notifications();
  if (notifications_ < 0 || watched_.empty()) return;
  alignas(inotify_event) char buffer[16384];
  std::unordered_map<int, Changes> pending;
  bool overflowed = false;
  for (;;) {
    const ssize_t length = ::read(notifications_, buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) break;
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        overflowed = true;
        continue;
      }
      const auto folder = watched_.find(event->wd);
      if (folder == watched_.end()) continue;
      if ((event->mask & (IN_IGNORED | IN_DELETE_SELF)) != 0) {
        // The folder is gone, or its file system: whatever has its identity next is read anew.
        pending.erase(event->wd);
        const auto record = records_.find(folder->second);
        if (record != records_.end()) {
          record->second.watch = -1;
          forget_names(record->second);
        }
        watched_.erase(folder);
        continue;
      }
      if (event->len == 0) continue;
      const bool present = (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
      pending[event->wd][std::string(event->name)] = present;
    }
  }
  if (overflowed) {
    // Changes were lost: every watched folder is read again when next used (still watched).
    for (auto& [id, record] : records_) {
      if (record.watch >= 0) forget_names(record);
    }
    return;
  }
  for (const auto& [watch, changes] : pending) {
    const auto folder = watched_.find(watch);
    if (folder == watched_.end()) continue;
    const auto record = records_.find(folder->second);
    if (record != records_.end() && record->second.read) apply(record->second, changes);
  }
}

void FolderCache::apply(Record& record, const Changes& changes) {
  FolderNames& names = record.names;
  // Entries gone first, so that a name one of them had is free for the new ones; the new ones
  // (in bytewise order, as `changes` is) are then named as a reading of the whole folder would.
  std::vector<std::string> added;
  for (const auto& [host_name, present] : changes) {
    const auto entry = names.entries_.find(host_name);
    if (present) {
      if (entry == names.entries_.end()) added.push_back(host_name);
      continue;
    }
    if (entry == names.entries_.end()) continue;
    names.by_dos_name_.erase(entry->dos_name);
    record.book.remove(host_name);
    names.entries_.erase(entry);
  }
  if (added.empty()) return;
  const auto in_use = [&names](std::string_view dos_name) {
    return names.by_dos_name_.contains(dos_name);
  };
  std::vector<std::string> dos_names =
      record.book.add(added, in_use, names.entries_.size() + added.size());
  for (std::size_t i = 0; i < added.size(); ++i) {
    const auto entry =
        names.entries_.emplace(FolderNames::Entry{std::move(added[i]), std::move(dos_names[i])})
            .first;
    names.by_dos_name_.emplace(entry->dos_name, &*entry);
  }
}

void FolderCache::forget_names(Record& record) {
  if (!record.read) return;
  record.read = false;
  record.names = FolderNames{};
  --folders_read_;
}

void FolderCache::drop_oldest() {
  Record* oldest = nullptr;
  for (auto& [id, record] : records_) {
    if (record.read && (oldest == nullptr || record.last_used < oldest->last_used)) {
      oldest = &record;
    }
  }
  if (oldest == nullptr) return;
  stop_watching(*oldest);
  forget_names(*oldest);
}

}  // namespace doslayer::pc
