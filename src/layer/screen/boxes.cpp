#include "layer/screen/boxes.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "layer/colour/colour.hpp"
#include "layer/mouse/mouse.hpp"
#include "layer/screen/context.hpp"
#include "layer/screen/exploding_box.hpp"
#include "layer/video/cells.hpp"
#include "layer/video/video_run.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::screen {

using video::for_each_video_run;
using video::store_attributes;
using video::store_cells;
using video::VideoState;

namespace {

constexpr std::uint8_t low_byte(std::int32_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

// The offset of cell (row, column), which the callers have checked to lie on the screen.
std::uint16_t cell_offset(const VideoState& video, std::int64_t row, std::int64_t column) {
  return static_cast<std::uint16_t>(video.current_video_address.offset + row * video.bytes_per_row +
                                    column * 2);
}

// Calls store(bytes) over the cells of row `row` from `column` for `count` cells, cut to the
// screen's rows and columns.
template <class Store>
void store_row_run(Context& context, std::int64_t row, std::int64_t column, std::int64_t count,
                   Store store) {
  const VideoState& video = video::layout(context.video);
  if (row < 0 || row >= video.rows || count <= 0) return;
  const std::int64_t first = std::max<std::int64_t>(column, 0);
  const std::int64_t last = std::min<std::int64_t>(column + count, video.columns);
  if (first >= last) return;
  for_each_video_run(context.machine, video.current_video_address.segment,
                     cell_offset(video, row, first), static_cast<std::uint32_t>(last - first),
                     store);
}

void put_row_cells(Context& context, std::int64_t row, std::int64_t column, std::int64_t count,
                   std::uint8_t character, std::uint8_t attribute) {
  store_row_run(context, row, column, count,
                [&](std::span<std::uint8_t> bytes) { store_cells(bytes, character, attribute); });
}

void set_row_attributes(Context& context, std::int64_t row, std::int64_t column, std::int64_t count,
                        std::uint8_t attribute) {
  store_row_run(context, row, column, count,
                [&](std::span<std::uint8_t> bytes) { store_attributes(bytes, attribute); });
}

// The number of cells from (row, column) to the end of the screen, or 0 when that cell is not
// on the screen.
std::int64_t cells_to_end_of_screen(const VideoState& video, std::int64_t row,
                                    std::int64_t column) {
  if (row < 0 || row >= video.rows || column < 0 || column >= video.columns) return 0;
  return (video.rows - row) * video.columns - column;
}

// scr_put_string from (row, column), wrapping at the right edge, cut at the end of the screen;
// nothing when (row, column) is not on the screen.
void put_screen_string(Context& context, std::int64_t row, std::int64_t column, const char* text,
                       std::uint8_t attribute) {
  if (text == nullptr) return;
  const std::size_t length = std::strlen(text);
  const std::int64_t room = cells_to_end_of_screen(video::layout(context.video), row, column);
  const auto cells =
      static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(length), room));
  if (cells == 0) return;
  const auto at_row = static_cast<std::int16_t>(row);
  const auto at_column = static_cast<std::int16_t>(column);
  if (cells == length) {
    video::scr_put_string(context.video, at_row, at_column, text, attribute);
  } else {
    const std::string cut(text, cells);
    video::scr_put_string(context.video, at_row, at_column, cut.c_str(), attribute);
  }
}

// scr_fill of `count` cells from (row, column), wrapping and cut like put_screen_string.
void fill_screen_run(Context& context, std::int64_t row, std::int64_t column,
                     std::uint8_t character, std::int64_t count, std::uint8_t attribute) {
  const std::int64_t room = cells_to_end_of_screen(video::layout(context.video), row, column);
  const std::int64_t cells = std::min({count, room, std::int64_t{0xFFFF}});
  if (cells <= 0) return;
  video::scr_fill(context.video, static_cast<std::int16_t>(row), static_cast<std::int16_t>(column),
                  character, static_cast<std::uint16_t>(cells), attribute);
}

// Draws the frame and interior of the box whose corners are (top, left) and (bottom_row,
// right_column) run by run, each run cut to the screen and to video memory.
void draw_box_by_runs(Context& context, std::int64_t top, std::int64_t left,
                      std::int64_t bottom_row, std::int64_t right_column, const std::uint8_t* frame,
                      std::uint8_t frame_colour, std::uint8_t fill_colour) {
  const auto part = [frame](FramePart which) { return frame[static_cast<std::size_t>(which)]; };
  const std::int64_t inner_width = right_column - left - 1;
  const std::uint8_t fill = part(FramePart::fill);
  put_row_cells(context, top, left, 1, part(FramePart::top_left), frame_colour);
  put_row_cells(context, top, left + 1, inner_width, part(FramePart::top), frame_colour);
  put_row_cells(context, top, right_column, 1, part(FramePart::top_right), frame_colour);
  // Only the rows of the interior that lie on the screen are visited.
  const std::int64_t first_row = std::max<std::int64_t>(top + 1, 0);
  const std::int64_t last_row =
      std::min<std::int64_t>(bottom_row - 1, std::int64_t{video::layout(context.video).rows} - 1);
  for (std::int64_t row = first_row; row <= last_row; ++row) {
    put_row_cells(context, row, left, 1, part(FramePart::left), frame_colour);
    if (fill != 0) put_row_cells(context, row, left + 1, inner_width, fill, fill_colour);
    put_row_cells(context, row, right_column, 1, part(FramePart::right), frame_colour);
  }
  put_row_cells(context, bottom_row, left, 1, part(FramePart::bottom_left), frame_colour);
  put_row_cells(context, bottom_row, left + 1, inner_width, part(FramePart::bottom), frame_colour);
  put_row_cells(context, bottom_row, right_column, 1, part(FramePart::bottom_right), frame_colour);
}

// The same box in one pass when all of it lies on the screen and its rows lie in one span of
// video memory (the usual case): the same cells as draw_box_by_runs, without looking up video
// memory for every run. Returns false, having written nothing, when the box does not qualify.
bool draw_box_in_one_span(Context& context, std::int64_t top, std::int64_t left,
                          std::int64_t bottom_row, std::int64_t right_column,
                          const std::uint8_t* frame, std::uint8_t frame_colour,
                          std::uint8_t fill_colour) {
  const VideoState& video = video::layout(context.video);
  if (top < 0 || left < 0 || bottom_row >= video.rows || right_column >= video.columns) {
    return false;
  }
  const std::int64_t stride = video.bytes_per_row;
  if (stride < std::int64_t{video.columns} * 2) return false;  // rows would overlap
  const std::int64_t width = right_column - left + 1;
  const std::int64_t first = video.current_video_address.offset + top * stride + left * 2;
  const std::int64_t length = (bottom_row - top) * stride + width * 2;
  if (first + length > 0x10000) return false;  // the segment's offsets would wrap
  const std::span<std::uint8_t> box = context.machine.video_span(
      video.current_video_address.segment, static_cast<std::uint16_t>(first),
      static_cast<std::uint32_t>(length));
  if (box.empty()) return false;
  const auto part = [frame](FramePart which) { return frame[static_cast<std::size_t>(which)]; };
  const auto row_of = [&](std::int64_t row) {
    return box.subspan(static_cast<std::size_t>((row - top) * stride),
                       static_cast<std::size_t>(width * 2));
  };
  const bool filled = part(FramePart::fill) != 0;  // a 0 fill leaves the interior as it is
  const auto draw_row = [&](std::int64_t row, FramePart first_part, FramePart middle,
                            std::uint8_t middle_colour, FramePart last_part) {
    const std::span<std::uint8_t> cells = row_of(row);
    store_cells(cells.first(2), part(first_part), frame_colour);
    if (middle != FramePart::fill || filled) {
      store_cells(cells.subspan(2, cells.size() - 4), part(middle), middle_colour);
    }
    store_cells(cells.last(2), part(last_part), frame_colour);
  };
  draw_row(top, FramePart::top_left, FramePart::top, frame_colour, FramePart::top_right);
  if (filled && width * 2 == stride && bottom_row - top > 1) {
    // Rows of the full width follow one another: the interior rows are one run, filled in one
    // pass and then given their edges.
    const std::span<std::uint8_t> interior =
        box.subspan(static_cast<std::size_t>(stride),
                    static_cast<std::size_t>((bottom_row - top - 1) * stride));
    store_cells(interior, part(FramePart::fill), fill_colour);
    for (std::int64_t row = top + 1; row < bottom_row; ++row) {
      const std::span<std::uint8_t> cells = row_of(row);
      store_cells(cells.first(2), part(FramePart::left), frame_colour);
      store_cells(cells.last(2), part(FramePart::right), frame_colour);
    }
  } else {
    for (std::int64_t row = top + 1; row < bottom_row; ++row) {
      draw_row(row, FramePart::left, FramePart::fill, fill_colour, FramePart::right);
    }
  }
  draw_row(bottom_row, FramePart::bottom_left, FramePart::bottom, frame_colour,
           FramePart::bottom_right);
  const std::int64_t interior_rows = bottom_row - top - 1;
  const std::int64_t cells = filled ? (interior_rows + 2) * width : 2 * width + 2 * interior_rows;
  context.machine.count_video_writes(static_cast<std::uint64_t>(cells) * 2);
  return true;
}

}  // namespace

void scr_draw_box(Context& context, std::int16_t top, std::int16_t left, std::int16_t bottom,
                  std::int16_t right, const std::uint8_t* frame, std::int16_t frame_attribute,
                  std::int16_t fill_attribute, std::int16_t shadow_position,
                  std::int16_t shadow_attribute) {
  if (bottom < top || right < left) return;
  // A box one column wide (or one row high) is drawn two wide (or high): its frame has no
  // interior between the edges.
  const std::int64_t inner_width = right == left ? 0 : std::int64_t{right} - left - 1;
  const std::int64_t inner_height = bottom == top ? 0 : std::int64_t{bottom} - top - 1;
  const std::int64_t right_column = left + inner_width + 1;
  const std::int64_t bottom_row = top + inner_height + 1;
  const std::uint8_t frame_colour = low_byte(frame_attribute);
  const std::uint8_t fill_colour = low_byte(fill_attribute);

  mouse::MouseCursorBracket cursor(context.mouse);
  if (!draw_box_in_one_span(context, top, left, bottom_row, right_column, frame, frame_colour,
                            fill_colour)) {
    draw_box_by_runs(context, top, left, bottom_row, right_column, frame, frame_colour,
                     fill_colour);
  }
  if (shadow_position != 0) {
    scr_draw_shadow(context, top, left, bottom, right, shadow_position, shadow_attribute);
  }
  cursor.close();
}

void scr_draw_shadow(Context& context, std::int16_t top, std::int16_t left, std::int16_t bottom,
                     std::int16_t right, std::int16_t shadow_position,
                     std::int16_t shadow_attribute) {
  const int box_top = low_byte(top);
  const int box_left = low_byte(left);
  const int box_bottom = low_byte(bottom);
  const int box_right = low_byte(right);
  const int position = low_byte(shadow_position);
  const std::uint8_t attribute = low_byte(shadow_attribute);
  if (position < 1 || position > static_cast<int>(ShadowSides.size())) return;
  const int height = box_bottom - box_top + 1;
  const int width = box_right - box_left + 1;
  if (height <= 0 || width <= 0) return;
  const std::uint8_t sides = ShadowSides[static_cast<std::size_t>(position - 1)];
  const int rows = video::layout(context.video).rows;
  const int columns = video::layout(context.video).columns;

  mouse::MouseCursorBracket cursor(context.mouse);
  bool horizontal_drawn = false;
  if (has_side(sides, ShadowSide::above) || has_side(sides, ShadowSide::below)) {
    int strip_row = -1;
    if (has_side(sides, ShadowSide::above)) {
      if (box_top > 0) strip_row = box_top - 1;
    } else if (box_bottom + 1 < rows) {
      strip_row = box_bottom + 1;
    }
    if (strip_row >= 0) {
      int first_column = box_left;
      if (has_side(sides, ShadowSide::left) && box_left > 0) {
        first_column = box_left - 1;
      } else if (!has_side(sides, ShadowSide::left) && has_side(sides, ShadowSide::right) &&
                 box_right + 1 < columns) {
        first_column = box_left + 1;
      }
      set_row_attributes(context, strip_row, first_column, width, attribute);
      horizontal_drawn = true;
    }
  }
  if (has_side(sides, ShadowSide::left) || has_side(sides, ShadowSide::right)) {
    int strip_column = -1;
    if (has_side(sides, ShadowSide::left)) {
      if (box_left > 0) strip_column = box_left - 1;
    } else if (box_right + 1 < columns) {
      strip_column = box_right + 1;
    }
    if (strip_column >= 0) {
      const int first_row = has_side(sides, ShadowSide::below) ? box_top + 1 : box_top;
      const int cells = height - (horizontal_drawn ? 1 : 0);
      for (int row = first_row; row < first_row + cells && row < rows; ++row) {
        set_row_attributes(context, row, strip_column, 1, attribute);
      }
    }
  }
  cursor.close();
}

void ABOX(Context& context) {
  host::HostInterface& host = context.host;
  BoxState& boxes = context.state;
  boxes.working = boxes.defaults;
  BoxDefaults& box = boxes.working;
  const std::uint16_t count = host.host_param_count();
  if (count >= 1 && count <= 9) {
    std::int16_t* const numbers_before_frame[] = {&box.top, &box.left, &box.bottom, &box.right};
    for (int position = 1; position <= std::min<int>(count, 4); ++position) {
      *numbers_before_frame[position - 1] = host.host_param_int(position);
    }
    if (count >= 5) {
      if (const char* text = host.host_param_string(5); text != nullptr) {
        bool ended = false;
        for (std::size_t index = 0; index < frame_characters; ++index) {
          box.frame[index] = ended ? 0 : static_cast<std::uint8_t>(text[index]);
          ended = ended || text[index] == '\0';
        }
        box.frame[frame_characters] = 0;
      }
    }
    std::int16_t* const numbers_after_frame[] = {&box.frame_attribute, &box.fill_attribute,
                                                 &box.shadow_position, &box.shadow_attribute};
    for (int position = 6; position <= count; ++position) {
      *numbers_after_frame[position - 6] = host.host_param_int(position);
    }
  }
  if (box.frame_attribute == -1) box.frame_attribute = colour::color_list_attr(context.colour, 1);
  if (box.fill_attribute == -1) box.fill_attribute = box.frame_attribute;
  if (box.shadow_position == -1 || box.shadow_position == 5) box.shadow_position = 0;
  scr_draw_box(context, box.top, box.left, box.bottom, box.right, box.frame.data(),
               box.frame_attribute, box.fill_attribute, box.shadow_position, box.shadow_attribute);
}

namespace {

void report_and_set_default(Context& context, std::int16_t& field) {
  const std::int16_t before = field;
  if (context.host.host_param_count() == 1) field = context.host.host_param_int(1);
  context.host.host_return_int(before);
}

}  // namespace

void AB_SHADOW(Context& context) {
  report_and_set_default(context, context.state.defaults.shadow_position);
}

void AB_SHADOWA(Context& context) {
  report_and_set_default(context, context.state.defaults.shadow_attribute);
}

void SHADOW(Context& context) {
  host::HostInterface& host = context.host;
  const std::uint16_t count = host.host_param_count();
  const std::int16_t position = count == 5 || count == 6 ? host.host_param_int(5) : 0;
  const std::int16_t attribute = count == 6 ? host.host_param_int(6) : 8;
  scr_draw_shadow(context, host.host_param_int(1), host.host_param_int(2), host.host_param_int(3),
                  host.host_param_int(4), position, attribute);
}

void ATSAY(Context& context) {
  host::HostInterface& host = context.host;
  const std::int16_t row = host.host_param_int(1);
  const std::int16_t column = host.host_param_int(2);
  const char* text = host.host_param_string(3);
  std::uint8_t attribute = colour::color_list_attr(context.colour, 1);
  if (host.host_param_count() == 4) attribute = low_byte(host.host_param_int(4));
  put_screen_string(context, row, column, text, attribute);
}

void BDRAW(Context& context) {
  host::HostInterface& host = context.host;
  const std::int64_t row = host.host_param_int(1);
  const std::int64_t column = host.host_param_int(2);
  const char* label = host.host_param_string(3);
  const std::int64_t length = label == nullptr ? 0 : host.host_param_length(3);
  const bool selected = host.host_param_logical(4) != 0;
  const auto slot = [&context](colour::AttributeSlot which) {
    return colour::slot_attribute(context.colour, which);
  };
  const std::uint8_t button =
      slot(selected ? colour::AttributeSlot::highlight : colour::AttributeSlot::title);
  put_screen_string(context, row, column, selected ? "\x10 " : "< ", button);
  put_screen_string(context, row, column + 2, label, button);
  put_screen_string(context, row, column + length + 2, selected ? " \x11" : " >", button);

  const auto background = static_cast<std::uint8_t>(slot(colour::AttributeSlot::text) & 0xF0);
  const auto shadow = static_cast<std::uint8_t>(background + (background == 0x70 ? 0x08 : 0x0F));
  fill_screen_run(context, row, column + length + 4, 0xDC, 1, shadow);
  fill_screen_run(context, row + 1, column + 1, 0xDF, length + 4, shadow);
}

std::span<const Routine<Context>> box_routines() {
  static constexpr std::array<Routine<Context>, 7> entries{{
      {"ABOX", &ABOX,
       "[top, left, bottom, right, frame string, frame attribute, fill attribute, shadow "
       "position, shadow attribute]",
       "none of its own; draws a box"},
      {"AB_SHADOW", &AB_SHADOW, "[new default shadow position]",
       "int: the default before the call"},
      {"AB_SHADOWA", &AB_SHADOWA, "[new default shadow attribute]",
       "int: the default before the call"},
      {"SHADOW", &SHADOW, "top, left, bottom, right [, shadow position [, shadow attribute]]",
       "NIL; paints a box shadow"},
      {"ATSAY", &ATSAY, "row, column, text [, attribute]", "none of its own; writes the text"},
      {"BDRAW", &BDRAW, "row, column, label, selected (logical)", "NIL; draws a push-button"},
      {"XBXX", &XBXX,
       "top, left, bottom, right, attribute, shadow corner, shadow attribute, frame string, delay",
       "int: the current video mode; draws an exploding box"},
  }};
  return entries;
}

}  // namespace doslayer::screen
