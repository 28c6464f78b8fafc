// Drives and directories: the current drive, change, make and remove a directory, and ISDIR's
// probe that changes into a path and puts the drive's directory back.
#pragma once

#include <cstdint>
#include <span>

#include "layer/dos_files/context.hpp"
#include "layer/dos_files/dos_file_state.hpp"

namespace doslayer::dos_files {

// 'A' + the current drive (function 19h), computed in 8 bits.
std::uint8_t current_drive_letter(Context& context);
// Function 3Bh with `path` (null: the empty text); 1 on success, 0 on failure, nothing recorded.
int change_directory(Context& context, const char* path);
// Fills `area` in the SavedDirectory layout for drive `letter` (function 47h); on failure byte
// 0 becomes NUL, the rest keeps its content and the error is recorded.
void get_drive_directory(Context& context, std::uint8_t letter,
                         std::span<std::uint8_t, sizeof(SavedDirectory)> area);
// Functions 0Eh and 19h: 1 when drive `letter` is current afterwards. Records nothing.
int select_drive(Context& context, std::uint8_t letter);
void save_directory(Context& context, std::uint8_t letter);
// Gives the saved drive its saved directory back, keeping the current drive current. Records
// nothing and ignores every result.
void restore_directory(Context& context);

void CUR_DRIVE(Context& context);
void CHDIR(Context& context);
void MKDIR(Context& context);
void RMDIR(Context& context);
void ISDIR(Context& context);

}  // namespace doslayer::dos_files
