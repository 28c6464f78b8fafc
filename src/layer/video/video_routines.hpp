#pragma once

#include <span>

#include "layer/video/context.hpp"

namespace doslayer::video {

// The host-callable routines of the video state and the cell primitives.
std::span<const Routine<Context>> video_routines();

}  // namespace doslayer::video
