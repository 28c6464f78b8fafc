// The video BIOS ROM of an EGA, VGA or MCGA at C000:0000: the one table of where its parts lie.
// The emulated BIOS runs as native code, so the ROM holds only what programs are handed
// pointers to: the character fonts (INT 10h AX=1130h, the INT 1Fh and 43h vectors) and the
// static functionality table (INT 10h AH=1Bh). The machine decodes it read-only; writes are
// refused as a ROM ignores them. MDA and CGA have no ROM of their own there.
#pragma once

#include <cstdint>

namespace doslayer::pc::video_rom {

inline constexpr std::uint16_t segment = 0xC000;
inline constexpr std::uint32_t size_bytes = 32 * 1024;

// Offsets in the segment.
inline constexpr std::uint16_t signature = 0x0000;             // 2 bytes: 55h AAh, an option ROM
inline constexpr std::uint16_t size_blocks = 0x0002;           // byte: the size in 512-byte blocks
inline constexpr std::uint16_t font_8x8 = 0x1000;              // 256 glyphs x 8 bytes
inline constexpr std::uint16_t font_8x8_upper = 0x1400;        // its second half: bytes 80h-FFh
inline constexpr std::uint16_t font_8x14 = 0x1800;             // 256 glyphs x 14 bytes
inline constexpr std::uint16_t font_8x16 = 0x2600;             // 256 glyphs x 16 bytes (VGA, MCGA)
inline constexpr std::uint16_t font_9x14_alternates = 0x3600;  // list of replacements, empty
inline constexpr std::uint16_t font_9x16_alternates = 0x3610;  // list of replacements, empty
inline constexpr std::uint16_t static_functionality = 0x3620;  // 16 bytes, see below

static_assert(font_8x8 + 256 * 8 <= font_8x14);
static_assert(font_8x14 + 256 * 14 <= font_8x16);
static_assert(font_8x16 + 256 * 16 <= font_9x14_alternates);
static_assert(static_functionality + 16 <= size_bytes);

// The static functionality table (16 bytes), by offset.
namespace functionality {
inline constexpr std::uint16_t modes = 0;           // 3 bytes: bit n of byte k = mode 8k + n
inline constexpr std::uint16_t scan_lines = 7;      // bit 0 200, bit 1 350, bit 2 400 lines
inline constexpr std::uint16_t font_blocks = 8;     // character blocks in text modes
inline constexpr std::uint16_t active_blocks = 9;   // of them active at once
inline constexpr std::uint16_t miscellaneous = 10;  // word: functions supported
inline constexpr std::uint16_t save_pointer = 14;   // byte: save pointer functions
inline constexpr std::uint16_t bytes = 16;
}  // namespace functionality

// The dynamic state buffer INT 10h AH=1Bh fills at ES:DI (64 bytes), by offset.
namespace state {
inline constexpr std::uint16_t functionality_pointer = 0x00;  // dword: offset, segment
inline constexpr std::uint16_t mode = 0x04;                   // byte
inline constexpr std::uint16_t columns = 0x05;                // word
inline constexpr std::uint16_t regen_bytes = 0x07;            // word: page size
inline constexpr std::uint16_t regen_start = 0x09;            // word: start of the active page
inline constexpr std::uint16_t cursor_positions = 0x0B;       // 8 words: column low, row high
inline constexpr std::uint16_t cursor_shape = 0x1B;           // word
inline constexpr std::uint16_t active_page = 0x1D;            // byte
inline constexpr std::uint16_t crtc_port = 0x1E;              // word
inline constexpr std::uint16_t mode_control = 0x20;           // byte: port 3x8h
inline constexpr std::uint16_t palette = 0x21;                // byte: port 3x9h
inline constexpr std::uint16_t rows = 0x22;                   // byte: rows on the screen
inline constexpr std::uint16_t character_height = 0x23;       // word: scan lines a character
inline constexpr std::uint16_t active_display = 0x25;         // byte: display combination code
inline constexpr std::uint16_t inactive_display = 0x26;       // byte
inline constexpr std::uint16_t colours = 0x27;                // word: 0 for monochrome
inline constexpr std::uint16_t pages = 0x29;                  // byte
inline constexpr std::uint16_t scan_lines = 0x2A;             // byte: 0 200, 1 350, 2 400
inline constexpr std::uint16_t primary_block = 0x2B;          // byte
inline constexpr std::uint16_t secondary_block = 0x2C;        // byte
inline constexpr std::uint16_t flags = 0x2D;                  // byte: bit 5 blink, 2 mono
inline constexpr std::uint16_t memory = 0x31;                 // byte: 3 = 256 KiB
inline constexpr std::uint16_t save_pointer_flags = 0x32;     // byte
inline constexpr std::uint16_t bytes = 0x40;
}  // namespace state

}  // namespace doslayer::pc::video_rom
