// How the text of a DOS path is read before any host folder is looked at: its drive letter, the
// current directory a relative path starts from, "." and ".." applied as text (never above the
// root), and each name read as DOS reads it (dos_component). Nothing here touches the host: the
// DOS names it gives only say which entries the file system then looks up, one name at a time,
// in the drive's open folders (dos_filesystem.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace doslayer::pc {

inline constexpr int drive_count = 26;
inline constexpr std::size_t max_path_bytes = 128;  // a DOS path, its NUL included

// What the last name of a path must be.
enum class PathLookup : std::uint8_t {
  entry,             // a file or folder name
  entry_to_open,     // the same, but a name with wildcards is a file not found (3Dh)
  folder_of_pattern  // a search pattern: only the folder holding it is looked up
};

// A DOS path read as text.
struct DosPath {
  int drive = 0;                        // 0-based
  std::vector<std::string> components;  // DOS names from the root (a pattern's folder's)
  std::string last_pattern;             // folder_of_pattern: the last component as given
  bool wildcard_name = false;           // entry_to_open: the last name holds wildcards
  bool operator==(const DosPath&) const = default;
};

// Reads `path` as DOS's path parser does, for `lookup`: a path without a drive letter is on
// `current_drive` (0-based), one without a leading separator starts from its drive's entry in
// `current_directories` (DOS names from the root); '\' and '/' both separate names; a separator
// at the end is dropped (but for a pattern, whose last component it leaves empty); "." stays,
// ".." goes up one name. Nothing, which DOS reports as a path not found, for: an empty path or
// one of max_path_bytes or more; a control character anywhere; a drive letter that is no
// letter; ".." above the root; an empty name between separators; a name that is no valid 8.3
// name (too long, a second dot, a character DOS refuses) or holds wildcards, except a last one
// to open, which gives `wildcard_name` (an open then finds no file); a pattern with no
// component. Device names are names like any other here: the look-up tells them apart. Whether
// the drive is mapped is the caller's to check.
std::optional<DosPath> parse_dos_path(
    std::string_view path, PathLookup lookup, int current_drive,
    std::span<const std::vector<std::string>, drive_count> current_directories);

}  // namespace doslayer::pc
