// What a timing routine runs with: the call, the machine and the clock's and delay's record.
#pragma once

#include "host/routine.hpp"
#include "layer/timing/timing_state.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::timing {

struct Context {
  host::HostInterface& host;
  pc::Machine& machine;
  TimingState& state;
};

}  // namespace doslayer::timing
