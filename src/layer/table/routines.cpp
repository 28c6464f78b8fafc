#include "layer/table/routines.hpp"

#include <vector>

#include "layer/colour/colour.hpp"
#include "layer/colour/formatter.hpp"
#include "layer/convert/convert_routines.hpp"
#include "layer/dos_files/dos_file_routines.hpp"
#include "layer/hot_areas/hot_areas.hpp"
#include "layer/interrupt/interrupt.hpp"
#include "layer/keyboard/keyboard_shift.hpp"
#include "layer/mouse/mouse.hpp"
#include "layer/screen/boxes.hpp"
#include "layer/screen/regions.hpp"
#include "layer/table/layer_state.hpp"
#include "layer/timing/timing.hpp"
#include "layer/video/video_routines.hpp"

namespace doslayer {

namespace {

template <class Context>
void add_routines(std::vector<RoutineEntry>& entries, std::span<const Routine<Context>> routines) {
  for (const Routine<Context>& routine : routines) {
    entries.push_back(layer_routine_entry(routine));
  }
}

}  // namespace

const host::RoutineTable& routine_table() {
  static const host::RoutineTable table = [] {
    std::vector<RoutineEntry> entries;
    add_routines(entries, video::video_routines());
    add_routines(entries, interrupt::interrupt_routines());
    add_routines(entries, convert::convert_routines());
    add_routines(entries, mouse::mouse_routines());
    add_routines(entries, hot_areas::hot_area_routines());
    add_routines(entries, colour::colour_routines());
    add_routines(entries, keyboard::keyboard_routines());
    add_routines(entries, timing::timing_routines());
    add_routines(entries, dos_files::dos_file_routines());
    add_routines(entries, colour::formatter_routines());
    add_routines(entries, screen::region_routines());
    add_routines(entries, screen::box_routines());
    return host::RoutineTable(entries);
  }();
  return table;
}

}  // namespace doslayer
