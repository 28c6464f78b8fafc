// What a box, region or stored-screen routine runs with: the call, the machine, the boxes'
// record, and the layers below it writes through: video for the cells and the layout, colour
// for the colour list, mouse for the cursor bracket.
#pragma once

#include "host/routine.hpp"
#include "layer/colour/context.hpp"
#include "layer/mouse/context.hpp"
#include "layer/screen/box_state.hpp"
#include "layer/video/context.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::screen {

struct Context {
  host::HostInterface& host;
  pc::Machine& machine;
  BoxState& state;
  video::Context video;
  colour::Context colour;
  mouse::Context mouse;
};

}  // namespace doslayer::screen
