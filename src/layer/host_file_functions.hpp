// The host language's low-level file functions over the emulated DOS: FOPEN, FCREATE, FCLOSE,
// FREAD, FREADSTR, FWRITE, FSEEK, FERASE, FRENAME, FERROR and FILE (docs/host.md).
#pragma once

#include "host/host.hpp"

namespace doslayer {

void register_file_functions(host::Host& host);

}  // namespace doslayer
