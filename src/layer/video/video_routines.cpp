#include "layer/video/video_routines.hpp"

#include <array>

#include "layer/video/cells.hpp"
#include "layer/video/video_state.hpp"

namespace doslayer::video {

std::span<const Routine<Context>> video_routines() {
  static constexpr std::array<Routine<Context>, 2> entries{{
      {"VID_INIT", &VID_INIT, "none", "NIL; fills the video state, selects page 0"},
      {"SCR_SETATT", &SCR_SETATT, "top, left, bottom, right, attribute",
       "NIL; sets the attribute of every cell of the rectangle"},
  }};
  return entries;
}

}  // namespace doslayer::video
