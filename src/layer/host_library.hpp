// The host library: host functions with the host language's documented behaviour that the
// layer and application code rely on (SETCOLOR, PADR, GET_SETCOL, the file functions, ...).
// Each subsystem issue adds the ones it needs here.
#pragma once

#include "host/host.hpp"

namespace doslayer {

void register_host_library(host::Host& host);

}  // namespace doslayer
