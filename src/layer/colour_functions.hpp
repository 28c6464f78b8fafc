// The host library's colour functions: SETCOLOR, the host's current colour setting, and the
// default GET_SETCOL call-back that hands that setting to the layer's __SETCOL.
#pragma once

#include "host/host.hpp"

namespace doslayer {

// The host's colour setting when the program starts.
inline constexpr const char* default_colour_setting = "W/N,N/W,N,N,N/W";

// Registers SETCOLOR([new]) and GET_SETCOL() with `host`. SETCOLOR returns the current setting
// and, given a string, changes it: each non-empty comma-separated item (blanks around it
// dropped) replaces the setting at its position, an empty item keeps the one there, and an
// empty string restores the default. Items are kept as written. GET_SETCOL passes SETCOLOR()
// to __SETCOL and returns NIL.
void register_colour_functions(host::Host& host);

}  // namespace doslayer
