// What a hot-area routine runs with: the call, the machine, the hot-area table, the mouse layer
// it reads the buttons and the pointer through, and the video layer that paints a tracked area.
#pragma once

#include "host/routine.hpp"
#include "layer/hot_areas/hot_area_table.hpp"
#include "layer/mouse/context.hpp"
#include "layer/video/context.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::hot_areas {

struct Context {
  host::HostInterface& host;
  pc::Machine& machine;
  HotAreaTable& state;
  mouse::Context mouse;
  video::Context video;
};

}  // namespace doslayer::hot_areas
