#include "layer/dos_files/drives.hpp"

#include "layer/dos_files/context.hpp"
#include "layer/dos_files/dos_call.hpp"
#include "layer/dos_files/dos_error.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::dos_files {

namespace {

// CHDIR, MKDIR and RMDIR: the path goes to the platform unchanged; a failure is recorded.
void directory_service(Context& context, std::uint8_t function) {
  put_path(context, first_path_offset, context.host.host_param_string(1));
  pc::Registers registers;
  registers.set_ah(function);
  registers.ds = path_segment;
  registers.dx = first_path_offset;
  registers = dos_call(context, registers);
  if (failed(registers)) {
    record_dos_error(context, registers.ax);
    context.host.host_return_logical(0);
    return;
  }
  context.host.host_return_logical(1);
}

}  // namespace

std::uint8_t current_drive_letter(Context& context) {
  pc::Registers registers;
  registers.set_ah(0x19);
  return static_cast<std::uint8_t>('A' + dos_call(context, registers).al());
}

int change_directory(Context& context, const char* path) {
  put_path(context, first_path_offset, path);
  pc::Registers registers;
  registers.set_ah(0x3B);
  registers.ds = path_segment;
  registers.dx = first_path_offset;
  return failed(dos_call(context, registers)) ? 0 : 1;
}

void get_drive_directory(Context& context, std::uint8_t letter,
                         std::span<std::uint8_t, sizeof(SavedDirectory)> area) {
  const auto upper = static_cast<std::uint8_t>(letter & 0xDF);
  area[SavedDirectory::letter] = upper;
  area[SavedDirectory::colon] = ':';
  area[SavedDirectory::backslash] = '\\';
  pc::Registers registers;
  registers.set_ah(0x47);
  registers.set_dl(static_cast<std::uint8_t>(upper - 0x40));
  registers.ds = path_segment;
  registers.si = directory_offset;
  registers = dos_call(context, registers);
  if (failed(registers)) {
    area[SavedDirectory::letter] = 0;
    record_dos_error(context, registers.ax);
    return;
  }
  // The platform wrote at most 64 bytes, its NUL included; the area holds exactly that much.
  for (std::size_t index = 0; index < SavedDirectory::directory_bytes; ++index) {
    const std::uint8_t byte = context.machine.read_byte(
        path_segment, static_cast<std::uint16_t>(directory_offset + index));
    area[SavedDirectory::directory + index] = byte;
    if (byte == 0) break;
  }
  area[SavedDirectory::directory + SavedDirectory::directory_bytes - 1] = 0;
}

int select_drive(Context& context, std::uint8_t letter) {
  const auto drive = static_cast<std::uint8_t>((letter & 0xDF) - 'A');
  pc::Registers select;
  select.set_ah(0x0E);
  select.set_dl(drive);
  dos_call(context, select);
  pc::Registers current;
  current.set_ah(0x19);
  return dos_call(context, current).al() == drive ? 1 : 0;
}

void save_directory(Context& context, std::uint8_t letter) {
  get_drive_directory(context, letter, context.state.saved_directory.bytes);
}

void restore_directory(Context& context) {
  const SavedDirectory& saved = context.state.saved_directory;
  const std::uint8_t current = current_drive_letter(context);
  if (current != saved.bytes[SavedDirectory::letter]) {
    select_drive(context, saved.bytes[SavedDirectory::letter]);
  }
  change_directory(context, reinterpret_cast<const char*>(&saved.bytes[SavedDirectory::backslash]));
  select_drive(context, current);
}

void CUR_DRIVE(Context& context) {
  DriveText& text = context.state.drive_text;
  text.bytes[0] = static_cast<char>(current_drive_letter(context));
  context.host.host_release_locks();
  context.host.host_return_string(text.bytes.data());
}

void CHDIR(Context& context) {
  directory_service(context, 0x3B);
}

void MKDIR(Context& context) {
  directory_service(context, 0x39);
}

void RMDIR(Context& context) {
  directory_service(context, 0x3A);
}

void ISDIR(Context& context) {
  const std::uint8_t letter = current_drive_letter(context);
  save_directory(context, letter);
  const int ok = change_directory(context, context.host.host_param_string(1));
  context.host.host_return_logical(static_cast<std::int16_t>(ok));
  restore_directory(context);
}

}  // namespace doslayer::dos_files
