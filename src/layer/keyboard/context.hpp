// What a keyboard routine runs with: the call and the machine. The shift state lives in the
// BIOS data area, so the keyboard routines keep no record of their own.
#pragma once

#include "host/routine.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::keyboard {

struct Context {
  host::HostInterface& host;
  pc::Machine& machine;
};

}  // namespace doslayer::keyboard
