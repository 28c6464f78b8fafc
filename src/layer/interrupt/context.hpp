// What a register-slot routine and INTERRUPT run with: the call, the machine and the slots.
#pragma once

#include "host/routine.hpp"
#include "layer/interrupt/register_slots.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::interrupt {

struct Context {
  host::HostInterface& host;
  pc::Machine& machine;
  RegisterSlots& state;
};

}  // namespace doslayer::interrupt
