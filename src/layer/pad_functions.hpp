// PADR of the host library, as the host language documents it.
#pragma once

#include <span>
#include <string>

#include "host/host.hpp"

namespace doslayer {

// PADR(value, length [, fill]): the value as text, padded on the right with `fill` (a blank
// when it is not a non-empty string; only its first character counts) or cut on the right, to
// `length` characters. Character values stand as they are; numerics read as STR() writes them,
// without its leading blanks (integers in a width of 10, other numbers with two decimals in a
// width of 13, asterisks when the number does not fit); dates as MM/DD/YY ("  /  /  " for
// the empty date); every other kind as "". A length that is not a positive number gives "";
// lengths beyond a host string's 65535 bytes are cut to that.
host::Value padr(std::span<const host::Value> arguments);

// The text PADR pads, for `value`.
std::string padr_text(const host::Value& value);

void register_pad_functions(host::Host& host);

}  // namespace doslayer
