// DOS's hidden, system and archive attributes kept on the host, where host files have no such
// thing, in the extended attribute user.DOSATTRIB: the convention that Linux file servers and
// Windows compatibility layers share. Its value starts with the attribute byte as hexadecimal
// text, "0x" and the digits ("0x22": hidden and archive); a file server may put a NUL and more
// of its own after that text. Such a value is read by its text, and written as the text alone,
// which every reader of the convention takes.
//
// Entries are reached as the rest of the emulated DOS reaches them: a descriptor, or one name
// in an open folder, never a host path string (the calls go through /proc/self/fd, the final
// name's link never followed).
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace doslayer::pc {

// The extended attribute's name.
inline constexpr const char* dos_attribute_name = "user.DOSATTRIB";

// The attribute byte as the value's text: "0x" and lower-case hexadecimal digits.
std::string dos_attribute_text(std::uint8_t attributes);
// The attribute byte of a value: its leading text up to a NUL or its end, "0x" (either case)
// and one to eight hexadecimal digits; the low byte of that number. None for any other value.
std::optional<std::uint8_t> parse_dos_attribute_value(std::string_view value);

// The stored attribute byte of the entry `name` of the open folder `folder` (a symbolic link
// itself, not what it leads to), or of what `descriptor` has open (any descriptor, O_PATH
// too). None when it has no such value, an unreadable one, or its file system keeps no
// extended attributes.
std::optional<std::uint8_t> stored_dos_attributes(int folder, const std::string& name);
std::optional<std::uint8_t> stored_dos_attributes(int descriptor);

// Stores the attribute byte for what `descriptor` has open (any descriptor). False when the
// file system keeps no extended attributes or refuses it.
bool store_dos_attributes(int descriptor, std::uint8_t attributes);

// The stored attribute bytes of the entries a search has met, each with the entry's change
// time when it was read: a change of the value changes that time, so a later search reads only
// the entries changed since. A value read within 20 ms of the entry's last change (2 s where
// the file system keeps whole seconds) is not kept, as a change in the same tick of the file
// system's clock would leave the time as it was. At most `capacity` entries are kept, or twice
// the entries of the largest folder searched when that is more (make_room), so that a folder of
// any size is listed from the cache; past that the cache starts again.
class StoredAttributeCache {
 public:
  static constexpr std::size_t capacity = 65536;
  // Keeps room for a folder of `entries` entries (twice as many), from now on.
  void make_room(std::size_t entries) { limit_ = std::max(limit_, 2 * entries); }
  // The stored byte of the entry in the state `status`: kept, or read with `read`.
  std::optional<std::uint8_t> stored(const struct stat& status,
                                     const std::function<std::optional<std::uint8_t>()>& read);

 private:
  struct Key {
    dev_t device;
    ino_t inode;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<ino_t>()(key.inode) ^ (std::hash<dev_t>()(key.device) << 1);
    }
  };
  struct Kept {
    struct timespec changed;
    std::optional<std::uint8_t> value;
  };
  std::unordered_map<Key, Kept, KeyHash> entries_;
  std::size_t limit_ = capacity;
};

// Makes the functions above act as on a file system without extended attributes (false), or
// use them where the host has them (true, the default), so that both rules can be tested on
// one host.
void allow_extended_attributes(bool allowed);

// Makes a name in a folder read through /proc/self/fd only (false), as on kernels without
// getxattrat, or with getxattrat where the kernel has it (true, the default), so that both
// ways can be tested on one host.
void allow_getxattrat(bool allowed);

}  // namespace doslayer::pc
