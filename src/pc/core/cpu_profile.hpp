// CPU profiles: what one iteration of each busy loop of the layer costs on a given processor.
// The layer charges its loops to the machine's virtual clock, so the profile fixes how long a
// delay unit, an exploding-box pass or a mouse poll takes in emulated time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace doslayer::pc {

// The busy loops the layer runs, each charged through Machine::charge.
enum class BusyLoop : std::uint8_t {
  delay_calibration,  // one pass of the calibration loop: add, carry, compare with the tick word
  delay_inner,        // one pass of the delay's inner decrement-and-branch loop
  delay_unit_tail,    // the rest of one delay unit: inner count reload, the dummy byte's read
                      // and write, the outer loop's count and branch
  xbox_empty_pass,    // one empty pass of the exploding box's wait
  mouse_driver_call,  // one INT 33h call, from the interrupt instruction to its return
};
inline constexpr std::size_t busy_loop_count = 5;

struct CpuProfile {
  std::string_view name;         // as given to --cpu
  std::string_view description;  // for the help text and the documentation
  // Cost of one iteration of each BusyLoop, in picoseconds of emulated time.
  std::array<std::uint64_t, busy_loop_count> picoseconds_per_iteration;

  std::uint64_t cost_picoseconds(BusyLoop loop) const {
    return picoseconds_per_iteration[static_cast<std::size_t>(loop)];
  }
};

std::span<const CpuProfile> cpu_profiles();
const CpuProfile& default_cpu_profile();
std::optional<CpuProfile> cpu_profile_from_name(std::string_view name);

}  // namespace doslayer::pc
