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
#include <string>
#include <vector>

#include "platform/dos_filesystem.hpp"
#include "platform/registers.hpp"

namespace doslayer::platform {

class Machine;

// The program segment prefix of the one emulated program: the default disk transfer area is at
// its offset 80h.
inline constexpr std::uint16_t program_segment = 0x0800;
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
  explicit DosKernel(Machine& machine);
  ~DosKernel();

  // The version that function 30h reports (5.0 unless a test sets 2 or 3).
  void set_version(std::uint8_t major, std::uint8_t minor);
  std::uint8_t major_version() const { return major_version_; }

  DosFileSystem& file_system() { return file_system_; }
  const ExtendedError& last_error() const { return last_error_; }

  // INT 21h. A function that is not emulated returns with the carry flag set and AX = 1
  // (invalid function). Functions 00h and 4Ch throw ProgramTermination (exit code 0 and AL).
  void int21(Registers& registers);

 private:
  void fail(Registers& registers, std::uint8_t function, DosError error);
  static void succeed(Registers& registers);
  // The NUL-terminated path at segment:offset; none when no NUL comes within 128 bytes.
  std::optional<std::string> read_path(std::uint16_t segment, std::uint16_t offset);
  void file_functions(Registers& registers);
  void find_first(Registers& registers);
  void find_next(Registers& registers);
  void fill_transfer_area(const DosDirectoryEntry& entry);
  void write_console(std::span<const std::uint8_t> bytes);

  // A directory search in progress: the entries found by 4Eh, which 4Fh hands out in turn. The
  // reserved bytes of the transfer area name the search and the next entry.
  struct Search {
    std::uint32_t generation = 0;
    std::vector<DosDirectoryEntry> entries;
  };

  Machine& machine_;
  std::uint8_t major_version_ = 5;
  std::uint8_t minor_version_ = 0;
  DosFileSystem file_system_;
  ExtendedError last_error_;
  std::uint16_t transfer_segment_ = program_segment;
  std::uint16_t transfer_offset_ = default_transfer_offset;
  std::array<Search, 16> searches_;
  std::uint32_t next_generation_ = 1;
};

}  // namespace doslayer::platform
