// A dBASE III memo file (.DBT) beside its table: 512-byte blocks, block 0 holding the number of
// the next free block, each memo's text starting at a block of its own and ending with two 1Ah
// bytes. A record's memo field holds the number of the memo's first block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/database/dos_file.hpp"

namespace doslayer::database {

inline constexpr std::uint32_t memo_block_bytes = 512;

class MemoFile {
 public:
  // Opens the memo file with the table's mode. 0, or the DOS error.
  std::uint16_t open(pc::Machine& machine, std::string_view path, std::uint8_t mode);
  // Makes a memo file with no memos (or empties one). 0, or the DOS error.
  std::uint16_t create(pc::Machine& machine, std::string_view path, std::uint8_t mode);
  void close() { file_.close(); }
  void abandon() { file_.abandon(); }
  bool is_open() const { return file_.is_open(); }

  // The text of the memo that starts at `block` ("" for block 0), up to its first 1Ah byte or
  // the end of the file, at most 65,535 bytes; none, with `fault` saying why, for a block past
  // the end of the file.
  std::optional<std::string> read(std::uint32_t block, std::string& fault);
  // Stores `text` and returns its first block (0 for an empty text). The memo that started at
  // `old_block` is written over when the new text fits in its blocks; otherwise the text goes
  // to the next free block (never below the end of the file), under the change lock of a
  // `shared` file. None, with `fault`, when the text holds a 1Ah byte or the write failed.
  std::optional<std::uint32_t> write(std::string_view text, std::uint32_t old_block, bool shared,
                                     std::string& fault);
  // Takes every memo away: the file keeps only its header block.
  bool empty();

 private:
  // The number of the first block a new memo may take.
  std::uint32_t next_free_block();
  DosFile file_;
};

}  // namespace doslayer::database
