// The names the database run time compares and makes: field names and aliases in capitals, a
// file's name without its folder and extension, a file name with another extension.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace doslayer::database {

inline std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// "C:\DATA\PEOPLE.DBF" gives "PEOPLE".
inline std::string base_name(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/:");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return upper(name.substr(0, name.find('.')));
}

// The path with its file's extension (if any) replaced by `extension` (".DBT").
inline std::string with_extension(std::string_view path, std::string_view extension) {
  const std::size_t slash = path.find_last_of("\\/:");
  const std::size_t dot = path.find('.', slash == std::string_view::npos ? 0 : slash + 1);
  return std::string(path.substr(0, dot)) + std::string(extension);
}

}  // namespace doslayer::database
