#pragma once

#include <span>

#include "host/context.hpp"

namespace doslayer::input {

// The host-callable routines of the keyboard shift state, the clock, the delay and the sweep.
std::span<const RoutineEntry> keyboard_timing_routines();

}  // namespace doslayer::input
