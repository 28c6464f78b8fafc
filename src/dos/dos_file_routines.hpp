#pragma once

#include <span>

#include "host/context.hpp"

namespace doslayer::dos {

// The host-callable routines of the drive, directory and file services and the last DOS error.
std::span<const RoutineEntry> dos_file_routines();

}  // namespace doslayer::dos
