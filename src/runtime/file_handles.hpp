// The host language's low-level file functions over the emulated DOS: FOPEN, FCREATE, FCLOSE,
// FREAD, FREADSTR, FWRITE, FSEEK, FERASE, FRENAME, FERROR and FILE, and DOSERRTEXT, the words
// of a DOS error code (docs/host-interface.md).
#pragma once

#include <functional>

#include "host/host.hpp"

namespace doslayer {

// Returns what puts FERROR's record back to a program's start (no error).
std::function<void()> register_file_functions(host::Host& host);

}  // namespace doslayer
