// The native layer's process-global records, gathered into one object per emulated program so
// that every program (and every test) starts from the state a freshly started program has.
#pragma once

#include "colour/colour_state.hpp"
#include "colour/formatter_state.hpp"
#include "convert/conversions.hpp"
#include "dos/dos_file_state.hpp"
#include "dos/register_slots.hpp"
#include "input/hot_area_table.hpp"
#include "input/mouse_state.hpp"
#include "input/timing_state.hpp"
#include "screen/box_state.hpp"
#include "screen/video_state.hpp"

namespace doslayer {

struct LayerState {
  screen::VideoState video;
  convert::ConvertState convert;
  dos::RegisterSlots registers;
  input::MousePresentFlag mouse_present;
  input::HotAreaTable hot_areas;
  colour::ColourState colour;
  input::TimingState timing;
  dos::DosFileState dos_files;
  colour::FormatterState formatter;
  screen::BoxState boxes;
};

}  // namespace doslayer
