// The last DOS error: record_dos_error after a failed DOS call, DOS_ERROR to read it.
#pragma once

#include <cstdint>
#include <string>

#include "layer/dos_files/context.hpp"

namespace doslayer::dos_files {

// LastDosError = code; on platform version 3 or later the extended error that function 59h
// reports replaces it.
void record_dos_error(Context& context, std::uint16_t code);

// "DOS error N (words)": a DOS error code as messages name it; a code without words of its own
// is "(unknown)".
std::string describe_dos_error(std::uint16_t code);

// DOS_ERROR(): LastDosError as a signed 16-bit number.
void DOS_ERROR(Context& context);

}  // namespace doslayer::dos_files
