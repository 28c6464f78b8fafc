#include "platform/dos_filesystem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <set>
#include <stdexcept>

namespace doslayer::platform {

namespace fs = std::filesystem;

namespace {

// A host file or folder whose name starts with a dot is hidden in the Unix way; DOS sees it with
// the hidden attribute.
bool is_hidden_host_name(std::string_view host_name) {
  return !host_name.empty() && host_name.front() == '.' && host_name != "." && host_name != "..";
}

char upper_ascii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_ascii(c);
  return out;
}

// Characters DOS accepts in a name besides letters and digits.
bool valid_name_character(char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// True when `path` is `root` or lies below it.
bool inside(const fs::path& root, const fs::path& path) {
  const std::string& r = root.native();
  const std::string& p = path.native();
  if (p == r) return true;
  if (r == "/") return !p.empty() && p.front() == '/';
  return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/';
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
      return DosError::access_denied;
    default:
      return fallback;
  }
}

// The host names in a folder, sorted bytewise, "." and ".." left out.
std::vector<std::string> host_names_in(const fs::path& folder) {
  std::vector<std::string> names;
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return names;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  ::closedir(directory);
  std::sort(names.begin(), names.end());
  return names;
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

std::time_t unpack_stamp(DosStamp stamp) {
  std::tm local{};
  local.tm_year = ((stamp.date >> 9) & 0x7F) + 80;
  local.tm_mon = ((stamp.date >> 5) & 0x0F) - 1;
  local.tm_mday = stamp.date & 0x1F;
  local.tm_hour = (stamp.time >> 11) & 0x1F;
  local.tm_min = (stamp.time >> 5) & 0x3F;
  local.tm_sec = (stamp.time & 0x1F) * 2;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// The 11-byte blank-padded form of a name pattern ("*.TXT" gives "????????TXT"), or nothing
// when the pattern is not a valid name with wildcards.
std::optional<std::array<char, 11>> pattern_of(std::string_view pattern) {
  std::array<char, 11> fields;
  fields.fill(' ');
  const std::size_t dot = pattern.find('.');
  const std::string_view base = pattern.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1);
  if (extension.find('.') != std::string_view::npos) return std::nullopt;
  const auto fill = [&fields](std::string_view part, std::size_t start, std::size_t width) -> bool {
    std::size_t at = 0;
    for (const char raw : part) {
      const char c = upper_ascii(raw);
      if (c == '*') {
        while (at < width) fields[start + at++] = '?';
        return true;  // DOS ignores what follows a star within the field
      }
      if (c != '?' && !valid_name_character(c)) return false;
      if (at == width) return false;
      fields[start + at++] = c;
    }
    return true;
  };
  if (base.empty() && extension.empty()) return std::nullopt;
  if (!fill(base, 0, 8) || !fill(extension, 8, 3)) return std::nullopt;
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

std::optional<DosDevice> dos_device_name(std::string_view name) {
  const std::string base = upper_ascii(name.substr(0, name.find('.')));
  if (base == "CON") return DosDevice::console;
  if (base == "NUL") return DosDevice::null;
  if (base == "PRN" || base == "LPT1" || base == "LPT2" || base == "LPT3") {
    return DosDevice::printer;
  }
  if (base == "AUX" || base == "COM1" || base == "COM2" || base == "COM3" || base == "COM4") {
    return DosDevice::auxiliary;
  }
  if (base == "CLOCK$") return DosDevice::clock;
  return std::nullopt;
}

bool valid_dos_name(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > 8) return false;
  for (const char c : base) {
    if (!valid_name_character(c)) return false;
  }
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  if (extension.empty() || extension.size() > 3) return false;
  for (const char c : extension) {
    if (!valid_name_character(c)) return false;
  }
  return true;
}

std::vector<std::string> dos_names_of(const std::vector<std::string>& host_names) {
  std::vector<std::string> dos_names(host_names.size());
  std::set<std::string> taken;
  // Names are handed out in bytewise order of the host names, whatever order they come in.
  std::vector<std::size_t> order(host_names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&host_names](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });
  // Plain names first, so that an alias never takes a name a host file has of its own.
  for (const std::size_t i : order) {
    const std::string upper = upper_ascii(host_names[i]);
    if (valid_dos_name(upper) && !dos_device_name(upper) && taken.insert(upper).second) {
      dos_names[i] = upper;
    }
  }
  for (const std::size_t i : order) {
    if (!dos_names[i].empty()) continue;
    const std::string_view name = host_names[i];
    const std::size_t dot = name.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot > 0;
    const auto keep = [](std::string_view part, std::size_t limit) {
      std::string out;
      for (const char raw : part) {
        const char c = upper_ascii(raw);
        if (valid_name_character(c) && out.size() < limit) out.push_back(c);
      }
      return out;
    };
    std::string base = keep(has_extension ? name.substr(0, dot) : name, 6);
    const std::string extension = has_extension ? keep(name.substr(dot + 1), 3) : std::string();
    if (base.empty()) base = "_";
    for (unsigned number = 1;; ++number) {
      const std::string tail = "~" + std::to_string(number);
      std::string candidate = base.substr(0, std::min(base.size(), 8 - tail.size())) + tail;
      if (!extension.empty()) candidate += "." + extension;
      if (!dos_device_name(candidate) && taken.insert(candidate).second) {
        dos_names[i] = candidate;
        break;
      }
    }
  }
  return dos_names;
}

// ---- internal records ----

// A DOS path resolved to the host: the drive, the DOS names from the root, the host folder
// that holds the last component and, when it exists, its entry.
struct DosFileSystem::Resolved {
  int drive = 0;
  std::vector<std::string> components;  // DOS names from the root; empty for the root
  fs::path parent;                      // canonical host folder holding the last component
  std::string host_name;                // the entry's host name (the DOS name for a new one)
  fs::path target;                      // canonical host path of an existing entry
  bool exists = false;
  bool directory = false;
  bool regular = false;
  std::optional<DosDevice> device;
  std::string last_pattern;  // the last component as given (find only)
};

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
  const char upper = upper_ascii(letter);
  if (upper < 'A' || upper > 'Z') {
    throw std::invalid_argument(std::string("not a drive letter: '") + letter + "'");
  }
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    throw std::invalid_argument("drive " + std::string(1, upper) + ": folder " + folder.string() +
                                " does not exist or is not a folder");
  }
  const fs::path root = fs::canonical(folder, error);
  if (error) {
    throw std::invalid_argument("drive " + std::string(1, upper) + ": folder " + folder.string() +
                                " cannot be resolved: " + error.message());
  }
  const int drive = upper - 'A';
  roots_[drive] = root;
  current_directories_[drive].clear();
  if (!roots_[current_drive_]) current_drive_ = drive;
}

bool DosFileSystem::drive_mapped(int drive) const {
  return drive >= 0 && drive < drive_count && roots_[drive].has_value();
}

std::optional<fs::path> DosFileSystem::drive_folder(char letter) const {
  const int drive = upper_ascii(letter) - 'A';
  if (!drive_mapped(drive)) return std::nullopt;
  return roots_[drive];
}

void DosFileSystem::select_drive(int drive) {
  if (drive_mapped(drive)) current_drive_ = drive;
}

// Resolves a DOS path. With `want_parent_only`, the last component is not looked up: it is
// kept as given in `last_pattern` (a search pattern) and only the folder holding it must exist.
DosResult<DosFileSystem::Resolved> DosFileSystem::resolve(std::string_view path,
                                                          bool want_parent_only) const {
  DosResult<Resolved> result;
  Resolved& resolved = result.value;
  const auto fail = [&result](DosError error) {
    result.error = error;
    return result;
  };
  if (path.empty() || path.size() >= max_path_bytes) return fail(DosError::path_not_found);
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x20) return fail(DosError::path_not_found);
  }
  resolved.drive = current_drive_;
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = upper_ascii(path[0]);
    if (letter < 'A' || letter > 'Z') return fail(DosError::path_not_found);
    resolved.drive = letter - 'A';
    path.remove_prefix(2);
  }
  if (!drive_mapped(resolved.drive)) return fail(DosError::invalid_drive);
  const fs::path& root = *roots_[resolved.drive];

  std::vector<std::string> given;
  if (!path.empty() && is_separator(path.front())) {
    path.remove_prefix(1);
  } else {
    resolved.components = current_directories_[resolved.drive];
  }
  if (!want_parent_only && !path.empty() && is_separator(path.back())) path.remove_suffix(1);
  while (true) {
    const std::size_t end = std::find_if(path.begin(), path.end(), is_separator) - path.begin();
    given.emplace_back(path.substr(0, end));
    if (end == path.size()) break;
    path.remove_prefix(end + 1);
  }
  if (given.size() == 1 && given.front().empty()) given.clear();  // "C:" or "\"
  if (want_parent_only) {
    if (given.empty()) return fail(DosError::path_not_found);
    resolved.last_pattern = given.back();
    given.pop_back();
  }
  for (const std::string& raw : given) {
    std::string name = upper_ascii(raw);
    if (name == ".") continue;
    if (name == "..") {
      if (resolved.components.empty()) return fail(DosError::path_not_found);
      resolved.components.pop_back();
      continue;
    }
    if (name.size() > 1 && name.back() == '.') name.pop_back();  // "NAME." is NAME
    if (!valid_dos_name(name)) return fail(DosError::path_not_found);
    resolved.components.push_back(std::move(name));
  }

  // Walk the host folders. Every step stays inside the drive's folder.
  fs::path folder = root;
  resolved.parent = root;
  resolved.target = root;
  resolved.exists = true;
  resolved.directory = true;
  for (std::size_t index = 0; index < resolved.components.size(); ++index) {
    const bool last = index + 1 == resolved.components.size();
    const std::string& name = resolved.components[index];
    resolved.parent = folder;
    resolved.exists = false;
    resolved.directory = false;
    resolved.host_name = name;
    const std::vector<std::string> host_names = host_names_in(folder);
    const std::vector<std::string> dos_names = dos_names_of(host_names);
    const auto found = std::find(dos_names.begin(), dos_names.end(), name);
    if (found == dos_names.end()) {
      if (last && !want_parent_only) {
        resolved.device = dos_device_name(name);
        return result;
      }
      return fail(DosError::path_not_found);
    }
    resolved.host_name = host_names[found - dos_names.begin()];
    std::error_code error;
    const fs::path target = fs::canonical(folder / resolved.host_name, error);
    if (error || !inside(root, target)) return fail(DosError::access_denied);
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) return fail(DosError::access_denied);
    const bool directory = S_ISDIR(status.st_mode);
    if (!last) {
      if (!directory) return fail(DosError::path_not_found);
      folder = target;
      continue;
    }
    resolved.exists = true;
    resolved.directory = directory;
    resolved.regular = S_ISREG(status.st_mode);
    resolved.target = target;
  }
  if (want_parent_only) {
    resolved.parent = resolved.target;
    if (!resolved.directory) return fail(DosError::path_not_found);
  }
  return result;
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

namespace {

std::string joined(const std::vector<std::string>& components) {
  std::string text;
  for (const std::string& component : components) {
    if (!text.empty()) text += '\\';
    text += component;
  }
  return text;
}

bool owner_writable(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) != 0;
}

}  // namespace

DosError DosFileSystem::change_directory(std::string_view path) {
  const auto resolved = resolve(path, false);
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
  const auto resolved = resolve(path, false);
  if (!resolved.ok()) return resolved.error;
  const Resolved& target = resolved.value;
  if (target.components.empty() || target.device || target.exists) return DosError::access_denied;
  if (joined(target.components).size() >= max_directory_bytes) return DosError::access_denied;
  if (::mkdir((target.parent / target.host_name).c_str(), 0777) != 0) {
    return error_from_errno(errno, DosError::access_denied) == DosError::file_not_found
               ? DosError::path_not_found
               : DosError::access_denied;
  }
  return DosError::none;
}

DosError DosFileSystem::remove_directory(std::string_view path) {
  const auto resolved = resolve(path, false);
  if (!resolved.ok()) return resolved.error;
  const Resolved& target = resolved.value;
  if (target.device || !target.exists || !target.directory) return DosError::path_not_found;
  if (target.components.empty()) return DosError::access_denied;  // the root
  for (int drive = 0; drive < drive_count; ++drive) {
    if (!roots_[drive]) continue;
    const auto current = resolve(std::string(1, static_cast<char>('A' + drive)) + ":.", false);
    if (current.ok() && current.value.exists && current.value.target == target.target) {
      return DosError::current_directory;
    }
  }
  // Remove the entry itself; a symbolic link to a folder is not a folder to remove.
  if (::rmdir((target.parent / target.host_name).c_str()) != 0) return DosError::access_denied;
  return DosError::none;
}

DosResult<std::string> DosFileSystem::current_directory(int drive) const {
  const int index = drive == 0 ? current_drive_ : drive - 1;
  if (!drive_mapped(index)) return {DosError::invalid_drive, {}};
  return {DosError::none, joined(current_directories_[index])};
}

DosResult<std::uint16_t> DosFileSystem::open(std::string_view path, std::uint8_t mode) {
  const std::uint8_t access = mode & 0x07;
  if (access > 2) return {DosError::invalid_access_code, 0};
  const auto resolved = resolve(path, false);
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
  if (access != 0 && !owner_writable(target.target)) return {DosError::access_denied, 0};
  if (!handle) return {DosError::too_many_open_files, 0};
  const int flags = (access == 0   ? O_RDONLY
                     : access == 1 ? O_WRONLY
                                   : O_RDWR) |
                    O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
  const int descriptor = ::open(target.target.c_str(), flags);
  if (descriptor < 0) return {error_from_errno(errno, DosError::access_denied), 0};
  auto file = std::make_unique<OpenFile>();
  file->descriptor = descriptor;
  file->access = access;
  handles_[*handle] = std::move(file);
  return {DosError::none, *handle};
}

DosResult<std::uint16_t> DosFileSystem::create(std::string_view path, std::uint8_t attributes) {
  const auto resolved = resolve(path, false);
  if (!resolved.ok()) return {resolved.error, 0};
  const Resolved& target = resolved.value;
  const auto handle = free_handle();
  if (!handle) return {DosError::too_many_open_files, 0};
  if (target.device) {
    auto file = std::make_unique<OpenFile>();
    file->device = target.device;
    file->access = 2;
    handles_[*handle] = std::move(file);
    return {DosError::none, *handle};
  }
  if (target.components.empty()) return {DosError::access_denied, 0};
  if ((attributes & (bit_of(DosAttribute::volume_label) | bit_of(DosAttribute::directory))) != 0) {
    return {DosError::access_denied, 0};
  }
  if (target.exists && (!target.regular || !owner_writable(target.target))) {
    return {DosError::access_denied, 0};
  }
  const fs::path host_path = target.exists ? target.target : target.parent / target.host_name;
  const int descriptor = ::open(
      host_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
  if (descriptor < 0) return {error_from_errno(errno, DosError::access_denied), 0};
  if ((attributes & bit_of(DosAttribute::read_only)) != 0) {
    struct stat status {};
    if (::fstat(descriptor, &status) == 0) {
      ::fchmod(descriptor, status.st_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH));
    }
  }
  auto file = std::make_unique<OpenFile>();
  file->descriptor = descriptor;
  file->access = 2;
  handles_[*handle] = std::move(file);
  return {DosError::none, *handle};
}

DosError DosFileSystem::remove_file(std::string_view path) {
  const auto resolved = resolve(path, false);
  if (!resolved.ok()) return resolved.error;
  const Resolved& target = resolved.value;
  if (target.device) return DosError::access_denied;
  if (!target.exists) return DosError::file_not_found;
  if (target.directory || target.components.empty()) return DosError::access_denied;
  if (!owner_writable(target.target)) return DosError::access_denied;
  if (::unlink((target.parent / target.host_name).c_str()) != 0) {
    return error_from_errno(errno, DosError::access_denied);
  }
  return DosError::none;
}

DosError DosFileSystem::rename(std::string_view old_path, std::string_view new_path) {
  const auto from = resolve(old_path, false);
  if (!from.ok()) return from.error;
  const auto to = resolve(new_path, false);
  if (!to.ok()) return to.error;
  const Resolved& source = from.value;
  const Resolved& destination = to.value;
  if (source.drive != destination.drive) return DosError::not_same_device;
  if (source.device || destination.device) return DosError::access_denied;
  if (!source.exists) return DosError::file_not_found;
  if (source.components.empty() || destination.components.empty()) return DosError::access_denied;
  if (destination.exists) return DosError::access_denied;
  if (source.directory) {
    if (source.parent != destination.parent) return DosError::access_denied;
    for (int drive = 0; drive < drive_count; ++drive) {
      if (!roots_[drive]) continue;
      const auto current = resolve(std::string(1, static_cast<char>('A' + drive)) + ":.", false);
      if (current.ok() && inside(source.target, current.value.target)) {
        return DosError::current_directory;
      }
    }
  }
  const fs::path old_host = source.parent / source.host_name;
  const fs::path new_host = destination.parent / destination.host_name;
  // Never replace an entry: a name that appeared meanwhile makes the rename fail.
  if (::renameat2(AT_FDCWD, old_host.c_str(), AT_FDCWD, new_host.c_str(), RENAME_NOREPLACE) != 0) {
    return DosError::access_denied;
  }
  return DosError::none;
}

DosResult<std::uint8_t> DosFileSystem::get_attributes(std::string_view path) {
  const auto resolved = resolve(path, false);
  if (!resolved.ok()) return {resolved.error, 0};
  const Resolved& target = resolved.value;
  if (target.device || !target.exists) return {DosError::file_not_found, 0};
  if (target.components.empty()) return {DosError::path_not_found, 0};
  const std::uint8_t hidden =
      is_hidden_host_name(target.host_name) ? bit_of(DosAttribute::hidden) : std::uint8_t{0};
  if (target.directory)
    return {DosError::none, static_cast<std::uint8_t>(bit_of(DosAttribute::directory) | hidden)};
  std::uint8_t attributes = bit_of(DosAttribute::archive) | hidden;
  if (!owner_writable(target.target)) attributes |= bit_of(DosAttribute::read_only);
  return {DosError::none, attributes};
}

DosError DosFileSystem::set_attributes(std::string_view path, std::uint8_t attributes) {
  const auto resolved = resolve(path, false);
  if (!resolved.ok()) return resolved.error;
  const Resolved& target = resolved.value;
  if (target.device) return DosError::access_denied;
  if (!target.exists) return DosError::file_not_found;
  if (target.components.empty()) return DosError::path_not_found;
  if ((attributes & (bit_of(DosAttribute::volume_label) | bit_of(DosAttribute::directory))) != 0) {
    return DosError::access_denied;
  }
  if (target.directory) return DosError::none;  // hidden, system, archive: no host meaning
  struct stat status {};
  if (::stat(target.target.c_str(), &status) != 0) return DosError::access_denied;
  mode_t mode = status.st_mode & 07777;
  if ((attributes & bit_of(DosAttribute::read_only)) != 0) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  if (mode != (status.st_mode & 07777) && ::chmod(target.target.c_str(), mode) != 0) {
    return DosError::access_denied;
  }
  return DosError::none;
}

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
    return {DosError::none, 0};
  }
  // A DOS file ends at 4 GiB - 1: a write that would pass it writes nothing.
  if (static_cast<std::uint64_t>(file->position) + bytes.size() > 0xFFFFFFFFull) {
    return {DosError::access_denied, 0};
  }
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
  file->position = static_cast<std::uint32_t>(file->position + total);
  return {DosError::none, static_cast<std::uint16_t>(total)};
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
  const auto resolved = resolve(pattern, true);
  if (!resolved.ok()) return {resolved.error, {}};
  const Resolved& folder = resolved.value;
  const auto fields = pattern_of(folder.last_pattern);
  if (!fields) return {DosError::file_not_found, {}};
  std::vector<DosDirectoryEntry> entries;
  // A search for the volume label alone finds nothing: the drives have no label.
  if (attributes == bit_of(DosAttribute::volume_label)) return {DosError::file_not_found, {}};
  const bool with_directories = (attributes & bit_of(DosAttribute::directory)) != 0;
  const bool with_hidden = (attributes & bit_of(DosAttribute::hidden)) != 0;
  const auto add = [&](std::string dos_name, std::string host_name, const struct stat& status) {
    DosDirectoryEntry entry;
    entry.dos_name = std::move(dos_name);
    entry.host_name = std::move(host_name);
    entry.stamp = pack_stamp(status.st_mtim.tv_sec);
    if (S_ISDIR(status.st_mode)) {
      entry.attributes = bit_of(DosAttribute::directory);
      if (is_hidden_host_name(entry.host_name)) entry.attributes |= bit_of(DosAttribute::hidden);
    } else {
      entry.attributes = bit_of(DosAttribute::archive);
      if ((status.st_mode & S_IWUSR) == 0) entry.attributes |= bit_of(DosAttribute::read_only);
      entry.size_bytes = static_cast<std::uint32_t>(std::min<off_t>(status.st_size, 0xFFFFFFFF));
      if (is_hidden_host_name(entry.host_name)) entry.attributes |= bit_of(DosAttribute::hidden);
    }
    entries.push_back(std::move(entry));
  };
  const fs::path& root = *roots_[folder.drive];
  if (with_directories && folder.parent != root) {
    struct stat status {};
    if (::stat(folder.parent.c_str(), &status) == 0) {
      for (const char* dots : {".", ".."}) {
        if (matches(*fields, dots)) add(dots, dots, status);
      }
    }
  }
  const std::vector<std::string> host_names = host_names_in(folder.parent);
  const std::vector<std::string> dos_names = dos_names_of(host_names);
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    if (!matches(*fields, dos_names[i]) || dos_device_name(dos_names[i])) continue;
    std::error_code error;
    const fs::path target = fs::canonical(folder.parent / host_names[i], error);
    if (error || !inside(root, target)) continue;  // links leading outside are not shown
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode) ? !with_directories : !S_ISREG(status.st_mode)) continue;
    // A hidden entry is found only by a search that asks for hidden entries, as DOS does.
    if (is_hidden_host_name(host_names[i]) && !with_hidden) continue;
    add(dos_names[i], host_names[i], status);
  }
  if (entries.empty()) return {DosError::file_not_found, {}};
  return {DosError::none, std::move(entries)};
}

DosResult<DosFileSystem::SpaceInfo> DosFileSystem::free_space(int drive) const {
  const int index = drive == 0 ? current_drive_ : drive - 1;
  if (!drive_mapped(index)) return {DosError::invalid_drive, {}};
  struct statvfs status {};
  if (::statvfs(roots_[index]->c_str(), &status) != 0) return {DosError::invalid_drive, {}};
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

}  // namespace doslayer::platform
