// Conventional memory as DOS manages it: the chain of memory control blocks (MCBs, the arena)
// from the top of the DOS kernel to 640 KiB, the one program's PSP and environment, and the
// list of lists (INT 21h AH=52h) whose word at ES:[BX-2] names the first MCB. INT 21h 48h, 49h
// and 4Ah allocate, free and resize blocks in the arena as MS-DOS does (first fit, free
// neighbours merged when the chain is searched), and a program can walk the chain itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/dos/dos_filesystem.hpp"

namespace doslayer::pc {

class Board;

// The layout, in paragraphs (segments). The program starts with a 32 KiB block holding its PSP;
// the native layer's transfer buffers (src/layer/dos_files/dos_call.hpp) are a second block of the
// program at the top of conventional memory; the memory between is free for 48h.
namespace dos_memory {
inline constexpr std::uint16_t list_of_lists_segment = 0x0060;  // in the DOS kernel's data
inline constexpr std::uint16_t list_of_lists_offset = 0x0026;   // ES:BX of function 52h
inline constexpr std::uint16_t first_block = 0x07EE;            // MCB of the environment
inline constexpr std::uint16_t environment_segment = 0x07EF;    // 16 paragraphs
inline constexpr std::uint16_t environment_paragraphs = 0x0010;
inline constexpr std::uint16_t program_block = 0x07FF;  // MCB of the program
inline constexpr std::uint16_t psp_segment = 0x0800;    // 32 KiB with the PSP
inline constexpr std::uint16_t program_paragraphs = 0x0800;
inline constexpr std::uint16_t free_block = 0x1000;  // MCB of the free memory
inline constexpr std::uint16_t data_block = 0x7FFF;  // MCB of the transfer buffers
inline constexpr std::uint16_t data_segment = 0x8000;
inline constexpr std::uint16_t data_paragraphs = 0x2000;  // up to A000h, 640 KiB
inline constexpr std::uint16_t memory_end = 0xA000;
static_assert(environment_segment + environment_paragraphs == program_block);
static_assert(psp_segment + program_paragraphs == free_block);
static_assert(data_segment + data_paragraphs == memory_end);
}  // namespace dos_memory

// A memory control block: 16 bytes in the paragraph before the block it describes.
namespace mcb {
inline constexpr std::uint16_t kind = 0;   // byte: 'M' another block follows, 'Z' the last
inline constexpr std::uint16_t owner = 1;  // word: the owner's PSP; 0 free, 8 DOS itself
inline constexpr std::uint16_t size = 3;   // word: paragraphs of the block, the MCB excluded
inline constexpr std::uint16_t name = 8;   // 8 bytes: the owner's name, NUL padded
inline constexpr std::uint8_t more = 'M';
inline constexpr std::uint8_t last = 'Z';
}  // namespace mcb

// The program segment prefix (256 bytes at psp_segment), by offset.
namespace psp {
inline constexpr std::uint16_t terminate = 0x00;         // CD 20: INT 20h
inline constexpr std::uint16_t memory_top = 0x02;        // word: first segment past the block
inline constexpr std::uint16_t dispatcher = 0x05;        // 5 bytes: far call to DOS (CP/M)
inline constexpr std::uint16_t terminate_vector = 0x0A;  // dword: INT 22h as it was
inline constexpr std::uint16_t break_vector = 0x0E;      // dword: INT 23h
inline constexpr std::uint16_t error_vector = 0x12;      // dword: INT 24h
inline constexpr std::uint16_t parent = 0x16;            // word: the parent's PSP
inline constexpr std::uint16_t handle_table = 0x18;      // 20 bytes: system file numbers
inline constexpr std::uint16_t environment = 0x2C;       // word: environment segment
inline constexpr std::uint16_t handle_count = 0x32;      // word
inline constexpr std::uint16_t handle_pointer = 0x34;    // dword: the handle table
inline constexpr std::uint16_t previous = 0x38;          // dword: FFFF:FFFF
inline constexpr std::uint16_t version = 0x40;           // word: the version DOS reports
inline constexpr std::uint16_t call_dos = 0x50;          // CD 21 CB: INT 21h, RETF
inline constexpr std::uint16_t first_fcb = 0x5C;         // 16 bytes
inline constexpr std::uint16_t second_fcb = 0x6C;        // 20 bytes
inline constexpr std::uint16_t command_tail = 0x80;      // length byte, text, CR
inline constexpr std::uint16_t bytes = 0x100;
}  // namespace psp

// The strings of the environment that `variables` give (see DosMemory::write_environment),
// checked: std::invalid_argument when they would not fit.
std::vector<std::string> dos_environment(std::span<const std::string> variables);

class DosMemory {
 public:
  // Lays out the arena, the PSP, the environment and the list of lists in `machine`'s memory.
  explicit DosMemory(Board& machine, std::uint8_t major_version, std::uint8_t minor_version);

  struct Outcome {
    DosError error = DosError::none;
    std::uint16_t segment = 0;  // 48h: the new block
    std::uint16_t largest = 0;  // 48h/4Ah failing with 8: the most paragraphs there are
  };
  // 48h: a block of `paragraphs` for the program.
  Outcome allocate(std::uint16_t paragraphs);
  // 49h: the block at `segment` (the MCB is the paragraph before) becomes free.
  DosError release(std::uint16_t segment);
  // 4Ah: the block at `segment` shrinks or grows into the free memory that follows it. A
  // request beyond that memory fails with 8 and leaves the block grown over all of it (the size
  // in `largest`); no 'M' or 'Z' in the paragraph before the segment is 7, a block that is not
  // on the chain 9.
  Outcome resize(std::uint16_t segment, std::uint16_t paragraphs);
  // 52h: the list of lists, its drive count brought up to date.
  void refresh_list_of_lists(int block_devices);
  // Writes the environment block anew: COMSPEC and PATH, then `variables` ("NAME=VALUE",
  // names in upper case; one of the same name replaces the earlier), then the program's path.
  // Refused with std::invalid_argument (the block unchanged) when a variable has no name or
  // the whole does not fit the block's 256 bytes.
  void write_environment(std::span<const std::string> variables);
  // The version word in the PSP (30h's answer, which tests may change).
  void set_version(std::uint8_t major_version, std::uint8_t minor_version);

 private:
  struct Block {
    std::uint16_t at = 0;  // the MCB's segment
    std::uint8_t kind = 0;
    std::uint16_t owner = 0;
    std::uint16_t size = 0;
  };
  Block read_block(std::uint16_t at);
  void write_block(const Block& block);
  // Walks the chain from the first MCB, merging each run of free blocks on the way, and calls
  // visit(block) for every block until it returns true. Error 7 when the chain is broken (a
  // block that is not marked 'M' or 'Z', or one that runs past 640 KiB).
  template <class Visit>
  DosError walk(Visit visit);
  // The block whose MCB lies just before `segment`, found on the chain: error 9 when it is not
  // a block there, 7 when the chain is broken.
  DosError find(std::uint16_t segment, Block& found);
  // Splits `block` after `paragraphs`: the rest becomes a free block of its own.
  void split(Block& block, std::uint16_t paragraphs);

  Board& machine_;
};

}  // namespace doslayer::pc
