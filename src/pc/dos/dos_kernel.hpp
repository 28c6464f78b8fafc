// The emulated DOS kernel: INT 21h. It holds the version, the date and time functions, and the
// file system over host folders (dos_filesystem.hpp) with MS-DOS's error conventions: a failed
// call sets the carry flag and returns in AX only a code on the function's own list (any other
// becomes the list's last code), while the real code, with its class, action and locus, is kept
// for function 59h.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/registers.hpp"
#include "pc/dos/dos_console.hpp"
#include "pc/dos/dos_filesystem.hpp"
#include "pc/dos/dos_memory.hpp"

namespace doslayer::pc {

class Board;
class KeyboardBios;

// The program segment prefix of the one emulated program: the default disk transfer area is at
// its offset 80h.
inline constexpr std::uint16_t program_segment = dos_memory::psp_segment;
inline constexpr std::uint16_t default_transfer_offset = 0x0080;

// What function 59h reports about the last failed call.
struct ExtendedError {
  std::uint16_t code = 0;
  std::uint8_t error_class = 0;
  std::uint8_t action = 0;
  std::uint8_t locus = 0;
};

// Class, action and locus of a DOS error code, as MS-DOS reports them.
ExtendedError extended_error_of(DosError error);

// The code MS-DOS returns in AX when function `function` fails with `error`.
std::uint16_t returned_error_code(std::uint8_t function, DosError error);

class DosKernel {
 public:
  // The console reads the keyboard through `keyboard`.
  DosKernel(Board& machine, KeyboardBios& keyboard);
  ~DosKernel();

  // The version that function 30h reports (5.0 unless a test sets 2 or 3).
  void set_version(std::uint8_t major, std::uint8_t minor);
  std::uint8_t major_version() const { return major_version_; }

  DosFileSystem& file_system() { return file_system_; }
  // The program's environment: COMSPEC and PATH, then `variables` (DosMemory::write_environment;
  // std::invalid_argument when they do not fit).
  void set_environment(std::span<const std::string> variables) {
    memory_.write_environment(variables);
  }
  const ExtendedError& last_error() const { return last_error_; }

  // INT 21h. A function that is not emulated returns with the carry flag set and AX = 1
  // (invalid function), which 59h then reports (the list is in docs/dos.md). Functions 00h and
  // 4Ch throw ProgramTermination (exit code 0 and AL).
  void int21(Registers& registers);

  DosConsole& console() { return console_; }
  bool verify() const { return verify_; }

 private:
  void fail(Registers& registers, std::uint8_t function, DosError error);
  // The printer ports through the BIOS (INT 17h), as DOS's PRN and LPT drivers reach them: a
  // function (00h print, 02h status) on `port`, the status it gives; whether the port's
  // printer is ready; the bytes printed in turn, false at the first the printer refused.
  std::uint8_t printer_call(std::uint8_t function, int port, std::uint8_t byte);
  bool printer_ready(int port);
  bool print(int port, std::span<const std::uint8_t> bytes);
  static void succeed(Registers& registers);
  // The NUL-terminated path at segment:offset; none when no NUL comes within 128 bytes.
  std::optional<std::string> read_path(std::uint16_t segment, std::uint16_t offset);
  void file_functions(Registers& registers);
  void find_first(Registers& registers);
  void find_next(Registers& registers);
  void fill_transfer_area(const DosDirectoryEntry& entry);
  // The functions of dos_services.cpp: vectors, flags, device control, memory, the PSP and
  // creating files by rule. False when `registers` asks for none of them.
  bool services(Registers& registers);
  void device_control(Registers& registers);
  void create_unique(Registers& registers);
  void extended_open(Registers& registers);
  // What 4400h reports of a file handle: the drive it was opened on and whether it has been
  // written since. Set when 3Ch, 3Dh, 5Ah, 5Bh or 6Ch open it, kept up by 40h.
  void note_opened(std::uint16_t handle, std::string_view path);
  struct HandleNote {
    std::uint8_t drive = 0;  // 0 = A:
    bool written = false;
  };

  // A directory search in progress: the entries found by 4Eh, which 4Fh hands out in turn from
  // `next`. The reserved bytes of the transfer area name the search (its slot and generation);
  // the position is kept here, as real DOS keeps its own search state, so a folder of any size
  // is listed to its end.
  struct Search {
    std::uint32_t generation = 0;
    std::size_t next = 0;
    std::vector<DosDirectoryEntry> entries;
  };

  Board& machine_;
  std::uint8_t major_version_ = 5;
  std::uint8_t minor_version_ = 0;
  DosFileSystem file_system_;
  ExtendedError last_error_;
  std::uint16_t transfer_segment_ = program_segment;
  std::uint16_t transfer_offset_ = default_transfer_offset;
  std::array<Search, 16> searches_;
  std::uint32_t next_generation_ = 1;
  DosConsole console_;
  DosMemory memory_;
  std::array<HandleNote, handle_limit> handle_notes_{};
  bool verify_ = false;             // 2Eh/54h
  bool break_checking_ = false;     // 3300h/3301h
  std::uint32_t unique_names_ = 0;  // 5Ah: names tried so far, mixed into the next name
};

}  // namespace doslayer::pc
