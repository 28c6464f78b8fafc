// A file written through the emulated DOS: created with INT 21h function 3Ch (replacing one of
// that name) and written with 40h through the layer's data transfer buffer, so the drive
// mapping, aliases and confinement apply as to the application's own writes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace doslayer::pc {
class Machine;
}

namespace doslayer::archives {

class DosByteSink {
 public:
  // Creates the DOS path; throws ArchiveError naming the DOS error when DOS refuses it.
  DosByteSink(pc::Machine& machine, const std::string& dos_path);
  // Closes the file (a close that fails is reported by close(), not here).
  ~DosByteSink();
  DosByteSink(const DosByteSink&) = delete;
  DosByteSink& operator=(const DosByteSink&) = delete;

  // Appends the bytes; throws ArchiveError when DOS writes fewer (a full disk) or fails.
  void write(std::span<const std::uint8_t> bytes);
  // Closes the file; throws ArchiveError when DOS cannot.
  void close();

 private:
  pc::Machine& machine_;
  std::string path_;
  std::uint16_t handle_ = 0;
  bool open_ = false;
};

}  // namespace doslayer::archives
