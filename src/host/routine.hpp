// What a native routine is to the host: a name, a body and a description. The host runs a
// routine with the current call's operations, the emulated machine and the program's routine
// states; what those states are, and which part of them each routine is handed, is the routine
// table's business (src/layer/table), not the host's.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "host/host_interface.hpp"

namespace doslayer {

namespace pc {
class Machine;
}

// The records a program's routines keep between calls. The routine table's owner derives its
// own from this; the host only keeps a reference and hands it back to the routine it runs.
class RoutineStates {
 protected:
  RoutineStates() = default;
  ~RoutineStates() = default;
  RoutineStates(const RoutineStates&) = default;
  RoutineStates& operator=(const RoutineStates&) = default;
};

// One call of a routine as the host makes it.
struct RoutineCall {
  host::HostInterface& host;
  pc::Machine& machine;
  RoutineStates& states;
};

// A routine as its subsystem defines it: a body over the subsystem's own context, and the
// description that the routine table lists (parameters and result as the host sees them).
template <class Context>
struct Routine {
  std::string_view name;
  void (*function)(Context& context);
  std::string_view parameters;
  std::string_view result;
  // False for the family members that the original host code never bound by name; they get
  // names of our own so that scripts can reach them.
  bool bound = true;
};

// One host-callable routine as the host's table holds it: `run` makes the subsystem's context
// from the call's parts and runs `routine` (the subsystem's Routine<Context>) with it. The parts
// are passed one by one, in registers: a RoutineCall passed by reference is stored by the caller
// and read back at once by `run`, which copies two of its references with one wide load that
// the processor cannot take from the two narrower stores, and waits for them (a third of a
// light routine's call).
struct RoutineEntry {
  std::string_view name;
  void (*run)(host::HostInterface& host, pc::Machine& machine, RoutineStates& states,
              const void* routine) = nullptr;
  const void* routine = nullptr;
  std::string_view parameters;
  std::string_view result;
  bool bound = true;

  void operator()(const RoutineCall& call) const {
    run(call.host, call.machine, call.states, routine);
  }
};

// A routine whose context is the call itself: one that needs no record of its own (a test's, a
// host's own). `routine` must outlive the entry.
inline RoutineEntry routine_entry(const Routine<RoutineCall>& routine) {
  return {
      routine.name,
      [](host::HostInterface& host, pc::Machine& machine, RoutineStates& states, const void* body) {
        RoutineCall call{host, machine, states};
        static_cast<const Routine<RoutineCall>*>(body)->function(call);
      },
      routine.function == nullptr ? nullptr : &routine,
      routine.parameters,
      routine.result,
      routine.bound};
}

inline std::vector<RoutineEntry> routine_entries(std::span<const Routine<RoutineCall>> routines) {
  std::vector<RoutineEntry> entries;
  entries.reserve(routines.size());
  for (const Routine<RoutineCall>& routine : routines) entries.push_back(routine_entry(routine));
  return entries;
}

}  // namespace doslayer
