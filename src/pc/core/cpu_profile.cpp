#include "pc/core/cpu_profile.hpp"

#include <array>

namespace doslayer::pc {

namespace {

// Costs per iteration, in picoseconds, in the order of BusyLoop: calibration pass, inner delay
// pass, the rest of a delay unit, an empty pass of the exploding box's wait, one mouse driver
// call. Each is the loop's cycle count on that processor (instruction timings of the
// processor's manual, with the 8088's byte-wide fetches counted) times the cycle time:
//
//                  cycle (ps)  calibration  inner  unit rest  box pass  mouse call
//   8088 4.77 MHz     209,524           60     20         72        50       1,200
//   80286 12 MHz       83,333           22     10         24        19         600
//   80386 33 MHz       30,303           20     10         22        18         500
//   80486 66 MHz       15,152            7      4          8         6         300
//
// docs/timing.md lists the loops and the delay unit that follows on each profile.
constexpr std::uint64_t cycles(std::uint64_t count, std::uint64_t picoseconds_per_cycle) {
  return count * picoseconds_per_cycle;
}

constexpr std::uint64_t cycle_8088 = 209'524;   // 4.772727 MHz
constexpr std::uint64_t cycle_at12 = 83'333;    // 12 MHz
constexpr std::uint64_t cycle_386_33 = 30'303;  // 33 MHz
constexpr std::uint64_t cycle_486_66 = 15'152;  // 66 MHz

constexpr std::array<CpuProfile, 4> profiles{{
    {"8088",
     "IBM PC, 8088 at 4.77 MHz",
     {cycles(60, cycle_8088), cycles(20, cycle_8088), cycles(72, cycle_8088),
      cycles(50, cycle_8088), cycles(1200, cycle_8088)}},
    {"at12",
     "AT class, 80286 at 12 MHz",
     {cycles(22, cycle_at12), cycles(10, cycle_at12), cycles(24, cycle_at12),
      cycles(19, cycle_at12), cycles(600, cycle_at12)}},
    {"386-33",
     "80386DX at 33 MHz",
     {cycles(20, cycle_386_33), cycles(10, cycle_386_33), cycles(22, cycle_386_33),
      cycles(18, cycle_386_33), cycles(500, cycle_386_33)}},
    {"486-66",
     "80486DX2 at 66 MHz",
     {cycles(7, cycle_486_66), cycles(4, cycle_486_66), cycles(8, cycle_486_66),
      cycles(6, cycle_486_66), cycles(300, cycle_486_66)}},
}};

}  // namespace

std::span<const CpuProfile> cpu_profiles() {
  return profiles;
}

// The 386: its calibration count (about 90,600) stays below the 131,072 at which the delay's
// inner count wraps, and it has the longest delay unit of the four (about 1.72 ms).
const CpuProfile& default_cpu_profile() {
  return profiles[2];
}

std::optional<CpuProfile> cpu_profile_from_name(std::string_view name) {
  for (const auto& profile : profiles) {
    if (profile.name == name) return profile;
  }
  return std::nullopt;
}

}  // namespace doslayer::pc
