// What a colour routine runs with: the call, the machine, the colour list and attribute slots,
// the formatted display's record, and the video layer that the formatted display writes through.
#pragma once

#include "host/routine.hpp"
#include "layer/colour/colour_state.hpp"
#include "layer/colour/formatter_state.hpp"
#include "layer/video/context.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::colour {

struct Context {
  host::HostInterface& host;
  pc::Machine& machine;
  ColourState& state;
  FormatterState& formatter;
  video::Context video;
};

}  // namespace doslayer::colour
