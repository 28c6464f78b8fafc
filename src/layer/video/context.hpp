// What a video routine or cell primitive runs with: the call, the machine, the video state, and
// the mouse layer, whose cursor bracket surrounds every write into video memory.
#pragma once

#include "host/routine.hpp"
#include "layer/mouse/context.hpp"
#include "layer/video/video_state.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::video {

struct Context {
  host::HostInterface& host;
  pc::Machine& machine;
  VideoState& state;
  mouse::Context mouse;
};

}  // namespace doslayer::video
