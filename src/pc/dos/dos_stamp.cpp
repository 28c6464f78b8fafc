#include "pc/dos/dos_stamp.hpp"

#include <algorithm>

#include "pc/core/calendar.hpp"

namespace doslayer::pc {

DosStamp representable_stamp(DosStamp stamp) {
  const int hour = std::min((stamp.time >> 11) & 0x1F, 23);
  const int minute = std::min((stamp.time >> 5) & 0x3F, 59);
  const int half_seconds = std::min(stamp.time & 0x1F, 29);
  const int year_offset = (stamp.date >> 9) & 0x7F;
  const int month = std::clamp((stamp.date >> 5) & 0x0F, 1, 12);
  const int day = std::clamp(stamp.date & 0x1F, 1, days_in_month(1980 + year_offset, month));
  DosStamp stored;
  stored.time = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | half_seconds);
  stored.date = static_cast<std::uint16_t>((year_offset << 9) | (month << 5) | day);
  return stored;
}

}  // namespace doslayer::pc
