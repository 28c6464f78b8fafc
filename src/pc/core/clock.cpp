#include "pc/core/clock.hpp"

#include <algorithm>
#include <ctime>

#include "pc/core/bios_data_area.hpp"
#include "pc/core/board.hpp"
#include "pc/core/calendar.hpp"

namespace doslayer::pc {

namespace bda = bios_data_area;

namespace {

constexpr std::uint64_t picoseconds_per_hundredth = 10'000'000'000ULL;

std::uint8_t bcd(int value) {
  return static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10));
}

}  // namespace

Clock::Clock(Board& machine) : machine_(machine) {
  // A headless machine starts at a fixed moment, so that runs are reproducible: Monday,
  // 15 March 1993, 08:00:00.00.
  julian_day_ = julian_day_number(1993, 3, 15);
  set_time({8, 0, 0, 0});
}

std::uint64_t Clock::ticks_at(std::uint64_t picoseconds) const {
  // ticks = seconds x 1,193,182 / 65,536 = seconds x 596,591 / 32,768, floored exactly. The
  // whole seconds and the picosecond remainder are scaled apart so nothing overflows 64 bits.
  constexpr std::uint64_t picoseconds_per_second = 1'000'000'000'000ULL;
  constexpr std::uint64_t numerator = pit_input_hertz / 2;  // 596,591
  constexpr std::uint64_t denominator = 65536 / 2;          // 32,768
  const std::uint64_t seconds_scaled = (picoseconds / picoseconds_per_second) * numerator;
  const std::uint64_t remainder_scaled = (picoseconds % picoseconds_per_second) * numerator;
  return seconds_scaled / denominator +
         ((seconds_scaled % denominator) * picoseconds_per_second + remainder_scaled) /
             (denominator * picoseconds_per_second);
}

bool Clock::set_time(const TimeOfDay& time) {
  if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 ||
      time.second > 59 || time.hundredths < 0 || time.hundredths > 99) {
    return false;
  }
  synchronise();
  const std::uint64_t hundredths =
      ((static_cast<std::uint64_t>(time.hour) * 60 + time.minute) * 60 + time.second) * 100 +
      time.hundredths;
  time_of_day_picoseconds_ = hundredths * picoseconds_per_hundredth;
  next_tick_time_of_day_ = 0;
  next_tick_at_picoseconds_ = 0;
  machine_.write_dword(bda::segment, bda::timer_ticks,
                       static_cast<std::uint32_t>(ticks_at(time_of_day_picoseconds_)));
  machine_.write_byte(bda::segment, bda::timer_midnight, 0);
  return true;
}

bool Clock::set_date(const DosDate& date) {
  if (date.year < 1980 || date.year > 2099 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > days_in_month(date.year, date.month)) {
    return false;
  }
  synchronise();
  julian_day_ = julian_day_number(date.year, date.month, date.day);
  return true;
}

void Clock::set_from_host_clock() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  set_date({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday});
  set_time({local.tm_hour, local.tm_min, local.tm_sec, 0});
}

void Clock::synchronise() {
  synchronise_to(machine_.now_picoseconds());
}

void Clock::synchronise_across_ticks(std::uint64_t now, std::uint64_t time_of_day) {
  // The BIOS counts the ticks that fell in the elapsed time onto whatever the count holds now
  // (a program may have written it), wrapping at midnight and setting the flag as it does.
  const std::uint64_t ticks_before = ticks_at(time_of_day_picoseconds_);
  const std::uint64_t ticks_passed = ticks_at(time_of_day) - ticks_before;
  if (ticks_passed > 0) {
    std::uint64_t count = machine_.read_dword(bda::segment, bda::timer_ticks);
    count += ticks_passed;
    if (count >= ticks_per_day) {
      count %= ticks_per_day;
      machine_.write_byte(bda::segment, bda::timer_midnight, 1);
    }
    machine_.write_dword(bda::segment, bda::timer_ticks, static_cast<std::uint32_t>(count));
  }
  while (time_of_day >= picoseconds_per_day) {
    time_of_day -= picoseconds_per_day;
    ++julian_day_;
  }
  time_of_day_picoseconds_ = time_of_day;
  last_sync_picoseconds_ = now;
  // Midnight, past the day's last tick, also needs the full step.
  next_tick_time_of_day_ = std::min(tick_start(ticks_at(time_of_day) + 1), picoseconds_per_day);
  next_tick_at_picoseconds_ = now + (next_tick_time_of_day_ - time_of_day);
}

std::uint64_t Clock::tick_start(std::uint64_t tick) {
  // Tick k falls at the first picosecond at or after k x 65,536 / 1,193,182 s after midnight.
  constexpr std::uint64_t picoseconds_per_second = 1'000'000'000'000ULL;
  const std::uint64_t clocks = tick * 65536;
  const std::uint64_t seconds = clocks / pit_input_hertz;
  const std::uint64_t remainder = clocks % pit_input_hertz;
  return seconds * picoseconds_per_second +
         (remainder * picoseconds_per_second + pit_input_hertz - 1) / pit_input_hertz;
}

std::uint64_t Clock::next_tick_picoseconds() {
  synchronise();
  const std::uint64_t at = tick_start(ticks_at(time_of_day_picoseconds_) + 1);
  return machine_.now_picoseconds() + (at - time_of_day_picoseconds_);
}

TimeOfDay Clock::time() const {
  const_cast<Clock*>(this)->synchronise();
  std::uint64_t hundredths = time_of_day_picoseconds_ / picoseconds_per_hundredth;
  TimeOfDay time;
  time.hundredths = static_cast<int>(hundredths % 100);
  hundredths /= 100;
  time.second = static_cast<int>(hundredths % 60);
  hundredths /= 60;
  time.minute = static_cast<int>(hundredths % 60);
  time.hour = static_cast<int>(hundredths / 60);
  return time;
}

DosDate Clock::date() const {
  const_cast<Clock*>(this)->synchronise();
  const CalendarDate date = calendar_date(julian_day_);
  return {date.year, date.month, date.day};
}

int Clock::day_of_week() const {
  const_cast<Clock*>(this)->synchronise();
  return static_cast<int>((julian_day_ + 1) % 7);
}

void Clock::int1a(Registers& registers) {
  synchronise();
  switch (registers.ah()) {
    case 0x00: {
      const std::uint32_t ticks = machine_.read_dword(bda::segment, bda::timer_ticks);
      registers.cx = static_cast<std::uint16_t>(ticks >> 16);
      registers.dx = static_cast<std::uint16_t>(ticks & 0xFFFF);
      registers.set_al(machine_.read_byte(bda::segment, bda::timer_midnight));
      machine_.write_byte(bda::segment, bda::timer_midnight, 0);
      break;
    }
    case 0x01:
      machine_.write_dword(bda::segment, bda::timer_ticks,
                           (static_cast<std::uint32_t>(registers.cx) << 16) | registers.dx);
      machine_.write_byte(bda::segment, bda::timer_midnight, 0);
      break;
    case 0x02: {
      const TimeOfDay now = time();
      registers.set_ch(bcd(now.hour));
      registers.set_cl(bcd(now.minute));
      registers.set_dh(bcd(now.second));
      registers.set_dl(0);  // no daylight saving
      registers.set_flag(Flag::carry, false);
      break;
    }
    case 0x04: {
      const DosDate today = date();
      registers.set_ch(bcd(today.year / 100));
      registers.set_cl(bcd(today.year % 100));
      registers.set_dh(bcd(today.month));
      registers.set_dl(bcd(today.day));
      registers.set_flag(Flag::carry, false);
      break;
    }
    default:
      break;
  }
}

}  // namespace doslayer::pc
