#include "pc/dos/dos_kernel.hpp"

#include <algorithm>

#include "pc/bios/printer.hpp"
#include "pc/core/board.hpp"
#include "pc/core/clock.hpp"
#include "pc/core/little_endian.hpp"
#include "pc/core/program_termination.hpp"

namespace doslayer::pc {

namespace {

// Layout of a find first/next result in the disk transfer area (43 bytes). Bytes 0 to 20 are
// reserved for DOS; this kernel keeps its search reference there (which search, never where it
// stands: that is the search's own, so no count of entries can wrap).
namespace transfer {
constexpr std::uint16_t search_drive = 0;        // byte: drive, 1-based
constexpr std::uint16_t search_pattern = 1;      // 11 bytes: the name pattern, blank padded
constexpr std::uint16_t search_attributes = 12;  // byte: the attribute mask
constexpr std::uint16_t unused = 13;             // word: always 0
constexpr std::uint16_t search_slot = 15;        // word: which search
constexpr std::uint16_t search_generation = 17;  // dword: the search's generation
constexpr std::uint16_t attributes = 21;         // byte
constexpr std::uint16_t time = 22;               // word, packed time
constexpr std::uint16_t date = 24;               // word, packed date
constexpr std::uint16_t size = 26;               // dword, bytes
constexpr std::uint16_t name = 30;               // 13 bytes: NAME.EXT and a NUL
constexpr std::uint16_t name_bytes = 13;
}  // namespace transfer

// The highest function number in MS-DOS 5's dispatch table (6Ch, extended open/create).
constexpr std::uint8_t last_function = 0x6C;

// The codes each function may return in AX, as MS-DOS lists them; the last one stands for every
// other error.
struct AllowedCodes {
  std::uint8_t function;
  std::array<std::uint8_t, 6> codes;  // zero-terminated when shorter
};
constexpr std::array<AllowedCodes, 17> allowed_codes{{
    {0x39, {3, 2, 5}},
    {0x3A, {16, 3, 2, 5}},
    {0x3B, {2, 3}},
    {0x3C, {3, 2, 4, 5}},
    {0x3D, {3, 2, 12, 4, 26, 5}},
    {0x3E, {6}},
    {0x3F, {6, 5, 33}},
    {0x40, {6, 5, 29, 33}},
    {0x41, {3, 2, 5}},
    {0x42, {6, 1}},
    {0x43, {3, 2, 1, 5}},
    {0x47, {26, 15}},
    {0x4E, {3, 2, 18}},
    {0x4F, {18}},
    {0x56, {17, 3, 2, 16, 5}},
    {0x57, {6, 8, 13, 1}},
    {0x5C, {6, 1, 36, 33}},
}};

}  // namespace

ExtendedError extended_error_of(DosError error) {
  ExtendedError info;
  info.code = code_of(error);
  // Class: 1 out of resource, 3 authorisation, 7 application, 8 not found, 10 locked,
  // 12 already exists, 13 unknown. Action: 2 delayed retry, 3 prompt user, 4 abort.
  switch (error) {
    case DosError::file_not_found:
    case DosError::path_not_found:
    case DosError::invalid_drive:
    case DosError::no_more_files:
      info.error_class = 8, info.action = 3;
      break;
    case DosError::access_denied:
    case DosError::current_directory:
      info.error_class = 3, info.action = 3;
      break;
    case DosError::invalid_function:
    case DosError::invalid_handle:
    case DosError::invalid_access_code:
      info.error_class = 7, info.action = 4;
      break;
    case DosError::sharing_violation:
    case DosError::lock_violation:
      info.error_class = 10, info.action = 2;
      break;
    case DosError::too_many_open_files:
    case DosError::sharing_buffer_overflow:
      info.error_class = 1, info.action = 4;
      break;
    case DosError::file_exists:
      info.error_class = 12, info.action = 3;
      break;
    case DosError::insufficient_memory:
      info.error_class = 1, info.action = 4;
      break;
    case DosError::arena_trashed:
      info.error_class = 4, info.action = 5;  // internal; immediate abort
      break;
    case DosError::invalid_block:
      info.error_class = 7, info.action = 4;
      break;
    case DosError::write_fault:
      info.error_class = 5, info.action = 3;  // hardware failure; prompt the user
      break;
    default:
      info.error_class = 13, info.action = 3;
      break;
  }
  // Locus: 2 block device for errors about files and folders, 5 memory for the memory
  // functions' errors, 1 unknown otherwise.
  switch (error) {
    case DosError::insufficient_memory:
    case DosError::arena_trashed:
    case DosError::invalid_block:
      info.locus = 5;
      break;
    case DosError::invalid_function:
    case DosError::invalid_handle:
    case DosError::invalid_access_code:
    case DosError::too_many_open_files:
      info.locus = 1;
      break;
    case DosError::write_fault:
      info.locus = 4;  // a character device
      break;
    default:
      info.locus = 2;
      break;
  }
  return info;
}

std::uint16_t returned_error_code(std::uint8_t function, DosError error) {
  const auto entry =
      std::find_if(allowed_codes.begin(), allowed_codes.end(),
                   [function](const AllowedCodes& e) { return e.function == function; });
  if (entry == allowed_codes.end()) return code_of(error);
  std::uint8_t last = 0;
  for (const std::uint8_t code : entry->codes) {
    if (code == 0) break;
    if (code == code_of(error)) return code;
    last = code;
  }
  return last;
}

DosKernel::DosKernel(Board& machine, KeyboardBios& keyboard)
    : machine_(machine),
      console_(machine, keyboard),
      memory_(machine, major_version_, minor_version_) {}

DosKernel::~DosKernel() = default;

void DosKernel::set_version(std::uint8_t major, std::uint8_t minor) {
  major_version_ = major;
  minor_version_ = minor;
  memory_.set_version(major, minor);
}

void DosKernel::fail(Registers& registers, std::uint8_t function, DosError error) {
  last_error_ = extended_error_of(error);
  registers.ax = returned_error_code(function, error);
  registers.set_flag(Flag::carry, true);
}

void DosKernel::succeed(Registers& registers) {
  registers.set_flag(Flag::carry, false);
}

std::optional<std::string> DosKernel::read_path(std::uint16_t segment, std::uint16_t offset) {
  std::string path;
  for (std::size_t index = 0; index < max_path_bytes; ++index) {
    const auto byte = machine_.read_byte(segment, static_cast<std::uint16_t>(offset + index));
    if (byte == 0) return path;
    path.push_back(static_cast<char>(byte));
  }
  return std::nullopt;
}

std::uint8_t DosKernel::printer_call(std::uint8_t function, int port, std::uint8_t byte) {
  Registers registers;
  registers.set_ah(function);
  registers.set_al(byte);
  registers.dx = static_cast<std::uint16_t>(port);
  machine_.interrupt(0x17, registers);
  return registers.ah();
}

bool DosKernel::printer_ready(int port) {
  const std::uint8_t status = printer_call(0x02, port, 0);
  return (status & printer_status::failed) == 0 && (status & printer_status::selected) != 0;
}

bool DosKernel::print(int port, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    if ((printer_call(0x00, port, byte) & printer_status::failed) != 0) return false;
  }
  return true;
}

void DosKernel::int21(Registers& registers) {
  Clock& clock = machine_.clock();
  switch (registers.ah()) {
    case 0x00:
      throw ProgramTermination(0);  // terminate program
    case 0x4C:
      throw ProgramTermination(registers.al());  // terminate with the return code in AL
    case 0x2A: {
      const DosDate date = clock.date();
      registers.cx = static_cast<std::uint16_t>(date.year);
      registers.set_dh(static_cast<std::uint8_t>(date.month));
      registers.set_dl(static_cast<std::uint8_t>(date.day));
      registers.set_al(static_cast<std::uint8_t>(clock.day_of_week()));
      break;
    }
    case 0x2B:
      registers.set_al(clock.set_date({registers.cx, registers.dh(), registers.dl()}) ? 0x00
                                                                                      : 0xFF);
      break;
    case 0x2C: {
      const TimeOfDay time = clock.time();
      registers.set_ch(static_cast<std::uint8_t>(time.hour));
      registers.set_cl(static_cast<std::uint8_t>(time.minute));
      registers.set_dh(static_cast<std::uint8_t>(time.second));
      registers.set_dl(static_cast<std::uint8_t>(time.hundredths));
      break;
    }
    case 0x2D:
      registers.set_al(
          clock.set_time({registers.ch(), registers.cl(), registers.dh(), registers.dl()}) ? 0x00
                                                                                           : 0xFF);
      break;
    case 0x05:
      // The character in DL to PRN, through the BIOS as DOS's PRN driver sends it. (A printer
      // that refuses it would raise a critical error; the byte is lost instead.)
      print(0, std::array<std::uint8_t, 1>{registers.dl()});
      break;
    case 0x30: {
      // AL = major, AH = minor; BH = OEM number (FFh) or, for AL = 01h, the version flag (00h:
      // DOS not in ROM); BL:CX = serial number (none).
      const bool version_flag = registers.al() == 0x01;
      registers.set_al(major_version_);
      registers.set_ah(minor_version_);
      registers.bx = version_flag ? 0x0000 : 0xFF00;
      registers.cx = 0x0000;
      break;
    }
    default:
      if (!console_.serve(registers) && !services(registers)) file_functions(registers);
      break;
  }
}

void DosKernel::file_functions(Registers& registers) {
  const std::uint8_t function = registers.ah();
  DosFileSystem& files = file_system_;
  const auto path_at = [&](std::uint16_t segment, std::uint16_t offset) {
    return read_path(segment, offset);
  };
  const auto finish = [&](DosError error) {
    if (error == DosError::none) {
      succeed(registers);
    } else {
      fail(registers, function, error);
    }
  };
  switch (function) {
    case 0x0E:
      files.select_drive(registers.dl());
      registers.set_al(static_cast<std::uint8_t>(drive_count));  // LASTDRIVE=Z
      return;
    case 0x19:
      registers.set_al(static_cast<std::uint8_t>(files.current_drive()));
      return;
    case 0x1A:
      transfer_segment_ = registers.ds;
      transfer_offset_ = registers.dx;
      return;
    case 0x2F:
      registers.es = transfer_segment_;
      registers.bx = transfer_offset_;
      return;
    case 0x36: {
      const auto space = files.free_space(registers.dl());
      if (!space.ok()) {
        registers.ax = 0xFFFF;
        return;
      }
      registers.ax = space.value.sectors_per_cluster;
      registers.bx = space.value.free_clusters;
      registers.cx = space.value.bytes_per_sector;
      registers.dx = space.value.total_clusters;
      return;
    }
    case 0x39:
    case 0x3A:
    case 0x3B:
    case 0x41: {
      const auto path = path_at(registers.ds, registers.dx);
      if (!path) return finish(DosError::path_not_found);
      if (function == 0x39) return finish(files.make_directory(*path));
      if (function == 0x3A) return finish(files.remove_directory(*path));
      if (function == 0x3B) return finish(files.change_directory(*path));
      return finish(files.remove_file(*path));
    }
    case 0x3C:
    case 0x3D: {
      const auto path = path_at(registers.ds, registers.dx);
      if (!path) return finish(DosError::path_not_found);
      const auto opened = function == 0x3C ? files.create(*path, registers.cl())
                                           : files.open(*path, registers.al());
      if (opened.ok()) {
        registers.ax = opened.value;
        note_opened(opened.value, *path);
      }
      return finish(opened.error);
    }
    case 0x3E:
      return finish(files.close(registers.bx));
    case 0x3F: {
      std::vector<std::uint8_t> buffer(registers.cx);
      const auto got = files.read(registers.bx, buffer);
      if (got.ok()) {
        machine_.write_block(registers.ds, registers.dx,
                             std::span<const std::uint8_t>(buffer).first(got.value));
        registers.ax = got.value;
      }
      return finish(got.error);
    }
    case 0x40: {
      std::vector<std::uint8_t> bytes(registers.cx);
      machine_.read_block(registers.ds, registers.dx, bytes);
      const auto put = files.write(registers.bx, bytes);
      const std::optional<DosDevice> device = files.device_of(registers.bx);
      if (put.ok() && device && printer_port_of(*device) >= 0 &&
          !print(printer_port_of(*device), bytes)) {
        return finish(DosError::write_fault);
      }
      if (put.ok()) {
        // The console writes through the BIOS teletype service, as DOS's CON driver does.
        if (device == DosDevice::console) console_.write(bytes);
        if (registers.bx < handle_notes_.size()) handle_notes_[registers.bx].written = true;
        registers.ax = put.value;
      }
      return finish(put.error);
    }
    case 0x42: {
      const auto distance = static_cast<std::int32_t>(
          (static_cast<std::uint32_t>(registers.cx) << 16) | registers.dx);
      const auto moved = files.seek(registers.bx, registers.al(), distance);
      if (moved.ok()) {
        registers.ax = static_cast<std::uint16_t>(moved.value & 0xFFFF);
        registers.dx = static_cast<std::uint16_t>(moved.value >> 16);
      }
      return finish(moved.error);
    }
    case 0x43: {
      if (registers.al() > 1) return finish(DosError::invalid_function);
      const auto path = path_at(registers.ds, registers.dx);
      if (!path) return finish(DosError::path_not_found);
      if (registers.al() == 1) return finish(files.set_attributes(*path, registers.cl()));
      const auto attributes = files.get_attributes(*path);
      if (attributes.ok()) registers.cx = registers.ax = attributes.value;  // AX too, as MS-DOS
      return finish(attributes.error);
    }
    case 0x47: {
      const auto directory = files.current_directory(registers.dl());
      if (directory.ok()) {
        std::vector<std::uint8_t> bytes(directory.value.begin(), directory.value.end());
        bytes.push_back(0);
        machine_.write_block(registers.ds, registers.si, bytes);
        registers.ax = 0x0100;  // what MS-DOS leaves in AX
      }
      return finish(directory.error);
    }
    case 0x4E:
      return find_first(registers);
    case 0x4F:
      return find_next(registers);
    case 0x56: {
      const auto from = path_at(registers.ds, registers.dx);
      const auto to = path_at(registers.es, registers.di);
      if (!from || !to) return finish(DosError::path_not_found);
      return finish(files.rename(*from, *to));
    }
    case 0x57: {
      if (registers.al() > 1) {
        // The handle is checked first.
        return finish(files.handle_open(registers.bx) ? DosError::invalid_function
                                                      : DosError::invalid_handle);
      }
      if (registers.al() == 1) {
        return finish(files.set_stamp(registers.bx, {registers.cx, registers.dx}));
      }
      const auto stamp = files.get_stamp(registers.bx);
      if (stamp.ok()) {
        registers.cx = stamp.value.time;
        registers.dx = stamp.value.date;
      }
      return finish(stamp.error);
    }
    case 0x59:
      registers.ax = last_error_.code;
      registers.set_bh(last_error_.error_class);
      registers.set_bl(last_error_.action);
      registers.set_ch(last_error_.locus);
      return;
    case 0x5D:
      // 5D0Ah: the extended error 59h reports next, from the parameter list at DS:DX (its AX
      // the code, BH the class, BL the action, CH the locus). The other subfunctions of 5Dh
      // are the network's and the DOS internals', which this DOS has not.
      if (registers.al() != 0x0A) return finish(DosError::invalid_function);
      last_error_.code = machine_.read_word(registers.ds, registers.dx);
      last_error_.action =
          machine_.read_byte(registers.ds, static_cast<std::uint16_t>(registers.dx + 2));
      last_error_.error_class =
          machine_.read_byte(registers.ds, static_cast<std::uint16_t>(registers.dx + 3));
      last_error_.locus =
          machine_.read_byte(registers.ds, static_cast<std::uint16_t>(registers.dx + 5));
      return;
    case 0x5C: {
      const std::uint32_t offset = (static_cast<std::uint32_t>(registers.cx) << 16) | registers.dx;
      const std::uint32_t length = (static_cast<std::uint32_t>(registers.si) << 16) | registers.di;
      return finish(files.lock(registers.bx, registers.al(), offset, length));
    }
    default:
      if (function > last_function) {
        // Beyond DOS's table: MS-DOS returns AL = 00h and touches nothing else.
        registers.set_al(0x00);
        return;
      }
      return fail(registers, function, DosError::invalid_function);  // not offered
  }
}

void DosKernel::fill_transfer_area(const DosDirectoryEntry& entry) {
  const std::uint16_t segment = transfer_segment_;
  const auto at = [this](std::uint16_t field) {
    return static_cast<std::uint16_t>(transfer_offset_ + field);
  };
  machine_.write_byte(segment, at(transfer::attributes), entry.attributes);
  machine_.write_word(segment, at(transfer::time), entry.stamp.time);
  machine_.write_word(segment, at(transfer::date), entry.stamp.date);
  machine_.write_dword(segment, at(transfer::size), entry.size_bytes);
  std::array<std::uint8_t, transfer::name_bytes> name{};
  std::copy_n(entry.dos_name.begin(), std::min<std::size_t>(entry.dos_name.size(), 12),
              name.begin());
  machine_.write_block(segment, at(transfer::name), name);
}

void DosKernel::find_first(Registers& registers) {
  const auto pattern = read_path(registers.ds, registers.dx);
  if (!pattern) return fail(registers, 0x4E, DosError::path_not_found);
  auto found = file_system_.find(*pattern, registers.cl());
  if (!found.ok()) return fail(registers, 0x4E, found.error);
  // Take the slot of the oldest search.
  std::size_t slot = 0;
  for (std::size_t index = 1; index < searches_.size(); ++index) {
    if (searches_[index].generation < searches_[slot].generation) slot = index;
  }
  Search& search = searches_[slot];
  search.generation = next_generation_++;
  search.entries = std::move(found.value);
  search.next = 1;
  const std::uint16_t segment = transfer_segment_;
  const auto at = [this](std::uint16_t field) {
    return static_cast<std::uint16_t>(transfer_offset_ + field);
  };
  const std::string& text = *pattern;
  const bool has_drive = text.size() >= 2 && text[1] == ':';
  machine_.write_byte(segment, at(transfer::search_drive),
                      static_cast<std::uint8_t>(has_drive ? ((text[0] & 0xDF) - 'A' + 1)
                                                          : file_system_.current_drive() + 1));
  std::array<std::uint8_t, 11> blank;
  blank.fill(' ');
  machine_.write_block(segment, at(transfer::search_pattern), blank);
  machine_.write_byte(segment, at(transfer::search_attributes), registers.cl());
  machine_.write_word(segment, at(transfer::unused), 0);
  machine_.write_word(segment, at(transfer::search_slot), static_cast<std::uint16_t>(slot));
  machine_.write_dword(segment, at(transfer::search_generation), search.generation);
  fill_transfer_area(search.entries.front());
  succeed(registers);
}

void DosKernel::find_next(Registers& registers) {
  const std::uint16_t segment = transfer_segment_;
  const auto at = [this](std::uint16_t field) {
    return static_cast<std::uint16_t>(transfer_offset_ + field);
  };
  const std::uint16_t slot = machine_.read_word(segment, at(transfer::search_slot));
  const std::uint32_t generation = machine_.read_dword(segment, at(transfer::search_generation));
  if (slot >= searches_.size() || searches_[slot].generation != generation || generation == 0) {
    return fail(registers, 0x4F, DosError::no_more_files);
  }
  Search& search = searches_[slot];
  if (search.next >= search.entries.size()) {
    // Done: its entries are let go at once rather than when the slot is next taken.
    search.entries = {};
    return fail(registers, 0x4F, DosError::no_more_files);
  }
  fill_transfer_area(search.entries[search.next++]);
  succeed(registers);
}

}  // namespace doslayer::pc
