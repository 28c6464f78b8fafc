// The host-callable conversion routines.
#pragma once

#include <span>

#include "layer/convert/context.hpp"

namespace doslayer::convert {

// BIN2NUM(bit text): the last sixteen characters read as bits, as a signed 16-bit numeric.
void BIN2NUM(Context& context);
// BYTE2BIN(number): the low eight bits as '0'/'1', most significant first, then a NUL: nine
// characters.
void BYTE2BIN(Context& context);
// DEC2HEX(number): the number as an unsigned 16-bit value in four hexadecimal digits.
void DEC2HEX(Context& context);
// PAD(...): the host library's PADR, reached with the call exactly as it came.
void PAD(Context& context);

std::span<const Routine<Context>> convert_routines();

}  // namespace doslayer::convert
