#include "runtime/database/memo_file.hpp"

#include <algorithm>
#include <vector>

#include "host/host.hpp"
#include "runtime/database/bytes.hpp"

namespace doslayer::database {

namespace {

constexpr char memo_end = 0x1A;

std::string header_block(std::uint32_t next_free) {
  std::string bytes(memo_block_bytes, '\0');
  put_dword(bytes, 0, next_free);
  bytes[16] = 0x03;  // dBASE III
  return bytes;
}

std::uint32_t blocks_for(std::size_t bytes) {
  return static_cast<std::uint32_t>((bytes + memo_block_bytes - 1) / memo_block_bytes);
}

}  // namespace

std::uint16_t MemoFile::open(pc::Machine& machine, std::string_view path, std::uint8_t mode) {
  return file_.open(machine, path, mode);
}

std::uint16_t MemoFile::create(pc::Machine& machine, std::string_view path, std::uint8_t mode) {
  if (const std::uint16_t error = file_.create(machine, path, mode)) return error;
  if (!file_.write(0, header_block(1))) return dos_error::access_denied;
  return 0;
}

std::uint32_t MemoFile::next_free_block() {
  std::uint8_t bytes[4] = {};
  std::uint32_t next = 0;
  if (file_.read(0, bytes) == 4) {
    next = dword_at(bytes, 0);
  }
  // A header that lags behind the file (a writer that stopped before it came back to it) must
  // not make a new memo overwrite one that is there.
  return std::max({next, blocks_for(file_.size()), std::uint32_t{1}});
}

std::optional<std::string> MemoFile::read(std::uint32_t block, std::string& fault) {
  if (block == 0) return std::string();
  const std::uint64_t start = static_cast<std::uint64_t>(block) * memo_block_bytes;
  if (start >= file_.size()) {
    fault = "its memo block " + std::to_string(block) + " lies past the end of the memo file";
    return std::nullopt;
  }
  std::string text;
  std::vector<std::uint8_t> piece(4 * memo_block_bytes);
  auto at = static_cast<std::uint32_t>(start);
  while (text.size() < host::max_string_bytes) {
    const std::int64_t got = file_.read(at, piece);
    if (got <= 0) break;
    const auto begin = piece.begin();
    const auto end = begin + got;
    const auto stop = std::find(begin, end, static_cast<std::uint8_t>(memo_end));
    text.append(begin, stop);
    if (stop != end || got < static_cast<std::int64_t>(piece.size())) break;
    at += static_cast<std::uint32_t>(got);
  }
  if (text.size() > host::max_string_bytes) text.resize(host::max_string_bytes);
  return text;
}

std::optional<std::uint32_t> MemoFile::write(std::string_view text, std::uint32_t old_block,
                                             bool shared, std::string& fault) {
  if (text.empty()) return 0;
  if (text.find(memo_end) != std::string_view::npos) {
    fault = "a memo cannot hold the byte 1Ah, which ends it in the memo file";
    return std::nullopt;
  }
  std::string stored(text);
  stored += memo_end;
  stored += memo_end;
  const std::uint32_t needed = blocks_for(stored.size());
  if (old_block != 0) {
    std::string ignored;
    if (const auto old_text = read(old_block, ignored)) {
      if (needed <= blocks_for(old_text->size() + 2)) {
        if (file_.write(old_block * memo_block_bytes, stored)) return old_block;
        fault = "the memo file could not be written";
        return std::nullopt;
      }
    }
  }
  const ShortLock lock(file_, change_lock_offset, shared);
  if (!lock.held()) {
    fault = "another node holds the memo file's lock";
    return std::nullopt;
  }
  const std::uint32_t block = next_free_block();
  stored.resize(static_cast<std::size_t>(needed) * memo_block_bytes, '\0');
  std::string header = header_block(block + needed).substr(0, 4);
  if (!file_.write(block * memo_block_bytes, stored) || !file_.write(0, header)) {
    fault = "the memo file could not be written";
    return std::nullopt;
  }
  return block;
}

bool MemoFile::empty() {
  return file_.set_size(memo_block_bytes) && file_.write(0, header_block(1).substr(0, 4));
}

}  // namespace doslayer::database
