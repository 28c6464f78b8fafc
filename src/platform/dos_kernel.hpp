// The emulated DOS kernel: INT 21h. This part holds the version and the date and time
// functions; the file system over host folders hangs off the same dispatcher.
#pragma once

#include <cstdint>

#include "platform/registers.hpp"

namespace doslayer::platform {

class Machine;

class DosKernel {
 public:
  explicit DosKernel(Machine& machine);

  // The version that function 30h reports (5.0 unless a test sets 2 or 3).
  void set_version(std::uint8_t major, std::uint8_t minor);
  std::uint8_t major_version() const { return major_version_; }

  // INT 21h. A function that is not emulated returns with the carry flag set and AX = 1
  // (invalid function). Functions 00h and 4Ch throw ProgramTermination (exit code 0 and AL).
  void int21(Registers& registers);

 private:
  Machine& machine_;
  std::uint8_t major_version_ = 5;
  std::uint8_t minor_version_ = 0;
};

}  // namespace doslayer::platform
