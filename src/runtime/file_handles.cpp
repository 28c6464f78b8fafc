#include "runtime/file_handles.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/function_table.hpp"
#include "layer/dos_files/dos_call.hpp"
#include "layer/dos_files/dos_error.hpp"
#include "pc/machine/machine.hpp"
#include "runtime/arguments.hpp"

namespace doslayer {

namespace {

using host::Host;
using host::Value;
using host::ValueKind;
using host_arguments::argument;
using host_arguments::call_dos;
using host_arguments::failed;
using host_arguments::number_of;
using host_arguments::path_call;
using host_arguments::text_of;
using pc::Registers;

// FERROR's value: the DOS error code of the last file function, 0 after one that succeeded.
// It is the host's own, apart from the layer's LastDosError.
struct FileError {
  std::uint16_t code = 0;
};

// Issues the call and keeps its outcome for FERROR.
Registers call_and_note(Host& host, FileError& error, Registers registers) {
  registers = call_dos(host, registers);
  error.code = failed(registers) ? registers.ax : 0;
  return registers;
}

std::uint16_t handle_of(std::span<const Value> arguments) {
  return static_cast<std::uint16_t>(number_of(arguments, 1, -1));
}

// Reads up to `count` bytes through the data buffer; the bytes read, or none on failure.
std::optional<std::string> read_bytes(Host& host, FileError& error, std::uint16_t handle,
                                      std::uint16_t count) {
  Registers registers;
  registers.set_ah(0x3F);
  registers.bx = handle;
  registers.cx = count;
  registers.ds = dos_files::data_segment;
  registers.dx = 0;
  registers = call_and_note(host, error, registers);
  if (failed(registers)) return std::nullopt;
  std::string bytes(registers.ax, '\0');
  host.machine().read_block(
      dos_files::data_segment, 0,
      std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  return bytes;
}

// A count argument as a 16-bit DOS count: negative gives 0, more than 65535 gives 65535.
std::uint16_t count_of(std::int32_t count) {
  return static_cast<std::uint16_t>(std::clamp<std::int32_t>(count, 0, 0xFFFF));
}

// FOPEN(name [, mode]): the mode (default 0) goes to function 3Dh as it is: access in bits 0-2,
// sharing in bits 4-6.
Value open_file(FileError& error, Host& host, std::span<const Value> arguments) {
  Registers registers = path_call(host, 0x3D, text_of(arguments, 1));
  registers.set_al(static_cast<std::uint8_t>(number_of(arguments, 2, 0)));
  registers = call_and_note(host, error, registers);
  return Value::integer(failed(registers) ? -1 : registers.ax);
}

// FCREATE(name [, attribute]): creates or truncates.
Value create_file(FileError& error, Host& host, std::span<const Value> arguments) {
  Registers registers = path_call(host, 0x3C, text_of(arguments, 1));
  registers.cx = static_cast<std::uint16_t>(number_of(arguments, 2, 0));
  registers = call_and_note(host, error, registers);
  return Value::integer(failed(registers) ? -1 : registers.ax);
}

Value close_file(FileError& error, Host& host, std::span<const Value> arguments) {
  Registers registers;
  registers.set_ah(0x3E);
  registers.bx = handle_of(arguments);
  return Value::logical(!failed(call_and_note(host, error, registers)));
}

// FREAD(handle, @buffer, count): reads up to count bytes (no more than the buffer holds) into
// the start of the buffer and returns the number read. The buffer's new value (the bytes read
// followed by the rest of its old content, its length unchanged) is handed back as a reference
// update for position 2.
Value read_file(FileError& error, Host& host, std::span<const Value> arguments) {
  const Value* buffer = argument(arguments, 2);
  if (buffer == nullptr || buffer->kind() != ValueKind::character) return Value::integer(0);
  const std::string& old_bytes = buffer->bytes();
  const auto wanted = std::min<std::size_t>(count_of(number_of(arguments, 3, 0)), old_bytes.size());
  const auto bytes =
      read_bytes(host, error, handle_of(arguments), static_cast<std::uint16_t>(wanted));
  if (!bytes) return Value::integer(0);
  if (buffer->is_reference()) {
    std::string updated = old_bytes;
    std::copy(bytes->begin(), bytes->end(), updated.begin());
    host.update_reference(2, Value::string(std::move(updated)));
  }
  return Value::integer(static_cast<std::int32_t>(bytes->size()));
}

// FREADSTR(handle, count): the position moves past every byte read, the NULs included.
Value read_string(FileError& error, Host& host, std::span<const Value> arguments) {
  const auto bytes =
      read_bytes(host, error, handle_of(arguments), count_of(number_of(arguments, 2, 0)));
  if (!bytes) return Value::string("");
  return Value::string(bytes->substr(0, bytes->find('\0')));
}

// FWRITE(handle, text [, count]): a count of 0, or an empty text, makes the DOS write of no
// bytes that sets the file's size to the position. A text that is not character, or a negative
// count, writes nothing and makes no DOS call.
Value write_file(FileError& error, Host& host, std::span<const Value> arguments) {
  const Value* text = argument(arguments, 2);
  if (text == nullptr || text->kind() != ValueKind::character) return Value::integer(0);
  const std::string& bytes = text->bytes();
  std::size_t count = bytes.size();
  if (const Value* given = argument(arguments, 3); given != nullptr && given->is_numeric()) {
    const std::int32_t asked = host::numeric_as_long(*given);
    if (asked < 0) return Value::integer(0);
    count = std::min<std::size_t>(count, static_cast<std::size_t>(asked));
  }
  count = std::min<std::size_t>(count, 0xFFFF);
  host.machine().write_block(
      dos_files::data_segment, 0,
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), count));
  Registers registers;
  registers.set_ah(0x40);
  registers.bx = handle_of(arguments);
  registers.cx = static_cast<std::uint16_t>(count);
  registers.ds = dos_files::data_segment;
  registers.dx = 0;
  registers = call_and_note(host, error, registers);
  return Value::integer(failed(registers) ? 0 : registers.ax);
}

// FSEEK(handle, offset [, origin]): origin 0 is the start, 1 the position, 2 the end.
Value seek_file(FileError& error, Host& host, std::span<const Value> arguments) {
  const auto distance = static_cast<std::uint32_t>(number_of(arguments, 2, 0));
  Registers registers;
  registers.set_ah(0x42);
  registers.set_al(static_cast<std::uint8_t>(number_of(arguments, 3, 0)));
  registers.bx = handle_of(arguments);
  registers.cx = static_cast<std::uint16_t>(distance >> 16);
  registers.dx = static_cast<std::uint16_t>(distance & 0xFFFF);
  registers = call_and_note(host, error, registers);
  if (failed(registers)) return Value::integer(0);
  const std::uint32_t position = (static_cast<std::uint32_t>(registers.dx) << 16) | registers.ax;
  if (position > 0x7FFFFFFF) return Value::real(static_cast<double>(position));
  return Value::integer(static_cast<std::int32_t>(position));
}

Value erase_file(FileError& error, Host& host, std::span<const Value> arguments) {
  const Registers registers =
      call_and_note(host, error, path_call(host, 0x41, text_of(arguments, 1)));
  return Value::integer(failed(registers) ? -1 : 0);
}

// FRENAME(old, new): an existing new name is never replaced.
Value rename_file(FileError& error, Host& host, std::span<const Value> arguments) {
  Registers registers = path_call(host, 0x56, text_of(arguments, 1));
  dos_files::put_path(host.machine(), dos_files::second_path_offset, text_of(arguments, 2));
  registers.es = dos_files::path_segment;
  registers.di = dos_files::second_path_offset;
  registers = call_and_note(host, error, registers);
  return Value::integer(failed(registers) ? -1 : 0);
}

Value file_error(FileError& error, Host& /*host*/, std::span<const Value> /*arguments*/) {
  return Value::integer(error.code);
}

// FILE(name): a file matches the name (wildcards allowed) in the DOS current directory or the
// path given; directories do not count. The program's disk transfer area is kept; FERROR is not
// changed.
Value file_exists(FileError& /*error*/, Host& host, std::span<const Value> arguments) {
  const char* name = text_of(arguments, 1);
  if (name == nullptr) return Value::logical(false);
  const host_arguments::PrivateTransferArea area(host);
  Registers find = path_call(host, 0x4E, name);
  find.cx = 0;
  find = call_dos(host, find);
  return Value::logical(!failed(find));
}

// DOSERRTEXT(code): the words the layer's messages give a DOS error code; "unknown" for a code
// without words of its own, and for a value that is no number.
Value dos_error_text(FileError& /*error*/, Host& /*host*/, std::span<const Value> arguments) {
  const auto code = static_cast<std::uint16_t>(number_of(arguments, 1, 0));
  return Value::string(std::string(dos_files::dos_error_words(code)));
}

// As `doslayer routines` lists them (docs/host-interface.md).
constexpr auto file_functions = std::to_array<host::FunctionEntry<FileError>>({
    {"FOPEN", &open_file, "file name [, mode]", "numeric: a handle, or -1"},
    {"FCREATE", &create_file, "file name [, attribute]",
     "numeric: a handle open for reading and writing, or -1"},
    {"FCLOSE", &close_file, "handle", "logical: closed"},
    {"FREAD", &read_file, "handle, buffer (by reference), count",
     "numeric: the bytes read into the buffer"},
    {"FREADSTR", &read_string, "handle, count", "character: the bytes read up to the first NUL"},
    {"FWRITE", &write_file, "handle, text [, count]", "numeric: the bytes written"},
    {"FSEEK", &seek_file, "handle, offset [, origin]",
     "numeric: the new position, or 0 on failure"},
    {"FERASE", &erase_file, "file name", "numeric: 0, or -1"},
    {"FRENAME", &rename_file, "old name, new name", "numeric: 0, or -1"},
    {"FERROR", &file_error, "none", "numeric: the error value of the last file function"},
    {"FILE", &file_exists, "file name or pattern", "logical: a file matches it"},
    {"DOSERRTEXT", &dos_error_text, "DOS error code",
     "character: its words (\"file not found\"), or \"unknown\""},
});

}  // namespace

std::function<void()> register_file_functions(Host& host) {
  auto error = std::make_shared<FileError>();
  host::register_functions(host, error, file_functions);
  return [error] { *error = FileError{}; };
}

}  // namespace doslayer
