#include "screen/video_routines.hpp"

#include <array>

#include "screen/cells.hpp"
#include "screen/video_state.hpp"

namespace doslayer::screen {

std::span<const RoutineEntry> video_routines() {
  static constexpr std::array<RoutineEntry, 2> entries{{
      {"VID_INIT", &VID_INIT, "none", "NIL; fills the video state, selects page 0"},
      {"SCR_SETATT", &SCR_SETATT, "top, left, bottom, right, attribute",
       "NIL; sets the attribute of every cell of the rectangle"},
  }};
  return entries;
}

}  // namespace doslayer::screen
