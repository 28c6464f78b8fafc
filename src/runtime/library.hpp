// The host library: host functions with the host language's documented behaviour that the
// layer and application code rely on (SETCOLOR, PADR, GET_SETCOL, the file functions, ...).
#pragma once

#include <functional>

#include "host/host.hpp"
#include "layer/colour/colour_state.hpp"

namespace doslayer {

// Registers the library's functions on `host`. Returns what puts the records those functions
// keep between calls (the colour setting, the date settings, the file functions' last error,
// the screen functions' cursor and display brackets, the database's work areas and settings)
// back as they were when registered: a program that keeps the functions across a reset
// (Program::reset) calls it instead of registering them all again. GET_SETCOL reads the program's
// colour list (`colours`, which must outlive the functions) to leave out a __SETCOL that would
// change nothing.
std::function<void()> register_host_library(host::Host& host, const colour::ColourState& colours);

}  // namespace doslayer
