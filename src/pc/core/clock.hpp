// The machine's time of day: the BIOS timer tick at 0040:006C with its midnight wrap, the real
// time clock (INT 1Ah), and the DOS date and time, all advancing with the virtual clock.
#pragma once

#include <cstdint>

#include "pc/core/registers.hpp"

namespace doslayer::pc {

class Board;

inline constexpr std::uint32_t pit_input_hertz = 1'193'182;
inline constexpr std::uint32_t ticks_per_day = 0x1800B0;  // 1,573,040
inline constexpr std::uint64_t picoseconds_per_day = 86'400ULL * 1'000'000'000'000ULL;

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  bool operator==(const TimeOfDay&) const = default;
};

struct DosDate {
  int year = 1980;
  int month = 1;
  int day = 1;
  bool operator==(const DosDate&) const = default;
};

class Clock {
 public:
  explicit Clock(Board& machine);

  // Sets the time of day (and the BIOS tick count from it, as DOS does). Values out of range
  // are refused with false.
  bool set_time(const TimeOfDay& time);
  bool set_date(const DosDate& date);
  // Sets date and time from the host's local time now (live machines).
  void set_from_host_clock();

  TimeOfDay time() const;
  DosDate date() const;
  int day_of_week() const;  // 0 Sunday .. 6 Saturday

  // Brings the BIOS tick count and the time of day up to the machine's virtual clock: what
  // every reader of the time of day calls first.
  void synchronise();
  // The same, given the virtual clock (machine picoseconds).
  void synchronise_to(std::uint64_t now_picoseconds) {
    if (now_picoseconds <= last_sync_picoseconds_) return;
    const std::uint64_t time_of_day =
        time_of_day_picoseconds_ + (now_picoseconds - last_sync_picoseconds_);
    if (time_of_day < next_tick_time_of_day_) {
      time_of_day_picoseconds_ = time_of_day;
      last_sync_picoseconds_ = now_picoseconds;
      next_tick_at_picoseconds_ = now_picoseconds + (next_tick_time_of_day_ - time_of_day);
      return;
    }
    synchronise_across_ticks(now_picoseconds, time_of_day);
  }
  // What the machine calls each time its clock moves, inline: until the next tick falls nothing
  // that anyone reads changes (what reads the time of day synchronises first), so there is
  // nothing to do.
  void advance_to(std::uint64_t now_picoseconds) {
    if (now_picoseconds < next_tick_at_picoseconds_) return;
    synchronise_to(now_picoseconds);
  }
  // The virtual time (machine picoseconds) at which the next timer tick falls.
  std::uint64_t next_tick_picoseconds();

  void int1a(Registers& registers);

 private:
  // The rest of synchronise_to once the time of day reaches the next tick.
  void synchronise_across_ticks(std::uint64_t now_picoseconds, std::uint64_t time_of_day);
  std::uint64_t ticks_at(std::uint64_t picoseconds) const;
  // The time of day (picoseconds since midnight) at which tick `tick` falls.
  static std::uint64_t tick_start(std::uint64_t tick);

  Board& machine_;
  // Time of day at the last synchronisation, in picoseconds since midnight, and the day.
  std::uint64_t time_of_day_picoseconds_ = 0;
  std::int32_t julian_day_ = 0;
  std::uint64_t last_sync_picoseconds_ = 0;
  // The time of day of the next tick after the last synchronisation (0: not known): until the
  // clock reaches it no tick falls and synchronising only moves the time of day on.
  std::uint64_t next_tick_time_of_day_ = 0;
  // The same moment on the virtual clock (0: not known, as when the time was set since).
  std::uint64_t next_tick_at_picoseconds_ = 0;
};

}  // namespace doslayer::pc
