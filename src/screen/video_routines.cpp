#include "screen/video_routines.hpp"

#include <array>

#include "screen/video_state.hpp"

namespace doslayer::screen {

std::span<const RoutineEntry> video_routines() {
  static constexpr std::array<RoutineEntry, 1> entries{{
      {"VID_INIT", &VID_INIT, "none", "NIL; fills the video state, selects page 0"},
  }};
  return entries;
}

}  // namespace doslayer::screen
