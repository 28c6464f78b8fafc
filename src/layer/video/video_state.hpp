// The video state: which adapter drives the display, where text video memory starts and how the
// current text mode is laid out. VID_INIT fills it; every cell writer addresses video memory
// through it.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine/machine.hpp"

namespace doslayer::video {

struct Context;

// Adapter classes as VID_INIT reports them.
enum class AdapterClass : std::uint16_t {
  monochrome_or_none = 0,
  cga = 1,
  ega = 2,
  vga = 3,
  mcga_or_other = 4,
};

struct VideoState {
  AdapterClass adapter_class = AdapterClass::monochrome_or_none;
  std::uint16_t colour_display = 0;
  pc::FarAddress current_video_address;  // first cell of the selected page
  pc::FarAddress base_video_address;     // start of video memory for the mode
  std::uint8_t page_count = 0;
  std::uint8_t bios_active_page = 0;
  std::uint8_t selected_page = 0;
  std::uint16_t rows = 0;
  std::uint16_t columns = 0;
  std::uint16_t bytes_per_row = 0;
  std::uint16_t page_size = 0;
  std::array<std::uint8_t, 4> row_choices{};  // zero-terminated list of offered row counts

  bool operator==(const VideoState&) const = default;
};

// The layout VID_INIT found and the selected page: what the writers above the video layer (the
// boxes, the saved regions, the formatted display) address the screen by. Read only; only the
// video routines change it.
const VideoState& layout(const Context& context);

// Host routine VID_INIT: no parameters, NIL result. Reads the display afresh and selects page 0.
void VID_INIT(Context& context);

// Classifies the adapter through INT 10h AX=1A00h, then INT 10h AH=12h BL=10h, then the
// equipment word, and fills adapter class and colour display.
void vid_detect_adapter(Context& context);
// Copies page size, active page (into both page fields), rows (signed byte at 0040:0084 plus
// one) and columns from the BIOS data area, without defaults.
void vid_read_bios(Context& context);
// Selects a page below the page count: 1 when selected, 0 (and no change) otherwise. The page
// offset is computed in 16-bit arithmetic.
int vid_select_page(VideoState& video, std::uint8_t page);
// The current BIOS video mode from INT 10h AH=0Fh. It also sets the current call's result to
// that mode, so a routine that sets no result of its own returns the mode.
std::uint8_t vid_get_mode(Context& context);

}  // namespace doslayer::video
