#include "layer/dos_files/dos_file_routines.hpp"

#include <array>

#include "layer/dos_files/dos_error.hpp"
#include "layer/dos_files/drives.hpp"
#include "layer/dos_files/file_services.hpp"

namespace doslayer::dos_files {

std::span<const Routine<Context>> dos_file_routines() {
  static constexpr std::array<Routine<Context>, 10> entries{{
      {"CUR_DRIVE", &CUR_DRIVE, "none", "character: the current drive letter and \":\""},
      {"CHDIR", &CHDIR, "path", "logical: the directory was changed"},
      {"MKDIR", &MKDIR, "path", "logical: the directory was made"},
      {"RMDIR", &RMDIR, "path", "logical: the directory was removed"},
      {"ISDIR", &ISDIR, "path", "logical: the path is a directory that can be entered"},
      {"F_EOF", &F_EOF, "file handle", "logical: the position is at or beyond the end"},
      {"F_SETDATE", &F_SETDATE, "file name, date text MM/DD/YY", "logical: the date was set"},
      {"F_SETTIME", &F_SETTIME, "file name, time text HH:MM:SS", "logical: the time was set"},
      {"DOSLOCK", &DOSLOCK, "file handle, mode (0 lock, 1 unlock), offset (long), length (long)",
       "int: 0, or the platform's error code"},
      {"DOS_ERROR", &DOS_ERROR, "none", "int: the last DOS error", false},
  }};
  return entries;
}

}  // namespace doslayer::dos_files
