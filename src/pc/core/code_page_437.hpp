// The PC character set (code page 437): the glyph a PC shows for each byte, as Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace doslayer::pc {

// The Unicode code point of the glyph the PC shows for `byte`, including the symbols of
// 01h-1Fh and 7Fh. Byte 00h shows as a blank and maps to U+0020.
char32_t code_page_437_code_point(std::uint8_t byte);
// The same glyph encoded as UTF-8 (one to three bytes).
std::string_view code_page_437_utf8(std::uint8_t byte);
// Every byte of `bytes` as its glyph, in UTF-8.
std::string code_page_437_to_utf8(std::string_view bytes);
// The byte whose glyph is `code_point`, or -1 when code page 437 has none. U+0020 gives 20h.
int code_page_437_from_code_point(char32_t code_point);

}  // namespace doslayer::pc
