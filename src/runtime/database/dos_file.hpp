// A file of the emulated DOS as the database run time uses it: opened, read, written, sized and
// locked through INT 21h, so that the drive mappings, the confinement to the mapped folders, the
// sharing modes and the locks of DOS hold for every table, memo file and index.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace doslayer::pc {
class Machine;
}

namespace doslayer::database {

// DOS error codes the run time tells apart (AX after a call that set the carry flag).
namespace dos_error {
inline constexpr std::uint16_t file_not_found = 2;
inline constexpr std::uint16_t path_not_found = 3;
inline constexpr std::uint16_t access_denied = 5;
inline constexpr std::uint16_t sharing_violation = 32;
inline constexpr std::uint16_t lock_violation = 33;
}  // namespace dos_error

// A short description of a DOS error code for messages ("file not found").
std::string dos_error_text(std::uint16_t code);

// The open modes of function 3Dh the table driver uses: the access in bits 0-2, the sharing in
// bits 4-6.
namespace open_mode {
inline constexpr std::uint8_t read_only = 0x00;
inline constexpr std::uint8_t read_write = 0x02;
inline constexpr std::uint8_t deny_read_write = 0x10;  // EXCLUSIVE: no other open at all
inline constexpr std::uint8_t deny_none = 0x40;        // SHARED: others read and write too
}  // namespace open_mode

// Deletes a file (41h). 0, or the DOS error.
std::uint16_t erase_file(pc::Machine& machine, std::string_view path);

class DosFile {
 public:
  DosFile() = default;
  ~DosFile();
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  // Opens an existing file (3Dh) with `mode`. 0, or the DOS error code.
  std::uint16_t open(pc::Machine& machine, std::string_view path, std::uint8_t mode);
  // Creates the file, or empties one that is there, open with `mode` (6Ch). 0, or the DOS error.
  std::uint16_t create(pc::Machine& machine, std::string_view path, std::uint8_t mode);
  // Closes the file (its locks go with it); nothing for a file that is not open.
  void close();
  // Forgets the handle without a DOS call: the machine was reset, and its DOS with it.
  void abandon() { machine_ = nullptr; }
  bool is_open() const { return machine_ != nullptr; }

  // Reads up to `bytes.size()` bytes at `offset`; the number read (short at the end of the file),
  // or none (-1) when DOS refused the read (a region another handle locks).
  std::int64_t read(std::uint32_t offset, std::span<std::uint8_t> bytes);
  // Writes every byte at `offset`; false when DOS wrote fewer (a full disk, a locked region).
  bool write(std::uint32_t offset, std::span<const std::uint8_t> bytes);
  bool write(std::uint32_t offset, std::string_view bytes);
  // The file's size in bytes.
  std::uint32_t size();
  // Cuts (or extends) the file to `bytes`.
  bool set_size(std::uint32_t bytes);
  // Locks or unlocks a region (5Ch). 0, or the DOS error (33: another handle holds part of it).
  std::uint16_t lock(std::uint32_t offset, std::uint32_t length);
  std::uint16_t unlock(std::uint32_t offset, std::uint32_t length);

 private:
  std::uint32_t seek(std::uint32_t offset);
  std::uint16_t lock_call(std::uint8_t action, std::uint32_t offset, std::uint32_t length);
  pc::Machine* machine_ = nullptr;
  std::uint16_t handle_ = 0;
};

// Holds a short lock on a byte of a file shared with other nodes, taken again for up to
// `patience` (real time) while another node has it: the run time's locks round a change of a
// shared index or memo file, or round an append, are held for the change alone.
class ShortLock {
 public:
  ShortLock(DosFile& file, std::uint32_t offset, bool take,
            std::chrono::milliseconds patience = std::chrono::seconds(1));
  ~ShortLock();
  ShortLock(const ShortLock&) = delete;
  ShortLock& operator=(const ShortLock&) = delete;
  bool held() const { return held_ || !taken_; }

 private:
  DosFile& file_;
  std::uint32_t offset_;
  bool taken_;
  bool held_ = false;
};

// The byte of a table's memo file and of its index files that a node locks while it changes
// them (docs/runtime.md): the one the table driver locks in the table for an append.
inline constexpr std::uint32_t change_lock_offset = 1'000'000'000;

}  // namespace doslayer::database
