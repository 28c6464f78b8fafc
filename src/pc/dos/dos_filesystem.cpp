#include "pc/dos/dos_filesystem.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "pc/dos/dos_attributes.hpp"
#include "pc/dos/dos_stamp.hpp"

namespace doslayer::pc {

namespace fs = std::filesystem;

namespace {

// A host file or folder whose name starts with a dot is hidden in the Unix way; DOS sees it with
// the hidden attribute.
bool is_hidden_host_name(std::string_view host_name) {
  return !host_name.empty() && host_name.front() == '.' && host_name != "." && host_name != "..";
}

DosError error_from_errno(int number, DosError fallback) {
  switch (number) {
    case ENOENT:
      return DosError::file_not_found;
    case ENOTDIR:
      return DosError::path_not_found;
    case EMFILE:
    case ENFILE:
      return DosError::too_many_open_files;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case ENOTEMPTY:
    case ELOOP:
    case EXDEV:
      return DosError::access_denied;
    default:
      return fallback;
  }
}

bool owner_writable(const struct stat& status) {
  return (status.st_mode & S_IWUSR) != 0;
}

// The bits that user.DOSATTRIB keeps (dos_attributes.hpp); read-only is the owner's write
// permission, which the stored value only mirrors.
constexpr std::uint8_t stored_bits =
    bit_of(DosAttribute::hidden) | bit_of(DosAttribute::system) | bit_of(DosAttribute::archive);

// The attributes DOS reports for an entry in the state `status` under `host_name`, with what is
// stored for it: its kind, read-only when the owner may not write a file, hidden for a dot
// name, and hidden, system and archive as stored. With nothing stored a file has the archive
// bit (it was never backed up) and a folder none, as before anything was kept.
std::uint8_t reported_attributes(const struct stat& status, std::string_view host_name,
                                 std::optional<std::uint8_t> stored) {
  const bool folder = S_ISDIR(status.st_mode);
  std::uint8_t attributes = stored   ? static_cast<std::uint8_t>(*stored & stored_bits)
                            : folder ? std::uint8_t{0}
                                     : bit_of(DosAttribute::archive);
  if (folder) {
    attributes |= bit_of(DosAttribute::directory);
  } else if (!owner_writable(status)) {
    attributes |= bit_of(DosAttribute::read_only);
  }
  if (is_hidden_host_name(host_name)) attributes |= bit_of(DosAttribute::hidden);
  return attributes;
}

// The value stored for `attributes` (hidden, system, archive; read-only mirrored for a file;
// the directory bit for a folder, as file servers keep it).
std::uint8_t value_to_store(std::uint8_t attributes, bool folder) {
  auto value = static_cast<std::uint8_t>(attributes & stored_bits);
  if (folder) return static_cast<std::uint8_t>(value | bit_of(DosAttribute::directory));
  return static_cast<std::uint8_t>(value | (attributes & bit_of(DosAttribute::read_only)));
}

std::string joined(const std::vector<std::string>& components) {
  std::string text;
  for (const std::string& component : components) {
    if (!text.empty()) text += '\\';
    text += component;
  }
  return text;
}

DosStamp pack_stamp(std::time_t seconds) {
  std::tm local{};
  ::localtime_r(&seconds, &local);
  int year = local.tm_year + 1900;
  int month = local.tm_mon + 1;
  int day = local.tm_mday;
  int hour = local.tm_hour;
  int minute = local.tm_min;
  int second = local.tm_sec;
  if (year < 1980) {
    year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  } else if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  }
  if (second > 59) second = 59;  // a leap second
  DosStamp stamp;
  stamp.date = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  stamp.time = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  return stamp;
}

// The host time of a packed stamp. A host file time holds only real dates and times, while the
// packed fields can say hour 25 or 30 February: each such field is stored as the nearest value
// its own half can hold (see representable_stamp), so the date never moves because of the time
// or the other way round, as a calendar's normalisation would make it.
std::time_t unpack_stamp(DosStamp stamp) {
  const DosStamp stored = representable_stamp(stamp);
  std::tm local{};
  local.tm_year = ((stored.date >> 9) & 0x7F) + 80;
  local.tm_mon = ((stored.date >> 5) & 0x0F) - 1;
  local.tm_mday = stored.date & 0x1F;
  local.tm_hour = (stored.time >> 11) & 0x1F;
  local.tm_min = (stored.time >> 5) & 0x3F;
  local.tm_sec = (stored.time & 0x1F) * 2;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// The 11-byte blank-padded form of a name pattern ("*.TXT" gives "????????TXT"), read as every
// other name is (dos_component), or nothing when it is no valid name with wildcards. A star
// fills the rest of its field; DOS ignores what follows it within the field.
std::optional<std::array<char, 11>> pattern_of(std::string_view pattern) {
  const auto name = dos_component(pattern, true);
  if (!name) return std::nullopt;
  std::array<char, 11> fields;
  fields.fill(' ');
  const std::size_t dot = name->find('.');
  const auto fill = [&fields](std::string_view part, std::size_t start, std::size_t width) {
    for (std::size_t at = 0; at < part.size(); ++at) {
      if (part[at] == '*') {
        std::fill(fields.begin() + static_cast<std::ptrdiff_t>(start + at),
                  fields.begin() + static_cast<std::ptrdiff_t>(start + width), '?');
        return;
      }
      fields[start + at] = part[at];
    }
  };
  fill(std::string_view(*name).substr(0, dot), 0, 8);
  if (dot != std::string::npos) fill(std::string_view(*name).substr(dot + 1), 8, 3);
  return fields;
}

bool matches(const std::array<char, 11>& pattern, std::string_view dos_name) {
  std::array<char, 11> fields;
  fields.fill(' ');
  if (dos_name == "." || dos_name == "..") {
    for (std::size_t i = 0; i < dos_name.size(); ++i) fields[i] = '.';
  } else {
    const std::size_t dot = dos_name.find('.');
    const std::string_view base = dos_name.substr(0, dot);
    for (std::size_t i = 0; i < base.size() && i < 8; ++i) fields[i] = base[i];
    if (dot != std::string_view::npos) {
      const std::string_view extension = dos_name.substr(dot + 1);
      for (std::size_t i = 0; i < extension.size() && i < 3; ++i) fields[8 + i] = extension[i];
    }
  }
  for (std::size_t i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && pattern[i] != fields[i]) return false;
  }
  return true;
}

}  // namespace

// ---- internal records ----

// A DOS path resolved to the host: the drive, the DOS names from the root, the open host folder
// that holds the last component and, when it exists, the entry's host name and state.
struct DosFileSystem::Resolved {
  int drive = 0;
  std::vector<std::string> components;  // DOS names from the root; empty for the root
  int folder = -1;                      // the folder holding the last component (the root
                                        // itself for the root; the folder searched for a
                                        // pattern)
  UniqueDescriptor owned_folder;        // `folder` when it is not the drive's own descriptor
  FolderId folder_id;
  std::string host_name;  // the entry's host name (the DOS name for a new one)
  struct stat status {};  // the entry's state, its links not followed
  bool exists = false;
  bool directory = false;
  bool regular = false;
  std::string folder_path;  // `folder`'s path from the drive's folder, in host names
  bool link = false;        // the entry is a symbolic link (leading inside the drive)
  std::string link_path;    // then: where it leads, from the drive's folder
  std::optional<DosDevice> device;
  std::string last_pattern;      // the last component as given (searches only)
  std::vector<FolderId> walked;  // every folder from the root down, the entry too if a folder
};

namespace {

std::string joined_host_path(const std::string& folder_path, const std::string& name) {
  return folder_path.empty() ? name : folder_path + "/" + name;
}

}  // namespace

struct DosFileSystem::OpenFile {
  std::optional<DosDevice> device;
  int descriptor = -1;
  int lock_descriptor = -1;  // a second description opened for writing, for write locks
  std::uint8_t access = 0;   // 0 read, 1 write, 2 read and write
  std::uint32_t position = 0;
  struct Region {
    std::uint64_t offset;
    std::uint64_t length;
  };
  std::vector<Region> locks;
  ShareTable::Ticket sharing;    // the claim of its open mode on the file
  bool archive_checked = false;  // its first change has set the stored archive bit

  ~OpenFile() {
    if (lock_descriptor >= 0) ::close(lock_descriptor);
    if (descriptor >= 0) ::close(descriptor);
  }
};

DosFileSystem::DosFileSystem() : handles_(handle_limit) {
  for (std::uint16_t handle = 0; handle < first_file_handle; ++handle) {
    auto device = std::make_unique<OpenFile>();
    device->device = handle == 3   ? DosDevice::auxiliary
                     : handle == 4 ? DosDevice::printer
                                   : DosDevice::console;
    device->access = 2;
    handles_[handle] = std::move(device);
  }
}

DosFileSystem::~DosFileSystem() = default;

void DosFileSystem::map_drive(char letter, const fs::path& folder) {
  const char upper = upper_ascii(std::string_view(&letter, 1)).front();
  if (upper < 'A' || upper > 'Z') {
    throw std::invalid_argument(std::string("not a drive letter: '") + letter + "'");
  }
  const std::string drive_name = "drive " + std::string(1, upper) + ": folder " + folder.string();
  // The folder's own name, without trailing separators, so that a link is not followed
  // through them.
  std::string own = folder.string();
  while (own.size() > 1 && own.back() == '/') own.pop_back();
  struct stat status {};
  if (!own.empty() && ::lstat(own.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    throw std::invalid_argument(drive_name +
                                " is a symbolic link: map the folder it leads to instead");
  }
  std::error_code error;
  if (own.empty() || !fs::is_directory(own, error)) {
    throw std::invalid_argument(drive_name + " does not exist or is not a folder");
  }
  const fs::path root = fs::canonical(own, error);
  if (error) {
    throw std::invalid_argument(drive_name + " cannot be resolved: " + error.message());
  }
  // O_NOFOLLOW: the name checked above cannot have become a link meanwhile.
  UniqueDescriptor descriptor(::open(own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!descriptor.valid()) {
    const int number = errno;
    throw std::invalid_argument(
        drive_name +
        (number == ELOOP
             ? std::string(" is a symbolic link")
             : " cannot be opened: " + std::error_code(number, std::generic_category()).message()));
  }
  struct stat opened {};
  if (::fstat(descriptor.get(), &opened) != 0) {
    throw std::invalid_argument(drive_name + " cannot be read");
  }
  const int drive = upper - 'A';
  drives_[drive] = Drive{root, std::move(descriptor), id_of(opened)};
  current_directories_[drive].clear();
  if (!drives_[current_drive_]) current_drive_ = drive;
}

bool DosFileSystem::drive_mapped(int drive) const {
  return drive >= 0 && drive < drive_count && drives_[drive].has_value();
}

std::optional<fs::path> DosFileSystem::drive_folder(char letter) const {
  const int drive = upper_ascii(std::string_view(&letter, 1)).front() - 'A';
  if (!drive_mapped(drive)) return std::nullopt;
  return drives_[drive]->folder;
}

void DosFileSystem::select_drive(int drive) {
  if (drive_mapped(drive)) current_drive_ = drive;
}

// Resolves a DOS path: the text is read into DOS names (".", ".." and the current directory
// applied as text, never above the root), then the host folders are walked from the drive's
// descriptor one name at a time, each name looked up in the folder's cached names and opened
// with open_entry, so no symbolic link is ever followed but through open_beneath.
DosResult<DosFileSystem::Resolved> DosFileSystem::resolve(std::string_view path,
                                                          PathLookup lookup) {
  std::optional<DosPath> parsed =
      parse_dos_path(path, lookup, current_drive_, current_directories_);
  // DOS's path parser reports a drive that is not there as a path not found.
  if (!parsed || !drive_mapped(parsed->drive)) return {DosError::path_not_found, {}};
  DosResult<Resolved> result;
  Resolved& resolved = result.value;
  const Drive& drive = *drives_[parsed->drive];
  resolved.drive = parsed->drive;
  resolved.components = std::move(parsed->components);
  resolved.last_pattern = std::move(parsed->last_pattern);
  resolved.folder = drive.descriptor.get();
  resolved.folder_id = drive.id;
  resolved.walked.push_back(drive.id);
  resolved.exists = true;
  resolved.directory = true;
  const bool pattern = lookup == PathLookup::folder_of_pattern;
  const std::size_t count = resolved.components.size();
  // The root alone (a change to "") needs nothing of the host: its identity is known.
  if (count == 0 && !pattern) return result;
  struct stat folder_status {};
  result.error = walk_folders(resolved, pattern ? count : count - 1, folder_status);
  if (!result.ok() || pattern) return result;
  if (parsed->wildcard_name) {
    result.error = DosError::file_not_found;
    return result;
  }
  result.error = look_at_entry(resolved, folder_status);
  return result;
}

DosError DosFileSystem::walk_folders(Resolved& resolved, std::size_t folders,
                                     struct stat& folder_status) {
  int at = drives_[resolved.drive]->descriptor.get();
  UniqueDescriptor owned;
  if (::fstat(at, &folder_status) != 0) return DosError::access_denied;
  resolved.status = folder_status;
  for (std::size_t index = 0; index < folders; ++index) {
    const auto entry = look_up(at, folder_status, resolved.components[index]);
    if (!entry.ok()) return entry.error;
    if (entry.value == nullptr) return DosError::path_not_found;
    auto next = open_sub_folder(resolved.drive, at, resolved.folder_path, entry.value->host_name);
    if (!next.ok()) return next.error;
    resolved.folder_path = std::move(next.value.path);
    owned = std::move(next.value.descriptor);
    at = owned.get();
    if (::fstat(at, &folder_status) != 0) return DosError::access_denied;
    resolved.walked.push_back(id_of(folder_status));
    resolved.status = folder_status;
  }
  resolved.folder = at;
  resolved.owned_folder = std::move(owned);
  resolved.folder_id = resolved.walked.back();
  return DosError::none;
}

DosResult<DosFileSystem::SubFolder> DosFileSystem::open_sub_folder(int drive, int folder,
                                                                   const std::string& folder_path,
                                                                   const std::string& host_name) {
  SubFolder sub;
  sub.descriptor =
      UniqueDescriptor(open_entry(folder, host_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  sub.path = joined_host_path(folder_path, host_name);
  if (sub.descriptor.valid()) return {DosError::none, std::move(sub)};
  const int number = errno;
  struct stat status {};
  if (::fstatat(folder, host_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(status.st_mode)) {
      // A link is followed only as far as the kernel confirms it stays in the drive.
      const Drive& root = *drives_[drive];
      const auto leads = link_path(folder, folder_path, host_name, root.folder.native());
      if (!leads) return {DosError::access_denied, {}};
      sub.descriptor = UniqueDescriptor(
          open_beneath(root.descriptor.get(), *leads, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!sub.descriptor.valid()) {
        return {errno == ENOTDIR ? DosError::path_not_found : DosError::access_denied, {}};
      }
      sub.path = *leads;
      return {DosError::none, std::move(sub)};
    }
    if (!S_ISDIR(status.st_mode)) return {DosError::path_not_found, {}};
  }
  if (number == ENOENT || number == ENOTDIR) return {DosError::path_not_found, {}};
  return {error_from_errno(number, DosError::access_denied), {}};
}

DosResult<const FolderNames::Entry*> DosFileSystem::look_up(int folder, const struct stat& status,
                                                            std::string_view dos_name) {
  const FolderNames* names = folders_.names_of(folder, status);
  if (names == nullptr) return {DosError::access_denied, nullptr};
  return {DosError::none, names->find(dos_name)};
}

DosError DosFileSystem::look_at_entry(Resolved& resolved, const struct stat& folder_status) {
  const std::string& name = resolved.components.back();
  resolved.exists = false;
  resolved.directory = false;
  resolved.host_name = name;
  const auto found = look_up(resolved.folder, folder_status, name);
  if (!found.ok()) return found.error;
  const FolderNames::Entry* entry = found.value;
  if (entry == nullptr) {
    // Host files named like a device have aliases, so a device name never finds an entry.
    resolved.device = dos_device_name(name);
    return DosError::none;
  }
  struct stat status {};
  if (::fstatat(resolved.folder, entry->host_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return DosError::none;  // gone since the folder was read
    return DosError::access_denied;
  }
  if (S_ISLNK(status.st_mode)) {
    const Drive& drive = *drives_[resolved.drive];
    const auto leads =
        link_path(resolved.folder, resolved.folder_path, entry->host_name, drive.folder.native());
    if (!leads) return DosError::access_denied;
    const UniqueDescriptor target(open_beneath(drive.descriptor.get(), *leads, O_PATH | O_CLOEXEC));
    if (!target.valid() || ::fstat(target.get(), &status) != 0) return DosError::access_denied;
    resolved.link = true;
    resolved.link_path = *leads;
  }
  resolved.host_name = entry->host_name;
  resolved.status = status;
  resolved.exists = true;
  resolved.directory = S_ISDIR(status.st_mode);
  resolved.regular = S_ISREG(status.st_mode);
  if (resolved.directory) resolved.walked.push_back(id_of(status));
  return DosError::none;
}

bool DosFileSystem::holds_current_directory(const FolderId& id, bool or_above) {
  for (int drive = 0; drive < drive_count; ++drive) {
    if (!drives_[drive]) continue;
    const auto current =
        resolve(std::string(1, static_cast<char>('A' + drive)) + ":.", PathLookup::entry);
    if (!current.ok() || !current.value.exists) continue;
    const auto& walked = current.value.walked;
    if (or_above ? std::find(walked.begin(), walked.end(), id) != walked.end()
                 : walked.back() == id) {
      return true;
    }
  }
  return false;
}

int DosFileSystem::open_target(const Resolved& resolved, int flags) {
  if (resolved.link) {
    return open_beneath(drives_[resolved.drive]->descriptor.get(), resolved.link_path, flags);
  }
  return open_entry(resolved.folder, resolved.host_name, flags);
}

std::optional<std::uint16_t> DosFileSystem::free_handle() const {
  for (std::uint16_t handle = first_file_handle; handle < handle_limit; ++handle) {
    if (!handles_[handle]) return handle;
  }
  return std::nullopt;
}

DosFileSystem::OpenFile* DosFileSystem::file_of(std::uint16_t handle) {
  return handle < handles_.size() ? handles_[handle].get() : nullptr;
}

bool DosFileSystem::handle_open(std::uint16_t handle) const {
  return handle < handles_.size() && handles_[handle] != nullptr;
}

std::optional<DosDevice> DosFileSystem::device_of(std::uint16_t handle) const {
  if (!handle_open(handle)) return std::nullopt;
  return handles_[handle]->device;
}

DosError DosFileSystem::change_directory(std::string_view path) {
  const auto resolved = resolve(path, PathLookup::entry);
  if (!resolved.ok()) return resolved.error;
  const Resolved& target = resolved.value;
  if (target.device) return DosError::path_not_found;
  if (!target.exists) return DosError::path_not_found;
  if (!target.directory) return DosError::access_denied;  // a file: AX says 3, 59h says 5
  if (joined(target.components).size() >= max_directory_bytes) return DosError::path_not_found;
  current_directories_[target.drive] = target.components;
  return DosError::none;
}

DosError DosFileSystem::make_directory(std::string_view path) {
  const auto resolved = resolve(path, PathLookup::entry);
  if (!resolved.ok()) return resolved.error;
  const Resolved& target = resolved.value;
  if (target.components.empty() || target.device || target.exists) return DosError::access_denied;
  if (joined(target.components).size() >= max_directory_bytes) return DosError::access_denied;
  if (::mkdirat(target.folder, target.host_name.c_str(), 0777) != 0) {
    return errno == ENOENT ? DosError::path_not_found : DosError::access_denied;
  }
  return DosError::none;
}

DosError DosFileSystem::remove_directory(std::string_view path) {
  const auto resolved = resolve(path, PathLookup::entry);
  if (!resolved.ok()) return resolved.error;
  const Resolved& target = resolved.value;
  if (target.device || !target.exists) return DosError::path_not_found;
  if (!target.directory) return DosError::access_denied;  // a file
  // The current directory of any drive, the root included, before anything else.
  if (holds_current_directory(target.walked.back(), false)) return DosError::current_directory;
  if (target.components.empty()) return DosError::access_denied;  // the root
  // Removes the entry itself, in its folder: never a folder a link leads to.
  if (::unlinkat(target.folder, target.host_name.c_str(), AT_REMOVEDIR) != 0) {
    return errno == ENOENT ? DosError::path_not_found : DosError::access_denied;
  }
  return DosError::none;
}

DosResult<std::string> DosFileSystem::current_directory(int drive) const {
  const int index = drive == 0 ? current_drive_ : drive - 1;
  if (!drive_mapped(index)) return {DosError::invalid_drive, {}};
  return {DosError::none, joined(current_directories_[index])};
}

namespace {

int access_flags(std::uint8_t access) {
  return (access == 0   ? O_RDONLY
          : access == 1 ? O_WRONLY
                        : O_RDWR) |
         O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
}

}  // namespace

DosResult<std::uint16_t> DosFileSystem::open(std::string_view path, std::uint8_t mode) {
  const std::uint8_t access = mode & 0x07;
  const std::optional<SharingMode> sharing = sharing_mode_of(mode);
  if (access > 2 || !sharing) return {DosError::invalid_access_code, 0};
  const auto resolved = resolve(path, PathLookup::entry_to_open);
  if (!resolved.ok()) return {resolved.error, 0};
  const Resolved& target = resolved.value;
  const auto handle = free_handle();
  if (target.device) {
    if (!handle) return {DosError::too_many_open_files, 0};
    auto file = std::make_unique<OpenFile>();
    file->device = target.device;
    file->access = access;
    handles_[*handle] = std::move(file);
    return {DosError::none, *handle};
  }
  if (!target.exists) return {DosError::file_not_found, 0};
  if (!target.regular || target.components.empty()) return {DosError::access_denied, 0};
  if (access != 0 && !owner_writable(target.status)) return {DosError::access_denied, 0};
  if (!handle) return {DosError::too_many_open_files, 0};
  UniqueDescriptor descriptor(open_target(target, access_flags(access)));
  if (!descriptor.valid()) return {error_from_errno(errno, DosError::access_denied), 0};
  // What was opened is checked again: the name may have been swapped since it was looked up.
  struct stat status {};
  if (::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      (access != 0 && !owner_writable(status))) {
    return {DosError::access_denied, 0};
  }
  auto ticket =
      sharing_.claim(descriptor.get(), status, claim_of(access, *sharing, !owner_writable(status)));
  if (!ticket) return {DosError::sharing_violation, 0};
  auto file = std::make_unique<OpenFile>();
  file->descriptor = descriptor.release();
  file->access = access;
  file->sharing = std::move(*ticket);
  handles_[*handle] = std::move(file);
  return {DosError::none, *handle};
}

DosResult<std::uint16_t> DosFileSystem::create(std::string_view path, std::uint8_t attributes,
                                               bool only_new, std::uint8_t mode) {
  const std::uint8_t access = mode & 0x07;
  const std::optional<SharingMode> sharing = sharing_mode_of(mode);
  if (access > 2 || !sharing) return {DosError::invalid_access_code, 0};
  const auto resolved = resolve(path, PathLookup::entry);
  if (!resolved.ok()) return {resolved.error, 0};
  const Resolved& target = resolved.value;
  const auto handle = free_handle();
  if (!handle) return {DosError::too_many_open_files, 0};
  if (target.device) {
    auto file = std::make_unique<OpenFile>();
    file->device = target.device;
    file->access = access;
    handles_[*handle] = std::move(file);
    return {DosError::none, *handle};
  }
  if (target.components.empty()) return {DosError::access_denied, 0};
  if ((attributes & (bit_of(DosAttribute::volume_label) | bit_of(DosAttribute::directory))) != 0) {
    return {DosError::access_denied, 0};
  }
  if (only_new && target.exists) return {DosError::file_exists, 0};
  if (target.exists && (!target.regular || !owner_writable(target.status))) {
    return {DosError::access_denied, 0};
  }
  // An existing file is opened without truncation, checked, then truncated; a new one is made
  // with O_EXCL. A name that appears or goes meanwhile is taken as it is then, once.
  bool exists = target.exists;
  UniqueDescriptor descriptor;
  for (int attempt = 0; attempt < 2 && !descriptor.valid(); ++attempt) {
    if (exists) {
      descriptor = UniqueDescriptor(open_target(target, access_flags(2)));
      if (!descriptor.valid() && errno == ENOENT) exists = false;
    } else {
      descriptor = UniqueDescriptor(
          open_entry(target.folder, target.host_name, access_flags(2) | O_CREAT | O_EXCL, 0666));
      if (!descriptor.valid() && errno == EEXIST) {
        // Create-new (5Bh) never takes over a name that appeared meanwhile.
        if (only_new) return {DosError::file_exists, 0};
        exists = true;
      }
    }
  }
  if (!descriptor.valid()) return {error_from_errno(errno, DosError::access_denied), 0};
  struct stat status {};
  if (::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      !owner_writable(status)) {
    return {DosError::access_denied, 0};
  }
  // The open's claim comes before the truncation: a file another handle keeps from this open
  // stays as it is.
  auto ticket = sharing_.claim(descriptor.get(), status, claim_of(access, *sharing, false));
  if (!ticket) return {DosError::sharing_violation, 0};
  if (exists && status.st_size != 0 && ::ftruncate(descriptor.get(), 0) != 0) {
    return {DosError::access_denied, 0};
  }
  if ((attributes & bit_of(DosAttribute::read_only)) != 0) {
    ::fchmod(descriptor.get(),
             status.st_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH) & 07777);
  }
  // A file made or emptied has the archive bit and the hidden and system bits asked for; they
  // are stored when one of those is asked or the file had a value stored already.
  const auto created_attributes =
      static_cast<std::uint8_t>(attributes | bit_of(DosAttribute::archive));
  if ((attributes & (bit_of(DosAttribute::hidden) | bit_of(DosAttribute::system))) != 0 ||
      (exists && stored_dos_attributes(descriptor.get()))) {
    store_dos_attributes(descriptor.get(), value_to_store(created_attributes, false));
  }
  auto file = std::make_unique<OpenFile>();
  file->descriptor = descriptor.release();
  file->access = access;
  file->archive_checked = true;
  file->sharing = std::move(*ticket);
  handles_[*handle] = std::move(file);
  return {DosError::none, *handle};
}

DosError DosFileSystem::remove_file(std::string_view path) {
  const auto resolved = resolve(path, PathLookup::entry);
  if (!resolved.ok()) return resolved.error;
  const Resolved& target = resolved.value;
  if (target.device) return DosError::access_denied;
  if (!target.exists) return DosError::file_not_found;
  // Folders, and what DOS cannot see or open (FIFOs, sockets, device nodes), are refused.
  if (!target.regular || target.components.empty()) return DosError::access_denied;
  if (!owner_writable(target.status)) return DosError::access_denied;
  if (::unlinkat(target.folder, target.host_name.c_str(), 0) != 0) {
    return error_from_errno(errno, DosError::access_denied);
  }
  return DosError::none;
}

DosError DosFileSystem::rename(std::string_view old_path, std::string_view new_path) {
  const auto from = resolve(old_path, PathLookup::entry);
  if (!from.ok()) return from.error;
  const auto to = resolve(new_path, PathLookup::entry);
  if (!to.ok()) return to.error;
  const Resolved& source = from.value;
  const Resolved& destination = to.value;
  if (source.drive != destination.drive) return DosError::not_same_device;
  if (source.device || destination.device) return DosError::access_denied;
  if (!source.exists) return DosError::file_not_found;
  if (source.components.empty() || destination.components.empty()) return DosError::access_denied;
  if (!source.regular && !source.directory) return DosError::access_denied;
  if (destination.exists) return DosError::access_denied;
  if (source.directory) {
    if (!(source.folder_id == destination.folder_id)) return DosError::access_denied;
    if (holds_current_directory(source.walked.back(), true)) return DosError::current_directory;
  }
  // Never replace an entry: a name that appeared meanwhile makes the rename fail.
  if (::renameat2(source.folder, source.host_name.c_str(), destination.folder,
                  destination.host_name.c_str(), RENAME_NOREPLACE) != 0) {
    return errno == ENOENT ? DosError::file_not_found : DosError::access_denied;
  }
  return DosError::none;
}

DosResult<std::uint8_t> DosFileSystem::get_attributes(std::string_view path) {
  const auto resolved = resolve(path, PathLookup::entry);
  if (!resolved.ok()) return {resolved.error, 0};
  const Resolved& target = resolved.value;
  if (target.device || !target.exists) return {DosError::file_not_found, 0};
  if (target.components.empty()) return {DosError::path_not_found, 0};
  if (!target.directory && !target.regular) return {DosError::access_denied, 0};
  return {DosError::none,
          reported_attributes(target.status, target.host_name, stored_attributes_of(target))};
}

std::optional<std::uint8_t> DosFileSystem::stored_attributes_of(const Resolved& resolved) {
  if (!resolved.link) return stored_dos_attributes(resolved.folder, resolved.host_name);
  const UniqueDescriptor target(open_target(resolved, O_PATH | O_CLOEXEC));
  if (!target.valid()) return std::nullopt;
  return stored_dos_attributes(target.get());
}

DosError DosFileSystem::set_attributes(std::string_view path, std::uint8_t attributes) {
  const auto resolved = resolve(path, PathLookup::entry);
  if (!resolved.ok()) return resolved.error;
  const Resolved& target = resolved.value;
  if (target.device) return DosError::access_denied;
  if (!target.exists) return DosError::file_not_found;
  if (target.components.empty()) return DosError::path_not_found;
  if ((attributes & (bit_of(DosAttribute::volume_label) | bit_of(DosAttribute::directory))) != 0) {
    return DosError::access_denied;
  }
  // Hidden, system and archive are stored (dos_attributes.hpp) when they differ from what the
  // entry shows without a value, or when it has one; where the file system keeps no extended
  // attributes they are accepted and change nothing.
  const auto store = [&] {
    const UniqueDescriptor entry(open_target(target, O_PATH | O_CLOEXEC));
    struct stat status {};
    if (!entry.valid() || ::fstat(entry.get(), &status) != 0 ||
        S_ISDIR(status.st_mode) != target.directory) {
      return;
    }
    const std::uint8_t shown_without = target.directory ? 0 : bit_of(DosAttribute::archive);
    if ((attributes & stored_bits) == shown_without && !stored_dos_attributes(entry.get())) return;
    store_dos_attributes(entry.get(), value_to_store(attributes, target.directory));
  };
  if (target.directory) {
    store();  // the read-only bit means nothing for a folder
    return DosError::none;
  }
  if (!target.regular) return DosError::access_denied;
  const auto wanted = [attributes](mode_t mode) {
    mode &= 07777;
    if ((attributes & bit_of(DosAttribute::read_only)) != 0) {
      return static_cast<mode_t>(mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH));
    }
    return static_cast<mode_t>(mode | S_IWUSR);
  };
  // The mode is changed through a descriptor of the file itself; a file the owner may not read
  // is changed by name in its folder, the name's link never followed.
  const UniqueDescriptor descriptor(
      open_target(target, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (descriptor.valid()) {
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
      return DosError::access_denied;
    }
    const mode_t mode = wanted(status.st_mode);
    if (mode != (status.st_mode & 07777) && ::fchmod(descriptor.get(), mode) != 0) {
      return DosError::access_denied;
    }
    store();
    return DosError::none;
  }
  if (errno != EACCES || target.link) return DosError::access_denied;
  const mode_t mode = wanted(target.status.st_mode);
  if (mode != (target.status.st_mode & 07777) &&
      ::fchmodat(target.folder, target.host_name.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0) {
    return DosError::access_denied;
  }
  store();
  return DosError::none;
}

namespace {

// Whether a byte of offset..offset+length-1 is locked through another description of the file
// than the ones `file` locks with: another handle of this program or another program's. The
// locks are the host's open-file-description locks, so one probe over the range sees them all.
// A host that cannot tell (a file system without such locks) has none to honour.
template <typename OpenFile>
bool locked_by_another(const OpenFile& file, std::uint64_t offset, std::uint64_t length) {
  if (length == 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;  // conflicts with every other lock, read or write
  probe.l_whence = SEEK_SET;
  probe.l_start = static_cast<off_t>(offset);
  probe.l_len = static_cast<off_t>(length);
  const int descriptor = file.lock_descriptor >= 0 ? file.lock_descriptor : file.descriptor;
  if (::fcntl(descriptor, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

}  // namespace

DosError DosFileSystem::close(std::uint16_t handle) {
  if (!handle_open(handle)) return DosError::invalid_handle;
  // The standard devices stay in place, so that files always get handles from 5 up.
  if (handle < first_file_handle) return DosError::none;
  handles_[handle].reset();  // closing the descriptions drops their locks
  return DosError::none;
}

DosResult<std::uint16_t> DosFileSystem::read(std::uint16_t handle, std::span<std::uint8_t> buffer) {
  OpenFile* file = file_of(handle);
  if (file == nullptr) return {DosError::invalid_handle, 0};
  if (file->access == 1) return {DosError::access_denied, 0};
  if (file->device) return {DosError::none, 0};  // devices have no input here: end of file
  if (locked_by_another(*file, file->position, buffer.size())) return {DosError::lock_violation, 0};
  std::size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t got = ::pread(file->descriptor, buffer.data() + total, buffer.size() - total,
                                static_cast<off_t>(file->position) + static_cast<off_t>(total));
    if (got < 0) {
      if (errno == EINTR) continue;
      if (total == 0) return {DosError::access_denied, 0};
      break;
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  file->position = static_cast<std::uint32_t>(file->position + total);
  return {DosError::none, static_cast<std::uint16_t>(total)};
}

DosResult<std::uint16_t> DosFileSystem::write(std::uint16_t handle,
                                              std::span<const std::uint8_t> bytes) {
  OpenFile* file = file_of(handle);
  if (file == nullptr) return {DosError::invalid_handle, 0};
  if (file->access == 0) return {DosError::access_denied, 0};
  if (file->device) return {DosError::none, static_cast<std::uint16_t>(bytes.size())};
  if (bytes.empty()) {
    if (::ftruncate(file->descriptor, static_cast<off_t>(file->position)) != 0) {
      return {DosError::access_denied, 0};
    }
    mark_changed(*file);
    return {DosError::none, 0};
  }
  // A DOS file ends at 4 GiB - 1: a write that would pass it writes nothing.
  if (static_cast<std::uint64_t>(file->position) + bytes.size() > 0xFFFFFFFFull) {
    return {DosError::access_denied, 0};
  }
  if (locked_by_another(*file, file->position, bytes.size())) return {DosError::lock_violation, 0};
  std::size_t total = 0;
  while (total < bytes.size()) {
    const ssize_t put = ::pwrite(file->descriptor, bytes.data() + total, bytes.size() - total,
                                 static_cast<off_t>(file->position) + static_cast<off_t>(total));
    if (put < 0) {
      if (errno == EINTR) continue;
      if (total == 0 && errno != ENOSPC) return {DosError::access_denied, 0};
      break;  // a full disk: DOS reports the bytes written so far
    }
    if (put == 0) break;
    total += static_cast<std::size_t>(put);
  }
  if (total > 0) mark_changed(*file);
  file->position = static_cast<std::uint32_t>(file->position + total);
  return {DosError::none, static_cast<std::uint16_t>(total)};
}

void DosFileSystem::mark_changed(OpenFile& file) {
  // The first change through a handle sets the stored archive bit, as DOS sets it when a file
  // is written; a file with nothing stored shows the bit anyway and is left so.
  if (file.archive_checked) return;
  file.archive_checked = true;
  const auto stored = stored_dos_attributes(file.descriptor);
  if (stored && (*stored & bit_of(DosAttribute::archive)) == 0) {
    store_dos_attributes(file.descriptor,
                         static_cast<std::uint8_t>(*stored | bit_of(DosAttribute::archive)));
  }
}

DosResult<std::uint32_t> DosFileSystem::seek(std::uint16_t handle, std::uint8_t origin,
                                             std::int32_t distance) {
  OpenFile* file = file_of(handle);
  if (file == nullptr) return {DosError::invalid_handle, 0};
  if (origin > 2) return {DosError::invalid_function, 0};
  if (file->device) return {DosError::none, 0};
  std::uint32_t base = 0;
  if (origin == 1) {
    base = file->position;
  } else if (origin == 2) {
    struct stat status {};
    if (::fstat(file->descriptor, &status) != 0) return {DosError::invalid_handle, 0};
    base = static_cast<std::uint32_t>(std::min<off_t>(status.st_size, 0xFFFFFFFF));
  }
  // Positions are 32-bit and wrap, as in DOS: a seek before the start is not an error.
  file->position = base + static_cast<std::uint32_t>(distance);
  return {DosError::none, file->position};
}

DosResult<DosStamp> DosFileSystem::get_stamp(std::uint16_t handle) {
  OpenFile* file = file_of(handle);
  if (file == nullptr) return {DosError::invalid_handle, {}};
  if (file->device) return {DosError::invalid_function, {}};
  struct stat status {};
  if (::fstat(file->descriptor, &status) != 0) return {DosError::invalid_handle, {}};
  return {DosError::none, pack_stamp(status.st_mtim.tv_sec)};
}

DosError DosFileSystem::set_stamp(std::uint16_t handle, DosStamp stamp) {
  OpenFile* file = file_of(handle);
  if (file == nullptr) return DosError::invalid_handle;
  if (file->device) return DosError::invalid_function;
  const std::time_t seconds = unpack_stamp(stamp);
  if (seconds == static_cast<std::time_t>(-1)) return DosError::invalid_function;
  // Only the modification time changes; the access time is left alone.
  const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  if (::futimens(file->descriptor, times) != 0) return DosError::access_denied;
  return DosError::none;
}

DosError DosFileSystem::lock(std::uint16_t handle, std::uint8_t mode, std::uint32_t offset,
                             std::uint32_t length) {
  if (mode > 1) return DosError::invalid_function;
  OpenFile* file = file_of(handle);
  if (file == nullptr) return DosError::invalid_handle;
  if (file->device) return DosError::invalid_function;
  if (length == 0) return DosError::lock_violation;
  const std::uint64_t start = offset;
  const std::uint64_t size = length;
  const auto overlaps = [&](const OpenFile::Region& region) {
    return start < region.offset + region.length && region.offset < start + size;
  };
  struct flock request {};
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(start);
  request.l_len = static_cast<off_t>(size);
  if (mode == 1) {
    const auto found = std::find_if(file->locks.begin(), file->locks.end(), [&](const auto& r) {
      return r.offset == start && r.length == size;
    });
    if (found == file->locks.end()) return DosError::lock_violation;
    request.l_type = F_UNLCK;
    const int descriptor = file->lock_descriptor >= 0 ? file->lock_descriptor : file->descriptor;
    ::fcntl(descriptor, F_OFD_SETLK, &request);
    file->locks.erase(found);
    return DosError::none;
  }
  if (std::any_of(file->locks.begin(), file->locks.end(), overlaps)) {
    return DosError::lock_violation;
  }
  // A write lock needs a description open for writing. A handle opened for reading gets one of
  // its own, opened for writing (nothing is truncated); a file that cannot be opened so is
  // locked with a read lock, which still stops other programs' write locks.
  int descriptor = file->descriptor;
  short type = F_WRLCK;
  if (file->access == 0) {
    if (file->lock_descriptor < 0) {
      const std::string self = "/proc/self/fd/" + std::to_string(file->descriptor);
      file->lock_descriptor = ::open(self.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    }
    if (file->lock_descriptor >= 0) {
      descriptor = file->lock_descriptor;
    } else {
      type = F_RDLCK;
    }
  }
  request.l_type = type;
  if (::fcntl(descriptor, F_OFD_SETLK, &request) != 0) {
    return errno == ENOLCK ? DosError::sharing_buffer_overflow : DosError::lock_violation;
  }
  file->locks.push_back({start, size});
  return DosError::none;
}

DosResult<std::vector<DosDirectoryEntry>> DosFileSystem::find(std::string_view pattern,
                                                              std::uint8_t attributes) {
  const auto resolved = resolve(pattern, PathLookup::folder_of_pattern);
  if (!resolved.ok()) return {resolved.error, {}};
  const Resolved& folder = resolved.value;
  const auto fields = pattern_of(folder.last_pattern);
  if (!fields) return {DosError::path_not_found, {}};
  std::vector<DosDirectoryEntry> entries;
  // A search for the volume label alone finds nothing: the drives have no label.
  if (attributes == bit_of(DosAttribute::volume_label)) return {DosError::no_more_files, {}};
  const bool with_directories = (attributes & bit_of(DosAttribute::directory)) != 0;
  // Hidden and system entries are found only by a search that asks for them, as DOS does.
  const auto left_out = static_cast<std::uint8_t>(
      (bit_of(DosAttribute::hidden) | bit_of(DosAttribute::system)) & ~attributes);
  const auto add = [&](std::string_view dos_name, std::string_view host_name,
                       const struct stat& status, std::uint8_t found_attributes) {
    DosDirectoryEntry& entry = entries.emplace_back();
    entry.dos_name = dos_name;
    entry.host_name = host_name;
    entry.stamp = pack_stamp(status.st_mtim.tv_sec);
    entry.attributes = found_attributes;
    if (!S_ISDIR(status.st_mode)) {
      entry.size_bytes = static_cast<std::uint32_t>(std::min<off_t>(status.st_size, 0xFFFFFFFF));
    }
  };
  if (with_directories && !folder.components.empty()) {
    for (const char* dots : {".", ".."}) {
      if (matches(*fields, dots)) add(dots, dots, folder.status, bit_of(DosAttribute::directory));
    }
  }
  const FolderNames* names = folders_.names_of(folder.folder, folder.status);
  if (names == nullptr) return {DosError::access_denied, {}};
  stored_attributes_.make_room(names->entries().size());
  // Each entry's state is read in the open folder; FIFOs, sockets, device nodes and links that
  // lead outside are not shown.
  const auto consider = [&](const FolderNames::Entry& entry) {
    if (!matches(*fields, entry.dos_name)) return;
    struct stat status {};
    if (::fstatat(folder.folder, entry.host_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return;
    }
    std::optional<std::uint8_t> stored;
    if (S_ISLNK(status.st_mode)) {
      // Shown as what it leads to, when that is inside the drive.
      const auto leads = link_path(folder.folder, folder.folder_path, entry.host_name,
                                   drives_[folder.drive]->folder.native());
      if (!leads) return;
      const UniqueDescriptor target(
          open_beneath(drives_[folder.drive]->descriptor.get(), *leads, O_PATH | O_CLOEXEC));
      if (!target.valid() || ::fstat(target.get(), &status) != 0) return;
      stored =
          stored_attributes_.stored(status, [&] { return stored_dos_attributes(target.get()); });
    } else {
      stored = stored_attributes_.stored(
          status, [&] { return stored_dos_attributes(folder.folder, entry.host_name); });
    }
    if (S_ISDIR(status.st_mode) ? !with_directories : !S_ISREG(status.st_mode)) return;
    const std::uint8_t found = reported_attributes(status, entry.host_name, stored);
    if ((found & left_out) != 0) return;
    add(entry.dos_name, entry.host_name, status, found);
  };
  const bool wildcards = std::find(fields->begin(), fields->end(), '?') != fields->end();
  if (wildcards) {
    entries.reserve(entries.size() + names->entries().size());
    for (const FolderNames::Entry& entry : names->entries()) consider(entry);
  } else if (const auto* entry = names->find(dos_component(folder.last_pattern, true).value())) {
    consider(*entry);  // one name: looked up, not searched for
  }
  if (entries.empty()) return {DosError::no_more_files, {}};
  return {DosError::none, std::move(entries)};
}

DosResult<DosFileSystem::SpaceInfo> DosFileSystem::free_space(int drive) const {
  const int index = drive == 0 ? current_drive_ : drive - 1;
  if (!drive_mapped(index)) return {DosError::invalid_drive, {}};
  struct statvfs status {};
  if (::fstatvfs(drives_[index]->descriptor.get(), &status) != 0)
    return {DosError::invalid_drive, {}};
  const std::uint64_t total = static_cast<std::uint64_t>(status.f_blocks) * status.f_frsize;
  const std::uint64_t available = static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
  // 512-byte sectors, clusters of 1 to 64 sectors, at most 65524 clusters: DOS 5's largest
  // drive (2 GiB); a larger file system is reported as that.
  constexpr std::uint64_t sector_bytes = 512;
  constexpr std::uint64_t max_clusters = 65524;
  std::uint64_t sectors_per_cluster = 1;
  while (sectors_per_cluster < 64 && total / (sector_bytes * sectors_per_cluster) > max_clusters) {
    sectors_per_cluster *= 2;
  }
  const std::uint64_t cluster_bytes = sector_bytes * sectors_per_cluster;
  const std::uint64_t total_clusters = std::min(total / cluster_bytes, max_clusters);
  const std::uint64_t free_clusters = std::min(available / cluster_bytes, total_clusters);
  SpaceInfo info;
  info.sectors_per_cluster = static_cast<std::uint16_t>(sectors_per_cluster);
  info.free_clusters = static_cast<std::uint16_t>(free_clusters);
  info.bytes_per_sector = static_cast<std::uint16_t>(sector_bytes);
  info.total_clusters = static_cast<std::uint16_t>(total_clusters);
  return {DosError::none, info};
}

}  // namespace doslayer::pc
