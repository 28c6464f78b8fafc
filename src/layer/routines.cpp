#include "layer/routines.hpp"

#include "screen/video_routines.hpp"

namespace doslayer {

const host::RoutineTable& routine_table() {
  static const host::RoutineTable table = [] {
    host::RoutineTable routines;
    routines.add(screen::video_routines());
    return routines;
  }();
  return table;
}

}  // namespace doslayer
