// Julian day numbers of Gregorian calendar dates and back: the host keeps dates as day numbers,
// and the machine's clock carries its date across midnights with them.
#pragma once

#include <cstdint>

namespace doslayer::pc {

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  bool operator==(const CalendarDate&) const = default;
};

// The Julian day number of a date of the (proleptic) Gregorian calendar.
std::int32_t julian_day_number(int year, int month, int day);
CalendarDate calendar_date(std::int32_t julian_day_number);
// The days of `month` (1 to 12) in `year` of the Gregorian calendar.
int days_in_month(int year, int month);

}  // namespace doslayer::pc
