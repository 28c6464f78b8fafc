#include "pc/dos/dos_attributes.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

namespace doslayer::pc {

namespace {

bool attributes_allowed = true;

std::string descriptor_path(int descriptor) {
  return "/proc/self/fd/" + std::to_string(descriptor);
}

// getxattrat (Linux 6.13): one name in an open folder without a path through /proc, which
// costs a search more than the rest of its work. Its number is the same on every architecture, as
// for every system call added since 5.1.
constexpr long getxattrat_call = 464;
struct ExtendedAttributeArguments {
  std::uint64_t value;
  std::uint32_t size;
  std::uint32_t flags;
};
bool getxattrat_missing = false;
bool getxattrat_allowed = true;

// The value of the attribute for `name` in `folder`, the name's link not followed: getxattr's
// contract (the length, or -1 with errno).
ssize_t get_value(int folder, const std::string& name, char* buffer, std::size_t size) {
  if (getxattrat_allowed && !getxattrat_missing) {
    ExtendedAttributeArguments arguments{reinterpret_cast<std::uintptr_t>(buffer),
                                         static_cast<std::uint32_t>(size), 0};
    const long length = ::syscall(getxattrat_call, folder, name.c_str(), AT_SYMLINK_NOFOLLOW,
                                  dos_attribute_name, &arguments, sizeof arguments);
    if (length >= 0 || errno != ENOSYS) return length;
    getxattrat_missing = true;
  }
  return ::lgetxattr((descriptor_path(folder) + "/" + name).c_str(), dos_attribute_name, buffer,
                     size);
}

// The attribute byte of the value `get(buffer, size)` reads (getxattr's contract); none without
// a value. A file server's longer value is read whole, as its start is what counts.
template <typename Get>
std::optional<std::uint8_t> read_value(Get get) {
  if (!attributes_allowed) return std::nullopt;
  std::array<char, 128> value{};
  ssize_t length = get(value.data(), value.size());
  if (length >= 0) {
    return parse_dos_attribute_value(
        std::string_view(value.data(), static_cast<std::size_t>(length)));
  }
  if (errno != ERANGE) return std::nullopt;
  length = get(nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::vector<char> whole(static_cast<std::size_t>(length));
  length = get(whole.data(), whole.size());
  if (length < 0) return std::nullopt;
  return parse_dos_attribute_value(
      std::string_view(whole.data(), static_cast<std::size_t>(length)));
}

}  // namespace

std::string dos_attribute_text(std::uint8_t attributes) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "0x%x", attributes);
  return text.data();
}

std::optional<std::uint8_t> parse_dos_attribute_value(std::string_view value) {
  value = value.substr(0, value.find('\0'));
  if (value.size() < 3 || value.size() > 10 || value[0] != '0' || (value[1] | 0x20) != 'x') {
    return std::nullopt;
  }
  std::uint32_t number = 0;
  for (const char c : value.substr(2)) {
    const char lower = static_cast<char>(c | 0x20);
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (lower >= 'a' && lower <= 'f') digit = lower - 'a' + 10;
    if (digit < 0) return std::nullopt;
    number = number * 16 + static_cast<std::uint32_t>(digit);
  }
  return static_cast<std::uint8_t>(number & 0xFF);
}

std::optional<std::uint8_t> stored_dos_attributes(int folder, const std::string& name) {
  return read_value(
      [&](char* buffer, std::size_t size) { return get_value(folder, name, buffer, size); });
}

std::optional<std::uint8_t> stored_dos_attributes(int descriptor) {
  const std::string path = descriptor_path(descriptor);
  return read_value([&](char* buffer, std::size_t size) {
    return ::getxattr(path.c_str(), dos_attribute_name, buffer, size);
  });
}

bool store_dos_attributes(int descriptor, std::uint8_t attributes) {
  if (!attributes_allowed) return false;
  const std::string path = descriptor_path(descriptor);
  const std::string text = dos_attribute_text(attributes);
  return ::setxattr(path.c_str(), dos_attribute_name, text.data(), text.size(), 0) == 0;
}

std::optional<std::uint8_t> StoredAttributeCache::stored(
    const struct stat& status, const std::function<std::optional<std::uint8_t>()>& read) {
  const Key key{status.st_dev, status.st_ino};
  const auto found = entries_.find(key);
  if (found != entries_.end() && found->second.changed.tv_sec == status.st_ctim.tv_sec &&
      found->second.changed.tv_nsec == status.st_ctim.tv_nsec) {
    return found->second.value;
  }
  const std::optional<std::uint8_t> value = read();
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t since_change_ns =
      (static_cast<std::int64_t>(now.tv_sec) - status.st_ctim.tv_sec) * 1'000'000'000 +
      (now.tv_nsec - status.st_ctim.tv_nsec);
  const std::int64_t settle_ns = status.st_ctim.tv_nsec == 0 ? 2'000'000'000 : 20'000'000;
  if (since_change_ns < settle_ns) {
    if (found != entries_.end()) entries_.erase(found);
    return value;
  }
  if (entries_.size() >= limit_) entries_.clear();
  entries_[key] = Kept{status.st_ctim, value};
  return value;
}

void allow_extended_attributes(bool allowed) {
  attributes_allowed = allowed;
}

void allow_getxattrat(bool allowed) {
  getxattrat_allowed = allowed;
}

}  // namespace doslayer::pc
