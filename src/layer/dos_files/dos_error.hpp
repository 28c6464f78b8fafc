// The last DOS error: record_dos_error after a failed DOS call, DOS_ERROR to read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "layer/dos_files/context.hpp"

namespace doslayer::dos_files {

// LastDosError = code; on platform version 3 or later the extended error that function 59h
// reports replaces it.
void record_dos_error(Context& context, std::uint16_t code);

// The words for a DOS error code ("file not found"); "unknown" for a code without words of its
// own. One table: messages, the run time and the Lua programs all read it.
std::string_view dos_error_words(std::uint16_t code);
// "DOS error N (words)": a DOS error code as messages name it.
std::string describe_dos_error(std::uint16_t code);

// DOS_ERROR(): LastDosError as a signed 16-bit number.
void DOS_ERROR(Context& context);

}  // namespace doslayer::dos_files
