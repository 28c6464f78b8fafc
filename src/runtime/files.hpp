// The host language's directory and whole-file functions over the emulated DOS: DIRECTORY,
// CURDIR, DISKSPACE, MEMOREAD and MEMOWRIT, and the pair that converts text between UTF-8 and
// the PC's code page 437 (docs/runtime.md).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.hpp"

namespace doslayer {

// The attribute letters of a directory entry as DIRECTORY's fifth column gives them, in the
// order R (read-only), H (hidden), S (system), V (volume label), D (directory), A (archive).
std::string attribute_letters(std::uint8_t attributes);

// UTF-8 text as code page 437 bytes: ASCII stays as it is, every other character becomes the
// byte whose glyph it is (the symbols of 01h-1Fh and 7Fh included), and a character the code
// page lacks, or a byte that is not UTF-8, becomes "?".
std::string utf8_to_code_page_437(std::string_view text);
// Code page 437 bytes as UTF-8: bytes below 80h stay as they are (control characters keep
// their meaning), the others become their glyphs.
std::string code_page_437_to_utf8_text(std::string_view bytes);

void register_runtime_file_functions(host::Host& host);

}  // namespace doslayer
