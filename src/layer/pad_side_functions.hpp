// PADL and PADC of the host library, PADR's companions that pad on the left and on both sides.
#pragma once

#include <span>

#include "host/host.hpp"

namespace doslayer {

// PADL(value, length [, fill]) and PADC(...): the value's text as PADR makes it (padr_text),
// padded to `length` characters with `fill` (a blank when it is not a non-empty string; only
// its first character counts) on the left, or on both sides with the odd character on the
// right. A longer text is cut to its leftmost `length` characters, as PADR cuts it. A length
// that is not a positive number gives ""; lengths beyond 65535 are cut to that.
host::Value padl(std::span<const host::Value> arguments);
host::Value padc(std::span<const host::Value> arguments);

void register_pad_side_functions(host::Host& host);

}  // namespace doslayer
