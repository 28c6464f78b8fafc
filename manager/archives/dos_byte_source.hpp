// An archive's bytes read through the emulated DOS: the file is opened with INT 21h function
// 3Dh (read access) and read with 42h and 3Fh through the layer's data transfer buffer, so the
// drive mapping, aliases and confinement apply exactly as to the application's own reads.
#pragma once

#include <cstdint>
#include <string>

#include "manager/archives/archive_reader.hpp"

namespace doslayer::pc {
class Machine;
}

namespace doslayer::archives {

class DosByteSource final : public ByteSource {
 public:
  // Opens the DOS path; throws ArchiveError naming the DOS error code when DOS refuses it.
  DosByteSource(pc::Machine& machine, const std::string& dos_path);
  ~DosByteSource() override;
  DosByteSource(const DosByteSource&) = delete;
  DosByteSource& operator=(const DosByteSource&) = delete;

  std::uint64_t size() override { return size_; }
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;

  // The file's DOS date and time (INT 21h function 5700h); throws ArchiveError when DOS cannot
  // give them.
  Stamp stamp();

  // The DOS error code of the last failed call, 0 when none failed.
  std::uint16_t dos_error() const { return dos_error_; }

 private:
  pc::Machine& machine_;
  std::string path_;
  std::uint16_t handle_ = 0;
  std::uint64_t size_ = 0;
  std::uint16_t dos_error_ = 0;
};

}  // namespace doslayer::archives
