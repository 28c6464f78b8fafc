#include "manager/archives/host_sizes.hpp"

#include <filesystem>
#include <string>

#include "pc/dos/dos_filesystem.hpp"

namespace doslayer::archives {

namespace {

// Every attribute a file or folder of a path may have (not the volume label).
inline constexpr std::uint8_t any_entry =
    pc::bit_of(pc::DosAttribute::read_only) | pc::bit_of(pc::DosAttribute::hidden) |
    pc::bit_of(pc::DosAttribute::system) | pc::bit_of(pc::DosAttribute::directory) |
    pc::bit_of(pc::DosAttribute::archive);

char upper(char letter) {
  return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 32) : letter;
}

}  // namespace

std::optional<std::uint64_t> host_file_size(pc::DosFileSystem& files, std::string_view dos_path) {
  std::string path(dos_path);
  for (char& c : path) {
    if (c == '/') c = '\\';
    if (c == '*' || c == '?') return std::nullopt;
  }
  char letter = static_cast<char>('A' + files.current_drive());
  if (path.size() >= 2 && path[1] == ':') {
    letter = upper(path[0]);
    path.erase(0, 2);
  }
  if (path.empty() || path[0] != '\\') return std::nullopt;
  const std::optional<std::filesystem::path> folder = files.drive_folder(letter);
  if (!folder) return std::nullopt;
  std::filesystem::path host = *folder;
  std::string dos_prefix = std::string(1, letter) + ":";
  for (std::size_t at = 1; at < path.size();) {
    const std::size_t end = std::min(path.find('\\', at), path.size());
    const std::string part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    dos_prefix += "\\" + part;
    const auto found = files.find(dos_prefix, any_entry);
    if (!found.ok() || found.value.empty()) return std::nullopt;
    host /= found.value.front().host_name;
  }
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(host, error);
  if (error) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

}  // namespace doslayer::archives
