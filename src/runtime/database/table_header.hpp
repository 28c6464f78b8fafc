// The header of a dBASE III table (.DBF) as the host language's table driver writes it: the
// version byte, the date of the last update, the record count, the lengths and the field
// descriptors. Reading checks every part against the others and against the file's size, so a
// damaged table is refused before anything is read from it or written into it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace doslayer::database {

inline constexpr std::uint8_t version_plain = 0x03;      // dBASE III, no memo file
inline constexpr std::uint8_t version_with_memo = 0x83;  // dBASE III with a .DBT memo file
inline constexpr std::uint8_t header_terminator = 0x0D;
inline constexpr std::uint8_t end_of_file_mark = 0x1A;
inline constexpr std::size_t descriptor_bytes = 32;
inline constexpr std::size_t fixed_header_bytes = 32;
inline constexpr std::size_t longest_field_name = 10;

// A field of the table: C character, N numeric, D date (YYYYMMDD), L logical, M memo (the
// number of its first block in the .DBT, in 10 bytes).
struct Field {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';
  std::uint16_t length = 0;  // a C field's length counts its decimals byte as the high byte
  std::uint8_t decimals = 0;
  std::uint32_t offset = 0;  // from the start of the record (its deletion flag is byte 0)
};

struct TableHeader {
  std::uint8_t version = version_plain;
  int year = 0;  // of the last update, 0 when the header has none
  int month = 0;
  int day = 0;
  std::uint32_t record_count = 0;
  std::uint16_t header_length = 0;
  std::uint16_t record_length = 0;
  std::vector<Field> fields;

  bool has_memo() const;
  // The position of the field named `name` (any case, trailing blanks ignored), from 0.
  std::optional<std::size_t> field_index(std::string_view name) const;
};

// A header for `fields` (their offsets and the lengths are worked out), no records, dated as
// given. The fields must be valid (check_field_definition).
TableHeader make_table_header(std::vector<Field> fields, int year, int month, int day);

// Why a field definition cannot be stored, or none: names of 1-10 letters, digits and
// underscores starting with a letter; C 1-65535 long, N 1-20 with fewer decimals than length - 1
// (none for a length of 1 or 2), D 8, L 1, M 10.
std::optional<std::string> check_field_definition(const Field& field);

// The header's bytes, the terminator included (header_length bytes).
std::string encode_table_header(const TableHeader& header);
// The 32 fixed bytes (version, date, count, lengths).
std::string encode_fixed_header(const TableHeader& header);

// Reads a header from the first bytes of a file of `file_size` bytes (`bytes` holds at least
// the header, or the whole file when it is shorter). A header whose parts disagree gives the
// reason, in words that follow the table's name in a message ("its header counts 12 records of
// 40 bytes, but the file holds 3").
std::variant<TableHeader, std::string> read_table_header(std::span<const std::uint8_t> bytes,
                                                         std::uint64_t file_size);

}  // namespace doslayer::database
