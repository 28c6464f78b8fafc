#include "layer/video/video_state.hpp"

#include "layer/video/context.hpp"
#include "pc/core/bios_data_area.hpp"
#include "pc/core/registers.hpp"

namespace doslayer::video {

const VideoState& layout(const Context& context) {
  return context.state;
}

namespace bda = pc::bios_data_area;

namespace {

constexpr pc::FarAddress colour_text_memory{0x0000, 0xB800};
constexpr pc::FarAddress mono_text_memory{0x0000, 0xB000};

std::uint8_t colour_page_count(AdapterClass adapter_class, std::uint16_t rows,
                               std::uint16_t columns) {
  switch (adapter_class) {
    case AdapterClass::cga:
      return columns == 40 ? 8 : 4;
    case AdapterClass::ega:
    case AdapterClass::vga:
    case AdapterClass::mcga_or_other:
      switch (rows) {
        case 50:
          return 4;
        case 43:
          return 5;
        case 28:
          return 7;
        default:
          return 8;
      }
    case AdapterClass::monochrome_or_none:
      return 1;
  }
  return 1;
}

}  // namespace

void vid_detect_adapter(Context& context) {
  VideoState& video = context.state;
  pc::Registers registers;
  registers.ax = 0x1A00;
  context.machine.interrupt(0x10, registers);
  if (registers.al() == 0x1A) {
    const std::uint8_t code = registers.bl();
    switch (code) {
      case 2:
        video.adapter_class = AdapterClass::cga;
        video.colour_display = 1;
        return;
      case 0:
      case 1:
        video.adapter_class = AdapterClass::monochrome_or_none;
        video.colour_display = 0;
        return;
      case 3:
      case 4:
      case 5:
        break;  // an EGA: ask the EGA BIOS below
      case 6:
      case 7:
        video.adapter_class = AdapterClass::vga;
        video.colour_display = 0;
        return;
      case 8:
        video.adapter_class = AdapterClass::vga;
        video.colour_display = 1;
        return;
      default:
        video.adapter_class = AdapterClass::mcga_or_other;
        video.colour_display = 1;
        return;
    }
  }

  registers = {};
  registers.ax = 0x1200;
  registers.bx = 0x0010;
  registers.cx = 0;
  context.machine.interrupt(0x10, registers);
  if (registers.cx != 0) {
    video.adapter_class = AdapterClass::ega;
    video.colour_display = registers.bh() == 0 ? 1 : 0;
    return;
  }

  registers = {};
  context.machine.interrupt(0x11, registers);
  const bool monochrome = (registers.ax & 0x30) == 0x30;
  video.adapter_class = monochrome ? AdapterClass::monochrome_or_none : AdapterClass::cga;
  video.colour_display = monochrome ? 0 : 1;
}

void vid_read_bios(Context& context) {
  VideoState& video = context.state;
  pc::Machine& machine = context.machine;
  video.page_size = machine.read_word(bda::segment, bda::video_page_size);
  video.bios_active_page = machine.read_byte(bda::segment, bda::video_active_page);
  video.selected_page = video.bios_active_page;
  const auto rows_minus_one =
      static_cast<std::int8_t>(machine.read_byte(bda::segment, bda::video_rows_minus_one));
  video.rows = static_cast<std::uint16_t>(rows_minus_one + 1);
  video.columns = machine.read_word(bda::segment, bda::video_columns);
}

int vid_select_page(VideoState& video, std::uint8_t page) {
  if (page >= video.page_count) return 0;
  video.selected_page = page;
  video.current_video_address.segment = video.base_video_address.segment;
  video.current_video_address.offset =
      static_cast<std::uint16_t>(video.base_video_address.offset + page * video.page_size);
  return 1;
}

std::uint8_t vid_get_mode(Context& context) {
  pc::Registers registers;
  registers.ax = 0x0F00;
  context.machine.interrupt(0x10, registers);
  const std::uint8_t mode = registers.al();
  context.host.host_return_int(mode);
  return mode;
}

void VID_INIT(Context& context) {
  VideoState& video = context.state;
  vid_detect_adapter(context);
  vid_read_bios(context);

  if (video.page_size == 0) video.page_size = 4096;
  if (video.rows == 1) video.rows = 25;
  if (video.columns == 0) video.columns = 80;

  const std::uint8_t mode = context.machine.read_byte(bda::segment, bda::video_mode);
  if (mode <= 3) {
    video.base_video_address = colour_text_memory;
    video.page_count = colour_page_count(video.adapter_class, video.rows, video.columns);
  } else if (mode == 7) {
    video.base_video_address = mono_text_memory;
    const bool ega_or_later = video.adapter_class == AdapterClass::ega ||
                              video.adapter_class == AdapterClass::vga ||
                              video.adapter_class == AdapterClass::mcga_or_other;
    video.page_count = ega_or_later ? 8 : 1;
  } else {
    video.page_count = 1;  // graphics: the base address stays as the last text mode left it
  }

  video.row_choices[0] = 25;
  if (video.adapter_class == AdapterClass::vga) {
    video.row_choices = {25, 28, 50, 0};
  } else if (video.adapter_class == AdapterClass::ega) {
    video.row_choices[1] = 43;
    video.row_choices[2] = 0;
  }

  video.bytes_per_row = static_cast<std::uint16_t>(video.columns * 2);
  vid_select_page(video, 0);
}

}  // namespace doslayer::video
