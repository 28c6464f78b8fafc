#include "platform/cpu_profile.hpp"

#include <array>

namespace doslayer::platform {

namespace {

// Costs per iteration, in picoseconds, in the order of BusyLoop: calibration pass, inner delay
// pass, the dummy-byte tail of a delay unit, an empty pass of the exploding box's wait, one
// mouse driver call. They are modelled on the instruction timings of each processor at its
// clock (see docs/timing.md).
constexpr std::array<CpuProfile, 4> profiles{{
    {"8088", "IBM PC, 8088 at 4.77 MHz", {6'708'000, 3'773'000, 6'289'000, 3'773'000, 251'572'000}},
    {"at12", "AT class, 80286 at 12 MHz", {1'750'000, 833'000, 1'167'000, 833'000, 50'000'000}},
    {"386-33", "80386DX at 33 MHz", {424'000, 273'000, 303'000, 273'000, 15'150'000}},
    {"486-66", "80486DX2 at 66 MHz", {91'000, 46'000, 46'000, 46'000, 4'545'000}},
}};

}  // namespace

std::span<const CpuProfile> cpu_profiles() {
  return profiles;
}

const CpuProfile& default_cpu_profile() {
  return profiles[1];
}

std::optional<CpuProfile> cpu_profile_from_name(std::string_view name) {
  for (const auto& profile : profiles) {
    if (profile.name == name) return profile;
  }
  return std::nullopt;
}

}  // namespace doslayer::platform
