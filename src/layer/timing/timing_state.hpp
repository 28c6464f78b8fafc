// The process-global values of the clock and the calibrated delay.
#pragma once

#include <cstdint>

namespace doslayer::timing {

// Iterations of the calibration loop counted during one full BIOS timer tick; 0 until the
// first delay of the program has measured it.
struct DelayCalibration {
  std::uint32_t count = 0;
  bool calibrated() const { return count != 0; }
  bool operator==(const DelayCalibration&) const = default;
};

struct TimingState {
  std::uint32_t last_clock_value = 0;  // what CLOCKH returned last
  DelayCalibration calibration;
  std::uint8_t dummy_byte = 0;  // read and written back once per delay unit; never changes
  bool operator==(const TimingState&) const = default;
};

}  // namespace doslayer::timing
