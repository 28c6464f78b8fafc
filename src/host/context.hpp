// What a native routine runs with: the current host call, the emulated machine and the layer's
// process-global state. Routines are plain functions over a Context.
#pragma once

#include <span>
#include <string_view>

#include "host/host_interface.hpp"

namespace doslayer {

namespace platform {
class Machine;
}

// The layer's process-global records, one object per emulated program (src/layer defines it).
struct LayerState;

struct Context {
  host::HostInterface& host;
  platform::Machine& machine;
  LayerState& state;
};

using RoutineFunction = void (*)(Context& context);

// One host-callable routine: its host name, its body, and the description that the routine
// table lists (parameters and result as the host sees them).
struct RoutineEntry {
  std::string_view name;
  RoutineFunction function;
  std::string_view parameters;
  std::string_view result;
  // False for the family members that the original host code never bound by name; they get
  // names of our own so that scripts can reach them.
  bool bound = true;
};

}  // namespace doslayer
