#include "runtime/database/table_header.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "runtime/database/bytes.hpp"
#include "runtime/database/names.hpp"

namespace doslayer::database {

namespace {

std::string trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

bool name_character(char c, bool first) {
  const auto byte = static_cast<unsigned char>(c);
  if (std::isalpha(byte) != 0) return true;
  return !first && (std::isdigit(byte) != 0 || c == '_');
}

std::string hex_byte(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value);
  return text;
}

// Why a field read from a header cannot be used, or none. Looser than check_field_definition
// only where other writers differ: names in lower case, F for numeric, numbers of 20 digits.
std::optional<std::string> check_read_field(const Field& field, std::size_t position) {
  const std::string which = "field " + std::to_string(position + 1) +
                            (field.name.empty() ? std::string() : " (" + field.name + ")");
  if (field.name.empty()) return which + " has no name";
  for (std::size_t index = 0; index < field.name.size(); ++index) {
    if (!name_character(field.name[index], index == 0)) return which + " has a malformed name";
  }
  switch (field.type) {
    case 'C':
      if (field.length == 0) return which + " has a length of 0";
      return std::nullopt;
    case 'N':
      if (field.length == 0 || field.length > 20) {
        return which + " has a numeric length of " + std::to_string(field.length);
      }
      if (field.decimals > 0 && field.decimals >= field.length) {
        return which + " has " + std::to_string(field.decimals) + " decimals in a length of " +
               std::to_string(field.length);
      }
      return std::nullopt;
    case 'D':
      if (field.length != 8) return which + " is a date of length " + std::to_string(field.length);
      return std::nullopt;
    case 'L':
      if (field.length != 1) {
        return which + " is a logical of length " + std::to_string(field.length);
      }
      return std::nullopt;
    case 'M':
      if (field.length != 10) return which + " is a memo of length " + std::to_string(field.length);
      return std::nullopt;
    default:
      return which + " has the type " + hex_byte(static_cast<std::uint8_t>(field.type)) +
             ", which is none of C, N, D, L and M";
  }
}

}  // namespace

bool TableHeader::has_memo() const {
  return std::any_of(fields.begin(), fields.end(), [](const Field& f) { return f.type == 'M'; });
}

std::optional<std::size_t> TableHeader::field_index(std::string_view name) const {
  const std::string wanted = upper(trimmed(name));
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (fields[index].name == wanted) return index;
  }
  return std::nullopt;
}

std::optional<std::string> check_field_definition(const Field& field) {
  const std::string which = "the field " + (field.name.empty() ? "with no name" : field.name);
  if (field.name.empty() || field.name.size() > longest_field_name) {
    return which + ": a name has 1 to 10 characters";
  }
  for (std::size_t index = 0; index < field.name.size(); ++index) {
    if (!name_character(field.name[index], index == 0)) {
      return which + ": a name has letters, digits and underscores and starts with a letter";
    }
  }
  switch (field.type) {
    case 'C':
      if (field.length == 0) return which + ": a character field is 1 to 65535 long";
      return std::nullopt;
    case 'N':
      if (field.length == 0 || field.length > 20) return which + ": a number is 1 to 20 long";
      if (field.decimals > 0 && (field.length < 3 || field.decimals > field.length - 2)) {
        return which + ": " + std::to_string(field.decimals) + " decimals need a length of " +
               std::to_string(field.decimals + 2) + " or more";
      }
      return std::nullopt;
    case 'D':
    case 'L':
    case 'M':
      return std::nullopt;
    default:
      return which + ": the type is one of C, N, D, L and M";
  }
}

TableHeader make_table_header(std::vector<Field> fields, int year, int month, int day) {
  TableHeader header;
  std::uint32_t offset = 1;
  for (Field& field : fields) {
    field.name = upper(field.name);
    if (field.type == 'D') field.length = 8;
    if (field.type == 'L') field.length = 1;
    if (field.type == 'M') field.length = 10;
    if (field.type != 'N') field.decimals = 0;
    field.offset = offset;
    offset += field.length;
  }
  header.fields = std::move(fields);
  header.version = header.has_memo() ? version_with_memo : version_plain;
  header.year = year;
  header.month = month;
  header.day = day;
  header.header_length =
      static_cast<std::uint16_t>(fixed_header_bytes + descriptor_bytes * header.fields.size() + 1);
  header.record_length = static_cast<std::uint16_t>(offset);
  return header;
}

std::string encode_fixed_header(const TableHeader& header) {
  std::string bytes(fixed_header_bytes, '\0');
  bytes[0] = static_cast<char>(header.version);
  bytes[1] = static_cast<char>(std::clamp(header.year - 1900, 0, 255));
  bytes[2] = static_cast<char>(header.month);
  bytes[3] = static_cast<char>(header.day);
  put_dword(bytes, 4, header.record_count);
  put_word(bytes, 8, header.header_length);
  put_word(bytes, 10, header.record_length);
  return bytes;
}

std::string encode_table_header(const TableHeader& header) {
  std::string bytes = encode_fixed_header(header);
  for (const Field& field : header.fields) {
    std::string descriptor(descriptor_bytes, '\0');
    std::copy(field.name.begin(), field.name.end(), descriptor.begin());
    descriptor[11] = field.type;
    if (field.type == 'C') {
      descriptor[16] = static_cast<char>(field.length & 0xFF);
      descriptor[17] = static_cast<char>(field.length >> 8);
    } else {
      descriptor[16] = static_cast<char>(field.length);
      descriptor[17] = static_cast<char>(field.decimals);
    }
    bytes += descriptor;
  }
  bytes += static_cast<char>(header_terminator);
  bytes.resize(header.header_length, '\0');
  return bytes;
}

std::variant<TableHeader, std::string> read_table_header(std::span<const std::uint8_t> bytes,
                                                         std::uint64_t file_size) {
  if (file_size < fixed_header_bytes || bytes.size() < fixed_header_bytes) {
    return "it is " + std::to_string(file_size) + " bytes long, shorter than a table header";
  }
  TableHeader header;
  header.version = bytes[0];
  if (header.version != version_plain && header.version != version_with_memo) {
    return "it is no dBASE III table (its version byte is " + hex_byte(header.version) + ")";
  }
  header.month = bytes[2];
  header.day = bytes[3];
  header.year = header.month == 0 ? 0 : 1900 + bytes[1];
  header.record_count = dword_at(bytes, 4);
  header.header_length = word_at(bytes, 8);
  header.record_length = word_at(bytes, 10);
  if (header.header_length < fixed_header_bytes + descriptor_bytes + 1) {
    return "its header length of " + std::to_string(header.header_length) +
           " bytes leaves no room for a field";
  }
  if (header.header_length > file_size || header.header_length > bytes.size()) {
    return "its header of " + std::to_string(header.header_length) +
           " bytes is longer than the file (" + std::to_string(file_size) + " bytes)";
  }
  std::set<std::string> names;
  std::uint32_t offset = 1;
  std::size_t at = fixed_header_bytes;
  for (;;) {
    if (at >= header.header_length) {
      return "its field descriptors run to the end of its " + std::to_string(header.header_length) +
             "-byte header with no end mark";
    }
    if (bytes[at] == header_terminator) break;
    if (at + descriptor_bytes + 1 > header.header_length) {
      return "its field descriptors run past its header length of " +
             std::to_string(header.header_length) + " bytes";
    }
    Field field;
    const auto name_bytes = bytes.subspan(at, 11);
    const auto name_end = std::find(name_bytes.begin(), name_bytes.end(), 0);
    if (name_end == name_bytes.end() || name_end - name_bytes.begin() > 10) {
      return "field " + std::to_string(header.fields.size() + 1) + " has a name of 11 bytes";
    }
    field.name = upper(std::string(name_bytes.begin(), name_end));
    field.type = static_cast<char>(std::toupper(bytes[at + 11]));
    if (field.type == 'F') field.type = 'N';
    if (field.type == 'C') {
      field.length = word_at(bytes, at + 16);
    } else {
      field.length = bytes[at + 16];
      field.decimals = bytes[at + 17];
    }
    if (auto fault = check_read_field(field, header.fields.size())) return *fault;
    if (!names.insert(field.name).second) return "it has two fields named " + field.name;
    field.offset = offset;
    offset += field.length;
    header.fields.push_back(std::move(field));
    at += descriptor_bytes;
  }
  if (offset != header.record_length) {
    return "its record length of " + std::to_string(header.record_length) +
           " bytes does not match its fields, which take " + std::to_string(offset);
  }
  const std::uint64_t needed = static_cast<std::uint64_t>(header.header_length) +
                               static_cast<std::uint64_t>(header.record_count) * offset;
  if (needed > file_size) {
    return "its header counts " + std::to_string(header.record_count) + " records of " +
           std::to_string(offset) + " bytes, but the file holds " +
           std::to_string((file_size - header.header_length) / offset);
  }
  return header;
}

}  // namespace doslayer::database
