// The formatted-text display: a text with embedded formatting codes written line by line into a
// rectangular window of the screen, each line cut at the window's right column, every cell the
// text leaves empty filled with blanks.
//
// Bytes of the text: NUL ends it; CR (0Dh) and the soft CR (8Dh) end a line; LF (0Ah) is
// ignored; "^" starts a code; any other byte is a glyph. Codes, by the byte after "^" (a letter
// is recognised with bits 5 and 7 of the byte cleared, so lower case works): "^^" writes "^";
// ^Axy sets the current attribute to the hexadecimal pair xy; ^Cxy writes the character xy;
// ^R, ^B and ^U toggle the reverse, bold and underline highlight; "^" followed by any other
// byte returns to the normal attribute and consumes that byte (a CR there does not end the
// line). A NUL anywhere inside a code ends the text and the unfinished code has no effect.
#pragma once

#include <cstdint>
#include <span>

#include "layer/colour/context.hpp"

namespace doslayer::colour {

// The byte of two hexadecimal digit bytes: each digit d gives v = d - 48, and v = (v AND 5Fh)
// - 7 when that is above 9 (all modulo 256); the result is (first v << 4) OR second v. Digits
// 0-9, A-F and a-f give their values; any other byte gives what the same arithmetic gives.
std::uint8_t hex_pair(std::uint8_t first, std::uint8_t second);

// Writes the NUL-terminated `text` (null reads as empty) into the window top..bottom,
// left..right (low bytes, compared as 8-bit values; the right column is used whole when
// counting blanks). A nonzero low byte of `attribute` replaces the built-in normal attribute.
// The attribute set comes from the BIOS video mode (mode 7: masks combined by exclusive or).
// Characters are stored without the mouse cursor bracket; the blank runs go through scr_fill.
// Only cells that are video memory are written.
void ng_format(Context& context, const char* text, std::uint16_t top, std::uint16_t left,
               std::uint16_t bottom, std::uint16_t right, std::uint16_t attribute);

// Host routine NG_DISP(text, top, left, bottom, right, [attribute]): NIL. The attribute is read
// only when exactly six parameters are passed.
void NG_DISP(Context& context);

std::span<const Routine<Context>> formatter_routines();

}  // namespace doslayer::colour
