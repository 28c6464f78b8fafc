// What a conversion routine runs with: the call, the machine and the conversions' record (the
// text DEC2HEX returns).
#pragma once

#include "host/routine.hpp"
#include "layer/convert/conversions.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::convert {

struct Context {
  host::HostInterface& host;
  pc::Machine& machine;
  ConvertState& state;
};

}  // namespace doslayer::convert
