// PADR, PADL and PADC of the host library, as the host language documents them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/host.hpp"

namespace doslayer {

// PADR(value, length [, fill]): the value as text, padded on the right with `fill` (a blank
// when it is not a non-empty string; only its first character counts) or cut on the right, to
// `length` characters. Character values stand as they are; numerics read as STR() writes them,
// without its leading blanks (integers in a width of 10, other numbers with two decimals in a
// width of 13, asterisks when the number does not fit); dates as MM/DD/YY ("  /  /  " for
// the empty date). Any other kind (logical, NIL, array, ...) gives "", whatever the length. A
// length that is not a positive number gives ""; lengths beyond a host string's 65535 bytes are
// cut to that.
host::Value padr(std::span<const host::Value> arguments);

// PADL and PADC pad the same text on the left, or on both sides with the odd fill character on
// the right; a text longer than the length keeps its left part, as with PADR.
enum class PadSide : std::uint8_t { left, centre, right };
host::Value pad(std::span<const host::Value> arguments, PadSide side);

// A finite number with `decimals` (0 or more) digits after the point, rounded half away from
// zero as the host language rounds: the digit after the last place kept is read from the
// shortest decimal that reads back as the number, so 2.5 gives "3", -0.125 with two places
// "-0.13", and 1.005 (stored a little below) "1.01", as written. A result that rounds to zero
// has no minus sign.
std::string fixed_point_text(double number, int decimals);

// The text the pad functions pad, for `value`; none for a kind that has no text.
std::optional<std::string> padr_text(const host::Value& value);

void register_pad_functions(host::Host& host);

}  // namespace doslayer
