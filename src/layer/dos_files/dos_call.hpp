// How the DOS routines reach the platform: INT 21h with the registers set as the function
// wants them, and the layer's transfer buffers in emulated memory for the paths and data that
// DS:DX and the like point to.
#pragma once

#include <cstdint>

#include "layer/dos_files/context.hpp"
#include "pc/core/registers.hpp"

namespace doslayer::pc {
class Machine;
}

namespace doslayer::dos_files {

// The transfer buffers in conventional memory (docs/dos.md): two path buffers and the
// current-directory buffer in one segment, and a 64 KiB data buffer in the segment above.
inline constexpr std::uint16_t path_segment = 0x8000;
inline constexpr std::uint16_t first_path_offset = 0x0000;
inline constexpr std::uint16_t second_path_offset = 0x0100;
inline constexpr std::uint16_t directory_offset = 0x0200;  // 64 bytes for function 47h
inline constexpr std::uint16_t find_area_offset = 0x0300;  // a 43-byte DTA for searches
inline constexpr std::uint16_t data_segment = 0x9000;      // 64 KiB for reads and writes
inline constexpr std::uint16_t path_buffer_bytes = 0x0100;

// Issues INT 21h and returns the registers as the platform leaves them.
pc::Registers dos_call(Context& context, pc::Registers registers);

// Copies a NUL-terminated text into the path buffer at `offset` of the path segment. A null
// pointer is copied as the empty text. At most 128 bytes are copied: a longer text has no NUL
// within the 128 bytes DOS reads, so the platform refuses it just as it would the whole text.
void put_path(pc::Machine& machine, std::uint16_t offset, const char* text);
inline void put_path(Context& context, std::uint16_t offset, const char* text) {
  put_path(context.machine, offset, text);
}

inline bool failed(const pc::Registers& registers) {
  return registers.flag(pc::Flag::carry);
}

}  // namespace doslayer::dos_files
