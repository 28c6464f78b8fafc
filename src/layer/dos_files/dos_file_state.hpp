// The DOS file and directory services' process-global records: the last DOS error, the drive
// text of CUR_DRIVE and the directory save area of ISDIR.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace doslayer::dos_files {

// The code of the most recent recorded DOS failure. 0 at program start; written only by
// record_dos_error and never reset. The platform's major version is read once, through
// function 30h, the first time record_dos_error needs it: nothing changes the version after
// program start, so this gives the value a read at start would give.
struct LastDosError {
  std::uint16_t code = 0;
  std::optional<std::uint8_t> platform_major_version;
};

// The drive letter, ':' and a NUL; a blank before the first CUR_DRIVE.
struct DriveText {
  std::array<char, 3> bytes{' ', ':', '\0'};
};

// ISDIR's save area: a complete path such as C:\DIR\SUB.
struct SavedDirectory {
  static constexpr std::size_t letter = 0;            // drive letter, upper case
  static constexpr std::size_t colon = 1;             // ':'
  static constexpr std::size_t backslash = 2;         // '\'
  static constexpr std::size_t directory = 3;         // the directory as function 47h gives it
  static constexpr std::size_t directory_bytes = 64;  // its NUL included
  std::array<std::uint8_t, directory + directory_bytes> bytes{};
};
static_assert(sizeof(SavedDirectory) == 67);

struct DosFileState {
  LastDosError last_dos_error;
  DriveText drive_text;
  SavedDirectory saved_directory;
};

}  // namespace doslayer::dos_files
