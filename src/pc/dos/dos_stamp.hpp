// Packed DOS file stamps that a host file time can hold.
#pragma once

#include "pc/dos/dos_filesystem.hpp"

namespace doslayer::pc {

// The stamp a host file keeps for `stamp`. The packed fields reach past real dates and times
// (hour 31, minute 63, seconds 62, month 0 or 15, day 0 or 31 February), which a host file time
// cannot hold, so each such field is replaced by the nearest value it can, within its own half:
// hour at most 23, minute at most 59, seconds at most 58; month 1 to 12; day at least 1 and at
// most the last day of that month in that year. Every other field is kept bit for bit, and a
// field never carries into another, so a bad time leaves the date exactly as it was and a bad
// date the time.
DosStamp representable_stamp(DosStamp stamp);

}  // namespace doslayer::pc
