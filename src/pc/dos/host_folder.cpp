#include "pc/dos/host_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>

namespace doslayer::pc {

namespace {

std::atomic<bool> openat2_allowed{true};
// openat2 gives EAGAIN when a rename elsewhere raced its walk; it is tried again this often
// before the open counts as failed (a host renaming without pause must not stall a call).
constexpr int retries = 64;
std::atomic<bool> openat2_missing{false};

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
  return found == by_dos_name_.end() ? nullptr : &entries_[found->second];
}

const FolderNames* FolderCache::names_of(int folder, const struct stat& status) {
  Record& record = records_[id_of(status)];
  record.last_used = ++uses_;
  if (record.read && record.trusted && same_state(record.seen, status)) return &record.names;
  if (!read_names(folder, record)) return nullptr;
  return &record.names;
}

bool FolderCache::read_names(int folder, Record& record) {
  // The clock first, then the state, then the names: a change after the state was read has a
  // stamp no earlier than this clock reading, so a state older than it (by the margin) is one
  // that any later change must alter.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  struct stat status {};
  if (::fstat(folder, &status) != 0) return false;
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return false;
  DIR* directory = ::fdopendir(listing);
  if (directory == nullptr) {
    ::close(listing);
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
    errno = read_error;
    return false;
  }
  std::sort(host_names.begin(), host_names.end());
  std::vector<std::string> dos_names = record.book.name(host_names);

  FolderNames& names = record.names;
  names.entries_.clear();
  names.entries_.reserve(host_names.size());
  names.by_dos_name_.clear();
  names.by_dos_name_.reserve(host_names.size());
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    names.by_dos_name_.emplace(dos_names[i], static_cast<std::uint32_t>(i));
    names.entries_.push_back({std::move(host_names[i]), std::move(dos_names[i])});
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

void FolderCache::drop_oldest() {
  Record* oldest = nullptr;
  for (auto& [id, record] : records_) {
    if (record.read && (oldest == nullptr || record.last_used < oldest->last_used)) {
      oldest = &record;
    }
  }
  if (oldest == nullptr) return;
  oldest->read = false;
  oldest->names = FolderNames{};
  --folders_read_;
}

}  // namespace doslayer::pc
