#include "runtime/files.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "host/function_table.hpp"
#include "pc/core/code_page_437.hpp"
#include "runtime/arguments.hpp"

namespace doslayer {

namespace {

using host::Host;
using host::Value;
using host_arguments::call_dos;
using host_arguments::failed;
using host_arguments::path_call;
using pc::Registers;

// Offsets in the disk transfer area that 4Eh/4Fh fill.
namespace found_entry {
constexpr std::uint16_t attributes = 0x15;
constexpr std::uint16_t time = 0x16;
constexpr std::uint16_t date = 0x18;
constexpr std::uint16_t size = 0x1A;
constexpr std::uint16_t name = 0x1E;
constexpr std::uint16_t name_bytes = 13;
}  // namespace found_entry

constexpr std::uint8_t attribute_hidden = 0x02;
constexpr std::uint8_t attribute_system = 0x04;
constexpr std::uint8_t attribute_volume = 0x08;
constexpr std::uint8_t attribute_directory = 0x10;

// The search attribute of DIRECTORY's letters: H, S and D add their kinds to the normal files;
// V searches for the volume label alone.
std::uint8_t search_attributes(std::string_view letters) {
  std::uint8_t attributes = 0;
  for (const char letter : letters) {
    switch (letter & 0xDF) {
      case 'H':
        attributes |= attribute_hidden;
        break;
      case 'S':
        attributes |= attribute_system;
        break;
      case 'D':
        attributes |= attribute_directory;
        break;
      case 'V':
        return attribute_volume;
      default:
        break;
    }
  }
  return attributes;
}

// A search pattern as DOS takes it: "*.*" when none is given, and a drive or a folder
// ending in a backslash searches everything in it.
std::string search_pattern(std::optional<std::string> given) {
  if (!given || given->empty()) return "*.*";
  std::string pattern = given->substr(0, given->find('\0'));
  if (pattern.empty()) return "*.*";
  const char last = pattern.back();
  if (last == '\\' || last == '/' || last == ':') pattern += "*.*";
  return pattern;
}

std::string clock_text(std::uint16_t dos_time) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%02u:%02u:%02u", (dos_time >> 11) & 0x1F,
                (dos_time >> 5) & 0x3F, (dos_time & 0x1F) * 2);
  return text.data();
}

Value date_of(std::uint16_t dos_date) {
  const int year = 1980 + (dos_date >> 9);
  const int month = (dos_date >> 5) & 0x0F;
  const int day = dos_date & 0x1F;
  if (month < 1 || month > 12 || day < 1) return Value::date(0);
  return Value::date(host::julian_day_number(year, month, day));
}

// Every entry that a 4Eh/4Fh search for `pattern` with `attributes` finds, as DIRECTORY's
// rows. The search runs in the layer's own transfer area; the program's is kept.
host::Array directory_rows(Host& host, const std::string& pattern, std::uint8_t attributes) {
  host::Array rows;
  const host_arguments::PrivateTransferArea area(host);
  Registers registers = path_call(host, 0x4E, pattern.c_str());
  registers.cx = attributes;
  registers = call_dos(host, registers);
  pc::Machine& machine = host.machine();
  const auto at = [](std::uint16_t field) {
    return static_cast<std::uint16_t>(dos_files::find_area_offset + field);
  };
  while (!failed(registers)) {
    std::array<std::uint8_t, found_entry::name_bytes> name_bytes{};
    machine.read_block(dos_files::path_segment, at(found_entry::name), name_bytes);
    std::string name(reinterpret_cast<const char*>(name_bytes.data()), name_bytes.size());
    name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
    const std::uint8_t found_attributes =
        machine.read_byte(dos_files::path_segment, at(found_entry::attributes));
    const std::uint32_t size = machine.read_dword(dos_files::path_segment, at(found_entry::size));
    rows.push_back(Value::array({
        Value::string(name),
        size > 0x7FFFFFFF ? Value::real(size) : Value::integer(static_cast<std::int32_t>(size)),
        date_of(machine.read_word(dos_files::path_segment, at(found_entry::date))),
        Value::string(
            clock_text(machine.read_word(dos_files::path_segment, at(found_entry::time)))),
        Value::string(attribute_letters(found_attributes)),
    }));
    Registers next;
    next.set_ah(0x4F);
    registers = call_dos(host, next);
  }
  return rows;
}

// The drive number of a drive argument for DOS (0 the current drive, 1 A:, ...): a letter
// ("C" or "C:") or nothing; none for a text that names no drive.
std::optional<std::uint8_t> drive_number(const std::optional<std::string>& drive) {
  if (!drive || drive->empty()) return 0;
  const char letter = static_cast<char>((*drive)[0] & 0xDF);
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  return static_cast<std::uint8_t>(letter - 'A' + 1);
}

// The end-of-file mark of DOS text files, Ctrl-Z.
constexpr char end_of_file_mark = '\x1A';

// The first `limit` bytes of the file (all of a shorter one); none when it cannot be opened.
std::optional<std::string> read_whole_file(Host& host, const char* name, std::size_t limit) {
  Registers open = path_call(host, 0x3D, name);
  open.set_al(0);
  open = call_dos(host, open);
  if (failed(open)) return std::nullopt;
  const std::uint16_t handle = open.ax;
  std::string bytes;
  while (bytes.size() < limit) {
    Registers read;
    read.set_ah(0x3F);
    read.bx = handle;
    read.cx = static_cast<std::uint16_t>(std::min<std::size_t>(0x8000, limit - bytes.size()));
    read.ds = dos_files::data_segment;
    read.dx = 0;
    read = call_dos(host, read);
    if (failed(read) || read.ax == 0) break;
    const std::size_t old_size = bytes.size();
    bytes.resize(old_size + read.ax);
    host.machine().read_block(
        dos_files::data_segment, 0,
        std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data() + old_size), read.ax));
  }
  Registers close;
  close.set_ah(0x3E);
  close.bx = handle;
  call_dos(host, close);
  return bytes;
}

bool write_whole_file(Host& host, const char* name, const std::string& bytes) {
  Registers create = path_call(host, 0x3C, name);
  create.cx = 0;
  create = call_dos(host, create);
  if (failed(create)) return false;
  const std::uint16_t handle = create.ax;
  bool written = true;
  for (std::size_t at = 0; at < bytes.size() && written;) {
    const std::size_t count = std::min<std::size_t>(0x8000, bytes.size() - at);
    host.machine().write_block(
        dos_files::data_segment, 0,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data() + at),
                                      count));
    Registers write;
    write.set_ah(0x40);
    write.bx = handle;
    write.cx = static_cast<std::uint16_t>(count);
    write.ds = dos_files::data_segment;
    write.dx = 0;
    write = call_dos(host, write);
    written = !failed(write) && write.ax == count;
    at += count;
  }
  Registers close;
  close.set_ah(0x3E);
  close.bx = handle;
  close = call_dos(host, close);
  return written && !failed(close);
}

// The code point of the UTF-8 sequence at `at`, which moves past it; none for a byte that does
// not start a well-formed sequence (it moves past that one byte).
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<std::uint8_t>(text[at++]);
  if (lead < 0x80) return lead;
  int length = 0;
  char32_t code_point = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 1;
    code_point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 2;
    code_point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 3;
    code_point = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (at + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
  for (int i = 0; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[at]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (next & 0x3F);
    ++at;
  }
  constexpr std::array<char32_t, 4> smallest{0, 0x80, 0x800, 0x10000};
  if (code_point < smallest[static_cast<std::size_t>(length)] || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return std::nullopt;
  }
  return code_point;
}

}  // namespace

std::string attribute_letters(std::uint8_t attributes) {
  std::string letters;
  constexpr std::array<std::pair<std::uint8_t, char>, 6> order{
      {{0x01, 'R'}, {0x02, 'H'}, {0x04, 'S'}, {0x08, 'V'}, {0x10, 'D'}, {0x20, 'A'}}};
  for (const auto& [bit, letter] : order) {
    if ((attributes & bit) != 0) letters += letter;
  }
  return letters;
}

std::string utf8_to_code_page_437(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> code_point = next_code_point(text, at);
    if (!code_point) {
      bytes += '?';
    } else if (*code_point < 0x80) {
      bytes += static_cast<char>(*code_point);
    } else {
      const int byte = pc::code_page_437_from_code_point(*code_point);
      bytes += byte < 0 ? '?' : static_cast<char>(byte);
    }
  }
  return bytes;
}

std::string code_page_437_to_utf8_text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    const auto value = static_cast<std::uint8_t>(byte);
    if (value < 0x80) {
      text += byte;
    } else {
      text += pc::code_page_437_utf8(value);
    }
  }
  return text;
}

namespace {

using host::NoRecord;

// DIRECTORY([pattern] [, attributes]): {} when nothing matches or the pattern is not a valid
// path.
Value directory(NoRecord& /*record*/, Host& host, std::span<const Value> arguments) {
  const std::string pattern = search_pattern(host_arguments::string_of(arguments, 1));
  const std::uint8_t attributes =
      search_attributes(host_arguments::string_of(arguments, 2).value_or(""));
  return Value::array(directory_rows(host, pattern, attributes));
}

// CURDIR([drive]): the drive is "C" or "C:" (none: the current drive); "" for the root or a
// drive that does not exist.
Value current_directory(NoRecord& /*record*/, Host& host, std::span<const Value> arguments) {
  const std::optional<std::uint8_t> drive = drive_number(host_arguments::string_of(arguments, 1));
  if (!drive) return Value::string("");
  Registers registers;
  registers.set_ah(0x47);
  registers.set_dl(*drive);
  registers.ds = dos_files::path_segment;
  registers.si = dos_files::directory_offset;
  registers = call_dos(host, registers);
  if (failed(registers)) return Value::string("");
  std::array<std::uint8_t, 64> bytes{};
  host.machine().read_block(dos_files::path_segment, dos_files::directory_offset, bytes);
  std::string directory(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  directory.resize(std::min(directory.find('\0'), directory.size()));
  return Value::string(directory);
}

// DISKSPACE([drive]): 0 or none is the current drive, 1 A:, 2 B:, ...; 0 for a drive that does
// not exist, a number below 0 or above 26 included.
Value disk_space(NoRecord& /*record*/, Host& host, std::span<const Value> arguments) {
  const std::int32_t drive = host_arguments::number_of(arguments, 1, 0);
  if (drive < 0 || drive > 26) return Value::integer(0);
  Registers registers;
  registers.set_ah(0x36);
  registers.set_dl(static_cast<std::uint8_t>(drive));
  registers = call_dos(host, registers);
  if (registers.ax == 0xFFFF) return Value::integer(0);
  const double bytes = static_cast<double>(registers.ax) * registers.bx * registers.cx;
  if (bytes <= 0x7FFFFFFF) return Value::integer(static_cast<std::int32_t>(bytes));
  return Value::real(bytes);
}

// MEMOREAD(file): the file's bytes without the end-of-file mark (Ctrl-Z) that DOS editors and
// MEMOWRIT leave as its last byte, at most a host string's 65535; "" when it cannot be read. A
// mark just past the 65535th byte goes too, so what MEMOWRIT wrote reads back whole.
Value memo_read(NoRecord& /*record*/, Host& host, std::span<const Value> arguments) {
  const char* name = host_arguments::text_of(arguments, 1);
  if (name == nullptr) return Value::string("");
  // One byte more than a mark past the limit tells whether the file ended there.
  const std::size_t limit = host::max_string_bytes + 2;
  std::string bytes = read_whole_file(host, name, limit).value_or("");
  if (bytes.size() < limit && !bytes.empty() && bytes.back() == end_of_file_mark) {
    bytes.pop_back();
  }
  if (bytes.size() > host::max_string_bytes) bytes.resize(host::max_string_bytes);
  return Value::string(std::move(bytes));
}

// MEMOWRIT(file, text): the text and an end-of-file mark (Ctrl-Z) as the whole file (created or
// truncated), as the language writes it.
Value memo_write(NoRecord& /*record*/, Host& host, std::span<const Value> arguments) {
  const char* name = host_arguments::text_of(arguments, 1);
  const std::optional<std::string> text = host_arguments::string_of(arguments, 2);
  if (name == nullptr || !text) return Value::logical(false);
  return Value::logical(write_whole_file(host, name, *text + end_of_file_mark));
}

// TOCP437(text), FROMCP437(text): see utf8_to_code_page_437 and code_page_437_to_utf8_text. A
// value that is not character gives "".
Value to_code_page_437(NoRecord& /*record*/, Host& /*host*/, std::span<const Value> arguments) {
  return Value::string(utf8_to_code_page_437(host_arguments::string_of(arguments, 1).value_or("")));
}

Value from_code_page_437(NoRecord& /*record*/, Host& /*host*/, std::span<const Value> arguments) {
  std::string text =
      code_page_437_to_utf8_text(host_arguments::string_of(arguments, 1).value_or(""));
  if (text.size() > host::max_string_bytes) {
    // Cut before the character that would not fit whole: back over its continuation bytes.
    std::size_t end = host::max_string_bytes;
    while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
  }
  return Value::string(std::move(text));
}

constexpr auto directory_functions = std::to_array<host::FunctionEntry<NoRecord>>({
    {"DIRECTORY", &directory, "[pattern] [, attribute letters]",
     "array: {name, size, date, time, attributes} for every entry that matches"},
    {"CURDIR", &current_directory, "[drive]",
     "character: the drive's current directory, without the drive and the first backslash"},
    {"DISKSPACE", &disk_space, "[drive number]", "numeric: the drive's free bytes, or 0"},
    {"MEMOREAD", &memo_read, "file name",
     "character: the file's bytes without a final Ctrl-Z, or \"\""},
    {"MEMOWRIT", &memo_write, "file name, text",
     "logical: the text and a Ctrl-Z are the whole file"},
    {"TOCP437", &to_code_page_437, "UTF-8 text", "character: the text as code page 437 bytes"},
    {"FROMCP437", &from_code_page_437, "code page 437 bytes", "character: the bytes as UTF-8"},
});

}  // namespace

void register_runtime_file_functions(Host& host) {
  host::register_functions(host, directory_functions);
}

}  // namespace doslayer
