// What a DOS file routine runs with: the call, the machine and the file routines' record (the
// last DOS error, the saved directory, the drive text).
#pragma once

#include "host/routine.hpp"
#include "layer/dos_files/dos_file_state.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::dos_files {

struct Context {
  host::HostInterface& host;
  pc::Machine& machine;
  DosFileState& state;
};

}  // namespace doslayer::dos_files
