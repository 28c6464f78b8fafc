#include "pc/dos/dos_path.hpp"

#include <algorithm>

#include "pc/dos/dos_names.hpp"

namespace doslayer::pc {
namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// The names between the separators of `path`; none for an empty path.
std::vector<std::string_view> split_names(std::string_view path) {
  std::vector<std::string_view> names;
  if (path.empty()) return names;
  while (true) {
    const std::size_t end = std::find_if(path.begin(), path.end(), is_separator) - path.begin();
    names.push_back(path.substr(0, end));
    if (end == path.size()) return names;
    path.remove_prefix(end + 1);
  }
}

}  // namespace

std::optional<DosPath> parse_dos_path(
    std::string_view path, PathLookup lookup, int current_drive,
    std::span<const std::vector<std::string>, drive_count> current_directories) {
  if (path.empty() || path.size() >= max_path_bytes) return std::nullopt;
  if (std::any_of(path.begin(), path.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return std::nullopt;
  }
  DosPath parsed;
  parsed.drive = current_drive;
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = upper_ascii(path.substr(0, 1)).front();
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    parsed.drive = letter - 'A';
    path.remove_prefix(2);
  }
  const bool pattern = lookup == PathLookup::folder_of_pattern;
  if (!path.empty() && is_separator(path.front())) {
    path.remove_prefix(1);
  } else {
    parsed.components = current_directories[static_cast<std::size_t>(parsed.drive)];
  }
  if (!pattern && !path.empty() && is_separator(path.back())) path.remove_suffix(1);
  std::vector<std::string_view> given = split_names(path);
  if (pattern) {
    if (given.empty()) return std::nullopt;
    parsed.last_pattern = std::string(given.back());
    given.pop_back();
  }
  for (std::size_t index = 0; index < given.size(); ++index) {
    const std::string_view raw = given[index];
    if (raw == ".") continue;
    if (raw == "..") {
      if (parsed.components.empty()) return std::nullopt;
      parsed.components.pop_back();
      continue;
    }
    std::optional<std::string> name = dos_component(raw, false);
    if (!name) {
      const bool last = index + 1 == given.size();
      if (!last || lookup != PathLookup::entry_to_open || !dos_component(raw, true)) {
        return std::nullopt;
      }
      parsed.wildcard_name = true;
      name = upper_ascii(raw);
    }
    parsed.components.push_back(std::move(*name));
  }
  return parsed;
}

}  // namespace doslayer::pc
