// The register slots that host code fills before INTERRUPT and reads after it.
#pragma once

#include <cstdint>

namespace doslayer::interrupt {

// Nine 16-bit words in this order, all 0 at program start. The 8-bit views are the low and high
// bytes of AX to DX. FLAGS holds the flags word as the last interrupt returned it (bit 0 carry);
// it is never loaded into the processor.
struct RegisterSlots {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t di = 0;
  std::uint16_t si = 0;
  std::uint16_t es = 0;
  std::uint16_t ds = 0;
  std::uint16_t flags = 0;
};
static_assert(sizeof(RegisterSlots) == 9 * sizeof(std::uint16_t));

}  // namespace doslayer::interrupt
