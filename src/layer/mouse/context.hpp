// What a routine of the mouse layer runs with: the call, the machine and the mouse layer's own
// record.
#pragma once

#include "host/routine.hpp"
#include "layer/mouse/mouse_state.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::mouse {

struct Context {
  host::HostInterface& host;
  pc::Machine& machine;
  MousePresentFlag& state;
};

}  // namespace doslayer::mouse
