#pragma once

#include <span>

#include "layer/dos_files/context.hpp"

namespace doslayer::dos_files {

// The host-callable routines of the drive, directory and file services and the last DOS error.
std::span<const Routine<Context>> dos_file_routines();

}  // namespace doslayer::dos_files
