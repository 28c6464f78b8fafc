#pragma once

#include <span>

#include "host/context.hpp"

namespace doslayer::screen {

// The host-callable routines of the video state and the cell primitives.
std::span<const RoutineEntry> video_routines();

}  // namespace doslayer::screen
