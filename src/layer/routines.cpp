#include "layer/routines.hpp"

#include "colour/colour.hpp"
#include "colour/formatter.hpp"
#include "convert/convert_routines.hpp"
#include "dos/dos_file_routines.hpp"
#include "dos/interrupt.hpp"
#include "input/hot_areas.hpp"
#include "input/keyboard_timing_routines.hpp"
#include "input/mouse.hpp"
#include "screen/boxes.hpp"
#include "screen/regions.hpp"
#include "screen/video_routines.hpp"

namespace doslayer {

const host::RoutineTable& routine_table() {
  static const host::RoutineTable table = [] {
    host::RoutineTable routines;
    routines.add(screen::video_routines());
    routines.add(dos::interrupt_routines());
    routines.add(convert::convert_routines());
    routines.add(input::mouse_routines());
    routines.add(input::hot_area_routines());
    routines.add(colour::colour_routines());
    routines.add(input::keyboard_timing_routines());
    routines.add(dos::dos_file_routines());
    routines.add(colour::formatter_routines());
    routines.add(screen::region_routines());
    routines.add(screen::box_routines());
    return routines;
  }();
  return table;
}

}  // namespace doslayer
