// The mouse layer's one process-global record.
#pragma once

#include <cstdint>

namespace doslayer::mouse {

// 0 until the first presence test that finds a driver, then 1 for the rest of the program.
struct MousePresentFlag {
  std::uint8_t found = 0;
  bool operator==(const MousePresentFlag&) const = default;
};

}  // namespace doslayer::mouse
