// The host language's functions of the PC and DOS around the program: TONE through the
// speaker, GETENV from the DOS environment, DOSERROR, ERRORLEVEL and QUIT (docs/runtime.md).
#pragma once

#include <functional>

#include "host/host.hpp"

namespace doslayer {

// Returns what puts the functions' record (the exit code, a DOSERROR set) back to a program's
// start.
std::function<void()> register_environment_functions(host::Host& host);

}  // namespace doslayer
