// The INT 21h functions besides files and directories that a DOS program calls: interrupt
// vectors, the verify and break flags, device control (44h), memory blocks, the PSP and the
// list of lists, and the functions that create files by rule (5Ah, 5Bh, 6Ch).
#include <cstdio>

#include "pc/core/board.hpp"
#include "pc/dos/dos_kernel.hpp"

namespace doslayer::pc {

namespace {

// Device information words (INT 21h AX=4400h) of the devices: bit 7 a device, 6 not at the end
// of input, 5 raw mode, 4 special (fast console output), 3 the clock, 2 NUL, 1 console output,
// 0 console input; bit 13 output until busy (PRN), bit 15 the driver takes control strings.
std::uint16_t device_information(DosDevice device) {
  switch (device) {
    case DosDevice::console:
      return 0x80D3;
    case DosDevice::auxiliary:
      return 0x80C0;
    case DosDevice::printer:
    case DosDevice::printer_2:
    case DosDevice::printer_3:
      return 0xA0C0;
    case DosDevice::null:
      return 0x8084;
    case DosDevice::clock:
      return 0x80C8;
  }
  return 0x80C0;
}

constexpr std::uint16_t raw_mode_bit = 0x0020;
constexpr std::uint16_t not_written_bit = 0x0040;

// 6Ch's action codes in DL: the low nibble for a file that exists, the high one for none.
enum class IfExists : std::uint8_t { fail = 0, open = 1, replace = 2 };
enum class IfMissing : std::uint8_t { fail = 0, create = 1 };
// 6Ch's result in CX.
constexpr std::uint16_t action_opened = 1;
constexpr std::uint16_t action_created = 2;
constexpr std::uint16_t action_replaced = 3;

}  // namespace

void DosKernel::note_opened(std::uint16_t handle, std::string_view path) {
  if (handle >= handle_notes_.size()) return;
  const bool has_drive = path.size() >= 2 && path[1] == ':';
  const int drive = has_drive ? (path[0] & 0xDF) - 'A' : file_system_.current_drive();
  handle_notes_[handle] = {static_cast<std::uint8_t>(drive), false};
}

bool DosKernel::services(Registers& registers) {
  const std::uint8_t function = registers.ah();
  switch (function) {
    case 0x25:  // set interrupt vector AL to DS:DX
      machine_.write_word(0, static_cast<std::uint16_t>(registers.al() * 4), registers.dx);
      machine_.write_word(0, static_cast<std::uint16_t>(registers.al() * 4 + 2), registers.ds);
      return true;
    case 0x35:  // get interrupt vector AL in ES:BX
      registers.bx = machine_.read_word(0, static_cast<std::uint16_t>(registers.al() * 4));
      registers.es = machine_.read_word(0, static_cast<std::uint16_t>(registers.al() * 4 + 2));
      return true;
    case 0x2E:
      verify_ = (registers.al() & 0x01) != 0;
      return true;
    case 0x54:
      registers.set_al(verify_ ? 1 : 0);
      return true;
    case 0x33:
      switch (registers.al()) {
        case 0x00:
          registers.set_dl(break_checking_ ? 1 : 0);
          break;
        case 0x01:
          break_checking_ = (registers.dl() & 0x01) != 0;
          break;
        case 0x05:
          registers.set_dl(3);  // booted from C:
          break;
        case 0x06:
          registers.bx = make_word(minor_version_, major_version_);  // the true version
          registers.dx = 0x0000;  // revision 0, not in the HMA or ROM
          break;
        default:
          registers.set_al(0xFF);
          break;
      }
      return true;
    case 0x44:
      device_control(registers);
      return true;
    case 0x48: {
      const DosMemory::Outcome outcome = memory_.allocate(registers.bx);
      if (outcome.error == DosError::insufficient_memory) registers.bx = outcome.largest;
      if (outcome.error != DosError::none) {
        fail(registers, function, outcome.error);
      } else {
        registers.ax = outcome.segment;
        succeed(registers);
      }
      return true;
    }
    case 0x49: {
      const DosError error = memory_.release(registers.es);
      if (error != DosError::none) {
        fail(registers, function, error);
      } else {
        succeed(registers);
      }
      return true;
    }
    case 0x4A: {
      const DosMemory::Outcome outcome = memory_.resize(registers.es, registers.bx);
      if (outcome.error == DosError::insufficient_memory) registers.bx = outcome.largest;
      if (outcome.error != DosError::none) {
        fail(registers, function, outcome.error);
      } else {
        succeed(registers);
      }
      return true;
    }
    case 0x51:
    case 0x62:
      registers.bx = program_segment;
      return true;
    case 0x52: {
      int mapped = 0;
      for (int drive = 0; drive < drive_count; ++drive) mapped += file_system_.drive_mapped(drive);
      memory_.refresh_list_of_lists(mapped);
      registers.es = dos_memory::list_of_lists_segment;
      registers.bx = dos_memory::list_of_lists_offset;
      return true;
    }
    case 0x5A:
      create_unique(registers);
      return true;
    case 0x5B: {
      const auto path = read_path(registers.ds, registers.dx);
      if (!path) {
        fail(registers, function, DosError::path_not_found);
        return true;
      }
      const auto created = file_system_.create(*path, registers.cl(), true);
      if (!created.ok()) {
        fail(registers, function, created.error);
        return true;
      }
      registers.ax = created.value;
      note_opened(created.value, *path);
      succeed(registers);
      return true;
    }
    case 0x6C:
      extended_open(registers);
      return true;
    default:
      return false;
  }
}

void DosKernel::device_control(Registers& registers) {
  constexpr std::uint8_t function = 0x44;
  const std::uint16_t handle = registers.bx;
  switch (registers.al()) {
    case 0x00: {  // device information
      if (!file_system_.handle_open(handle))
        return fail(registers, function, DosError::invalid_handle);
      std::uint16_t information = 0;
      if (const auto device = file_system_.device_of(handle)) {
        information = device_information(*device);
        if (*device == DosDevice::console && console_.raw()) information |= raw_mode_bit;
      } else {
        const HandleNote& note = handle_notes_[handle];
        information =
            static_cast<std::uint16_t>((note.drive & 0x3F) | (note.written ? 0 : not_written_bit));
      }
      registers.dx = information;
      registers.ax = information;
      return succeed(registers);
    }
    case 0x01: {  // set device information: only the raw bit of a device, DH = 0
      if (!file_system_.handle_open(handle))
        return fail(registers, function, DosError::invalid_handle);
      const auto device = file_system_.device_of(handle);
      if (!device || registers.dh() != 0)
        return fail(registers, function, DosError::invalid_function);
      if (*device == DosDevice::console) console_.set_raw((registers.dl() & raw_mode_bit) != 0);
      return succeed(registers);
    }
    case 0x06:    // input status: FFh ready, 00h not
    case 0x07: {  // output status
      if (!file_system_.handle_open(handle))
        return fail(registers, function, DosError::invalid_handle);
      const auto device = file_system_.device_of(handle);
      bool ready = true;
      if (registers.al() == 0x06) {
        if (device == DosDevice::console) {
          ready = console_.input_ready();
        } else if (device == DosDevice::null) {
          ready = false;  // NUL has no input: always at its end
        } else if (!device) {
          // A file is ready until its position reaches its end.
          const auto position = file_system_.seek(handle, 1, 0);
          const auto end = file_system_.seek(handle, 2, 0);
          if (position.ok())
            file_system_.seek(handle, 0, static_cast<std::int32_t>(position.value));
          ready = position.ok() && end.ok() && position.value < end.value;
        }
      }
      // A printer is ready for output when its port has a printer that is ready.
      if (registers.al() == 0x07 && device && printer_port_of(*device) >= 0) {
        ready = printer_ready(printer_port_of(*device));
      }
      registers.set_al(ready ? 0xFF : 0x00);
      return succeed(registers);
    }
    case 0x08: {  // is the drive in BL (0 = current) removable: AX 0 yes, 1 no
      const int drive = registers.bl() == 0 ? file_system_.current_drive() : registers.bl() - 1;
      if (drive < 0 || drive >= drive_count || !file_system_.drive_mapped(drive)) {
        return fail(registers, function, DosError::invalid_drive);
      }
      registers.ax = drive < 2 ? 0 : 1;  // A: and B: are diskette drives
      return succeed(registers);
    }
    default:
      return fail(registers, function, DosError::invalid_function);
  }
}

void DosKernel::create_unique(Registers& registers) {
  constexpr std::uint8_t function = 0x5A;
  const auto directory = read_path(registers.ds, registers.dx);
  if (!directory) return fail(registers, function, DosError::path_not_found);
  std::string prefix = *directory;
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/' && prefix.back() != ':') {
    prefix.push_back('\\');
  }
  // Eight hex digits from the clock, then the next numbers while a name is taken.
  const auto seed = static_cast<std::uint32_t>(machine_.now_nanoseconds() / 1000);
  for (std::uint32_t attempt = 0; attempt < 0x10000; ++attempt) {
    char name[9];
    std::snprintf(name, sizeof name, "%08X", seed + unique_names_++);
    const std::string path = prefix + name;
    if (path.size() + 1 > max_path_bytes)
      return fail(registers, function, DosError::path_not_found);
    const auto created = file_system_.create(path, registers.cl(), true);
    if (created.error == DosError::file_exists) continue;
    if (!created.ok()) return fail(registers, function, created.error);
    std::vector<std::uint8_t> bytes(path.begin(), path.end());
    bytes.push_back(0);
    machine_.write_block(registers.ds, registers.dx, bytes);
    registers.ax = created.value;
    note_opened(created.value, path);
    return succeed(registers);
  }
  fail(registers, function, DosError::access_denied);  // every name tried is taken
}

void DosKernel::extended_open(Registers& registers) {
  constexpr std::uint8_t function = 0x6C;
  if (registers.al() != 0x00) return fail(registers, function, DosError::invalid_function);
  const std::uint8_t exists_action = registers.dl() & 0x0F;
  const std::uint8_t missing_action = registers.dl() >> 4;
  // Action 00h (fail either way) asks for nothing DOS could do: an invalid function too.
  if (exists_action > static_cast<std::uint8_t>(IfExists::replace) ||
      missing_action > static_cast<std::uint8_t>(IfMissing::create) || registers.dl() == 0) {
    return fail(registers, function, DosError::invalid_function);
  }
  const auto path = read_path(registers.ds, registers.si);
  if (!path) return fail(registers, function, DosError::path_not_found);
  const std::uint8_t mode = registers.bl();
  const std::uint8_t attributes = registers.cl();
  // A file created or replaced is opened with BL's access and sharing modes, as one opened is
  // (the open below checks them first, whether or not the file is there).
  const auto finish = [&](const DosResult<std::uint16_t>& opened, std::uint16_t action) {
    if (!opened.ok()) return fail(registers, function, opened.error);
    registers.ax = opened.value;
    registers.cx = action;
    note_opened(opened.value, *path);
    succeed(registers);
  };
  // Opening tells whether the file is there, and never truncates.
  const auto opened = file_system_.open(*path, mode);
  if (opened.ok()) {
    switch (static_cast<IfExists>(exists_action)) {
      case IfExists::open:
        return finish(opened, action_opened);
      case IfExists::replace:
        file_system_.close(opened.value);
        return finish(file_system_.create(*path, attributes, false, mode), action_replaced);
      case IfExists::fail:
        file_system_.close(opened.value);
        return fail(registers, function, DosError::file_exists);
    }
  }
  if (opened.error != DosError::file_not_found) return fail(registers, function, opened.error);
  if (static_cast<IfMissing>(missing_action) == IfMissing::fail) {
    return fail(registers, function, DosError::file_not_found);
  }
  finish(file_system_.create(*path, attributes, true, mode), action_created);
}

}  // namespace doslayer::pc
