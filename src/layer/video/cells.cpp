#include "layer/video/cells.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <span>

#include "layer/mouse/mouse.hpp"
#include "layer/video/context.hpp"
#include "layer/video/video_run.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::video {

namespace {

constexpr std::uint32_t segment_bytes = 0x10000;
// A run of this many cells covers every cell offset of the 64 KiB segment once; the cells of a
// longer run land on offsets the run has written already.
constexpr std::uint32_t cells_per_segment = segment_bytes / 2;

// The offsets [first, last) of `segment` that are video memory now. The part of a segment that
// wraps past 1 MiB lands in low memory, which is never video memory, so one range serves.
struct OffsetRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

OffsetRange video_offsets(const pc::Machine& machine, std::uint16_t segment) {
  const std::uint32_t segment_start = static_cast<std::uint32_t>(segment) << 4;
  const std::uint32_t window_first = machine.video_window_start();
  const auto window_last = static_cast<std::uint32_t>(window_first + machine.video_memory().size());
  const auto relative = [&](std::uint32_t linear) {
    return std::min(linear > segment_start ? linear - segment_start : 0u, segment_bytes);
  };
  OffsetRange range{relative(window_first), relative(window_last)};
  range.last = std::min(range.last, pc::address_space_bytes - segment_start);
  if (range.last < range.first) range.last = range.first;
  return range;
}

std::uint16_t cell_offset(const VideoState& video, std::int16_t row, std::int16_t column) {
  return static_cast<std::uint16_t>(video.current_video_address.offset +
                                    static_cast<std::uint32_t>(row) * video.bytes_per_row +
                                    static_cast<std::uint32_t>(column) * 2);
}

// Calls write(cells, first) for each contiguous piece of the run of `count` cells (at most one
// segment's worth) from `offset` whose cells lie wholly in video memory; `cells` is a view of
// the piece's bytes and `first` the index in the run of its first cell. Cells elsewhere are
// skipped.
template <class Write>
void for_each_video_piece(pc::Machine& machine, std::uint16_t segment, std::uint16_t offset,
                          std::uint32_t count, Write write) {
  const OffsetRange video = video_offsets(machine, segment);
  if (video.first >= video.last) return;
  const std::uint32_t run_last = offset + count * 2;  // may pass the segment's end once
  const auto piece = [&](std::uint32_t first, std::uint32_t last, std::uint32_t first_cell) {
    std::uint32_t low = std::max(first, video.first);
    low += (low - first) & 1;  // start on a cell boundary of the run
    std::uint32_t high = std::min(last, video.last);
    if (high <= low) return;
    high -= (high - low) & 1;  // end on one
    if (high <= low) return;
    const std::span<std::uint8_t> bytes =
        machine.video_span(segment, static_cast<std::uint16_t>(low), high - low);
    if (bytes.empty()) return;
    write(bytes, first_cell + (low - first) / 2);
    machine.count_video_writes(bytes.size());
  };
  piece(offset, std::min(run_last, segment_bytes), 0);
  if (run_last > segment_bytes) {
    piece(0, run_last - segment_bytes, (segment_bytes - offset) / 2);
  }
}

}  // namespace

void scr_fill(Context& context, std::int16_t row, std::int16_t column, std::uint8_t character,
              std::uint16_t count, std::uint8_t attribute) {
  const VideoState& video = context.state;
  const std::uint16_t offset = cell_offset(video, row, column);
  if (count == 0) return;
  mouse::MouseCursorBracket cursor(context.mouse);
  for_each_video_piece(context.machine, video.current_video_address.segment, offset,
                       std::min<std::uint32_t>(count, cells_per_segment),
                       [&](std::span<std::uint8_t> bytes, std::uint32_t) {
                         store_cells(bytes, character, attribute);
                       });
  cursor.close();
}

void scr_put_cell(Context& context, std::int16_t row, std::int16_t column, std::uint8_t character,
                  std::uint8_t attribute) {
  scr_fill(context, row, column, character, 1, attribute);
}

void scr_put_string(Context& context, std::int16_t row, std::int16_t column, const char* text,
                    std::uint8_t attribute) {
  const VideoState& video = context.state;
  const std::uint16_t offset = cell_offset(video, row, column);
  const std::size_t length = text == nullptr ? 0 : std::strlen(text);
  if (length == 0) return;
  mouse::MouseCursorBracket cursor(context.mouse);
  // Each segment's worth of the string starts again at the same offset; later bytes win, as
  // they would when written one after the other.
  for (std::size_t done = 0; done < length; done += cells_per_segment) {
    const auto chunk =
        static_cast<std::uint32_t>(std::min<std::size_t>(length - done, cells_per_segment));
    const auto* bytes_of_text = reinterpret_cast<const std::uint8_t*>(text) + done;
    for_each_video_piece(context.machine, video.current_video_address.segment, offset, chunk,
                         [&](std::span<std::uint8_t> bytes, std::uint32_t first) {
                           for (std::size_t index = 0; index + 1 < bytes.size(); index += 2) {
                             bytes[index] = bytes_of_text[first + index / 2];
                             bytes[index + 1] = attribute;
                           }
                         });
  }
  cursor.close();
}

void scr_set_attr_rect(Context& context, std::int16_t top, std::int16_t left, std::int16_t bottom,
                       std::int16_t right, std::uint8_t attribute) {
  if (bottom < top || right < left) return;
  const VideoState& video = context.state;
  const auto width = static_cast<std::uint32_t>(right - left + 1);
  const auto rows = static_cast<std::uint32_t>(bottom - top + 1);
  // Rows whose first cell lands on an offset that an earlier row of the rectangle had are done
  // already: setting an attribute twice changes nothing.
  const std::uint32_t distinct_rows =
      segment_bytes / std::gcd(static_cast<std::uint32_t>(video.bytes_per_row), segment_bytes);
  mouse::MouseCursorBracket cursor(context.mouse);
  if (width * 2 == video.bytes_per_row && rows * width <= cells_per_segment) {
    // Full-width rows follow one another without a gap: one run of every cell.
    for_each_video_piece(
        context.machine, video.current_video_address.segment, cell_offset(video, top, left),
        rows * width,
        [&](std::span<std::uint8_t> bytes, std::uint32_t) { store_attributes(bytes, attribute); });
  } else {
    for (std::uint32_t index = 0; index < std::min(rows, distinct_rows); ++index) {
      const auto row = static_cast<std::int16_t>(top + static_cast<std::int32_t>(index));
      for_each_video_piece(context.machine, video.current_video_address.segment,
                           cell_offset(video, row, left), std::min(width, cells_per_segment),
                           [&](std::span<std::uint8_t> bytes, std::uint32_t) {
                             store_attributes(bytes, attribute);
                           });
    }
  }
  cursor.close();
}

void SCR_SETATT(Context& context) {
  host::HostInterface& host = context.host;
  scr_set_attr_rect(context, host.host_param_int(1), host.host_param_int(2), host.host_param_int(3),
                    host.host_param_int(4),
                    static_cast<std::uint8_t>(host.host_param_int(5) & 0xFF));
}

}  // namespace doslayer::video
