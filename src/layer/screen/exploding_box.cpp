#include "layer/screen/exploding_box.hpp"

#include <algorithm>

#include "layer/screen/box_state.hpp"
#include "layer/screen/context.hpp"
#include "layer/video/video_run.hpp"
#include "layer/video/video_state.hpp"
#include "pc/core/cpu_profile.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::screen {

using video::for_each_video_run;
using video::store_attributes;
using video::store_cells;
using video::store_characters;

namespace {

// The fixed geometry of the exploding box.
constexpr std::uint16_t last_row = 24;
constexpr std::uint16_t last_column = 79;
constexpr std::uint16_t bytes_per_row = 160;
constexpr std::uint8_t monochrome_mode = 7;
constexpr std::uint16_t monochrome_segment = 0xB000;
constexpr std::uint16_t colour_segment = 0xB800;
// The wait counts 0, 5, 10, ... while below the delay.
constexpr std::uint16_t delay_step = 5;

std::uint16_t segment_for_mode(std::uint8_t mode) {
  return mode == monochrome_mode ? monochrome_segment : colour_segment;
}

std::uint16_t grid_offset(std::uint16_t row, std::uint16_t column) {
  return static_cast<std::uint16_t>(row * bytes_per_row + column * 2);
}

// Writes `character` into the character bytes of `count` cells of one row of the grid.
void put_characters(Context& context, std::uint16_t segment, std::uint16_t row,
                    std::uint16_t column, std::uint16_t count, std::uint8_t character) {
  if (row > last_row || column > last_column) return;
  const auto cells = std::min<std::uint32_t>(count, last_column + 1u - column);
  for_each_video_run(
      context.machine, segment, grid_offset(row, column), cells,
      [character](std::span<std::uint8_t> bytes) { store_characters(bytes, character); });
}

// xbox_fill_rect with attributes only over the part of a shadow strip, given in signed
// numbers, that lies in the grid; nothing for an empty strip.
void paint_shadow_strip(Context& context, int top, int left, int bottom, int right,
                        std::uint8_t attribute) {
  if (bottom < top || right < left) return;
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min<int>(bottom, last_row);
  right = std::min<int>(right, last_column);
  if (bottom < top || right < left) return;
  xbox_fill_rect(context, static_cast<std::uint16_t>(top), static_cast<std::uint16_t>(left),
                 static_cast<std::uint16_t>(bottom), static_cast<std::uint16_t>(right), attribute,
                 0);
}

}  // namespace

void xbox_fill_rect(Context& context, std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                    std::uint16_t right, std::uint8_t attribute, std::uint8_t character) {
  const std::uint16_t segment = segment_for_mode(video::vid_get_mode(context.video));
  if (top > last_row || left > last_column) return;
  const std::uint16_t final_row = std::min(bottom, last_row);
  const std::uint16_t final_column = std::min(right, last_column);
  if (final_row < top || final_column < left) return;
  const std::uint32_t cells = final_column - left + 1u;
  for (std::uint16_t row = top; row <= final_row; ++row) {
    for_each_video_run(context.machine, segment, grid_offset(row, left), cells,
                       [&](std::span<std::uint8_t> bytes) {
                         if (character != 0) {
                           store_cells(bytes, character, attribute);
                         } else {
                           store_attributes(bytes, attribute);
                         }
                       });
  }
}

void xbox_explode(Context& context, std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                  std::uint16_t right, std::uint8_t attribute, std::uint16_t delay,
                  const std::uint8_t* frame, XboxTrace* trace) {
  const std::uint8_t fill = frame[static_cast<std::size_t>(FramePart::fill)];
  const auto paint = [&](std::uint16_t first_row, std::uint16_t first_column,
                         std::uint16_t final_row, std::uint16_t final_column) {
    if (trace != nullptr) {
      trace->push_back(XboxStep{.kind = XboxStep::Kind::paint,
                                .rectangle = {first_row, first_column, final_row, final_column}});
    }
    xbox_fill_rect(context, first_row, first_column, final_row, final_column, attribute, fill);
  };
  const auto outward = [](std::uint16_t edge, std::uint16_t limit, bool down) {
    if (down) return edge > limit ? static_cast<std::uint16_t>(edge - 1) : limit;
    return edge < limit ? static_cast<std::uint16_t>(edge + 1) : limit;
  };

  const auto centre_row = static_cast<std::uint16_t>(top + (bottom - top) / 2);
  const auto centre_column = static_cast<std::uint16_t>(left + (right - left) / 2);
  XboxRectangle now{centre_row, centre_column, centre_row, centre_column};
  const int vertical_gap = centre_row - top;
  const int horizontal_gap = centre_column - left;

  for (int step = 0; step < horizontal_gap - vertical_gap; ++step) {
    now.left = outward(now.left, left, true);
    now.right = outward(now.right, right, false);
    paint(now.top, now.left, now.bottom, now.left);
    paint(now.top, now.right, now.bottom, now.right);
  }
  for (int step = 0; step < vertical_gap - horizontal_gap; ++step) {
    now.top = outward(now.top, top, true);
    now.bottom = outward(now.bottom, bottom, false);
    paint(now.top, now.left, now.top, now.right);
    paint(now.bottom, now.left, now.bottom, now.right);
  }

  const XboxRectangle target{top, left, bottom, right};
  const auto passes = static_cast<std::uint16_t>((delay + delay_step - 1u) / delay_step);
  while (now != target) {
    paint(now.top, now.left, now.top, now.right);
    paint(now.top, now.left, now.bottom, now.left);
    paint(now.bottom, now.left, now.bottom, now.right);
    paint(now.top, now.right, now.bottom, now.right);
    now.left = outward(now.left, left, true);
    now.right = outward(now.right, right, false);
    now.top = outward(now.top, top, true);
    now.bottom = outward(now.bottom, bottom, false);
    if (trace != nullptr) {
      trace->push_back(XboxStep{.kind = XboxStep::Kind::wait, .passes = passes});
    }
    // Charged even when there are no passes: advancing the clock is where the front-end is
    // offered a frame, so a live run shows every cycle.
    context.machine.charge(pc::BusyLoop::xbox_empty_pass, passes);
  }

  paint(top, left, top, right);
  paint(top, left, bottom, left);
  paint(bottom, left, bottom, right);
  paint(top, right, bottom, right);
}

void XBXX(Context& context) {
  host::HostInterface& host = context.host;
  const std::uint16_t segment = segment_for_mode(video::vid_get_mode(context.video));

  auto top = static_cast<std::uint16_t>(host.host_param_int(1));
  if (top > last_row) top = 0;
  auto left = static_cast<std::uint16_t>(host.host_param_int(2));
  if (left > last_column) left = 0;
  auto bottom = static_cast<std::uint16_t>(host.host_param_int(3));
  if (bottom > last_row || bottom < top) bottom = last_row;
  auto right = static_cast<std::uint16_t>(host.host_param_int(4));
  if (right > last_column || right < left) right = last_column;
  const auto attribute = static_cast<std::uint8_t>(host.host_param_int(5) & 0xFF);
  const std::int16_t corner = host.host_param_int(6);
  std::int16_t shadow_value = host.host_param_int(7);
  if (shadow_value < 0) shadow_value = 7;
  const auto shadow_attribute = static_cast<std::uint8_t>(shadow_value & 0xFF);
  FrameString frame = default_frame;
  const char* text = host.host_param_string(8);
  const std::uint16_t length = host.host_param_length(8);
  if (text != nullptr && length != 0) {
    frame.fill(0);
    std::copy_n(text, std::min<std::size_t>(length, frame_characters), frame.begin());
  }
  std::int16_t delay = host.host_param_int(9);
  if (delay < 0) delay = 0;

  xbox_explode(context, top, left, bottom, right, attribute, static_cast<std::uint16_t>(delay),
               frame.data());

  const auto part = [&frame](FramePart which) { return frame_character(frame, which); };
  const auto inner_width = static_cast<std::uint16_t>(right - left > 1 ? right - left - 1 : 0);
  put_characters(context, segment, top, left, 1, part(FramePart::top_left));
  put_characters(context, segment, top, left + 1, inner_width, part(FramePart::top));
  put_characters(context, segment, top, right, 1, part(FramePart::top_right));
  put_characters(context, segment, bottom, left, 1, part(FramePart::bottom_left));
  put_characters(context, segment, bottom, left + 1, inner_width, part(FramePart::bottom));
  put_characters(context, segment, bottom, right, 1, part(FramePart::bottom_right));
  if (bottom - top > 1) {
    for (std::uint16_t row = top + 1; row < bottom; ++row) {
      put_characters(context, segment, row, left, 1, part(FramePart::left));
      put_characters(context, segment, row, right, 1, part(FramePart::right));
    }
  }

  const int t = top;
  const int l = left;
  const int b = bottom;
  const int r = right;
  switch (corner) {
    case 1:  // below-left
      paint_shadow_strip(context, t + 1, l - 1, b + 1, l - 1, shadow_attribute);
      paint_shadow_strip(context, b + 1, l, b + 1, r - 1, shadow_attribute);
      break;
    case 3:  // below-right
      paint_shadow_strip(context, t + 1, r + 1, b + 1, r + 1, shadow_attribute);
      paint_shadow_strip(context, b + 1, l + 1, b + 1, r + 1, shadow_attribute);
      break;
    case 7:  // above-left
      paint_shadow_strip(context, t - 1, l - 1, t - 1, r - 1, shadow_attribute);
      paint_shadow_strip(context, t, l - 1, b - 1, l - 1, shadow_attribute);
      break;
    case 9:  // above-right
      paint_shadow_strip(context, t - 1, l + 1, t - 1, r + 1, shadow_attribute);
      paint_shadow_strip(context, t, r + 1, b - 1, r + 1, shadow_attribute);
      break;
    default:
      break;  // no shadow
  }
}

}  // namespace doslayer::screen
