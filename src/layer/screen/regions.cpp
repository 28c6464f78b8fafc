#include "layer/screen/regions.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "layer/colour/colour.hpp"
#include "layer/mouse/mouse.hpp"
#include "layer/screen/context.hpp"
#include "layer/video/video_run.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::screen {

using video::copy_cells;
using video::store_cells;
using video::VideoState;

namespace {

constexpr std::uint8_t blank = 0x20;
constexpr std::uint32_t cell_bytes = 2;
constexpr std::size_t host_string_limit = 0xFFFF;
constexpr std::uint16_t most_save_parameters = 5;
constexpr int source_position = 5;

// Calls move(video_bytes, first_cell) for the cells of the run of `count` cells from (row,
// column) of the screen whose bytes are video memory: one view of the whole run when it lies
// in video memory, else one view per cell.
std::uint16_t run_offset(const VideoState& video, int row, int column) {
  return static_cast<std::uint16_t>(video.current_video_address.offset + row * video.bytes_per_row +
                                    column * 2);
}

// The video memory of the run of `count` cells from (row, column) when all of it is video
// memory; else an empty view.
std::span<std::uint8_t> row_run(Context& context, int row, int column, int count) {
  const VideoState& video = video::layout(context.video);
  const auto length = static_cast<std::uint32_t>(count) * cell_bytes;
  const std::span<std::uint8_t> run = context.machine.video_span(
      video.current_video_address.segment, run_offset(video, row, column), length);
  return run.size() == length ? run : std::span<std::uint8_t>{};
}

template <class Move>
void for_each_video_piece(Context& context, int row, int column, int count, Move move) {
  const std::span<std::uint8_t> whole = row_run(context, row, column, count);
  if (!whole.empty()) {
    move(whole, 0);
    return;
  }
  const VideoState& video = video::layout(context.video);
  const std::uint16_t segment = video.current_video_address.segment;
  const std::uint16_t offset = run_offset(video, row, column);
  for (int cell = 0; cell < count; ++cell) {
    const std::span<std::uint8_t> one = context.machine.video_span(
        segment, static_cast<std::uint16_t>(offset + cell * cell_bytes), cell_bytes);
    if (one.size() == cell_bytes) move(one, cell);
  }
}

// The video memory of the `rows` full rows of `count` cells from (row, column) when they follow
// one another (count cells make a whole row of video memory) and all lie in video memory within
// the segment; else an empty view.
std::span<std::uint8_t> full_width_rows(Context& context, int row, int column, int rows,
                                        int count) {
  const VideoState& video = video::layout(context.video);
  if (count * static_cast<int>(cell_bytes) != video.bytes_per_row || rows <= 0) return {};
  const std::uint32_t offset = video.current_video_address.offset +
                               static_cast<std::uint32_t>(row) * video.bytes_per_row +
                               static_cast<std::uint32_t>(column) * cell_bytes;
  const auto length = static_cast<std::uint32_t>(rows) * video.bytes_per_row;
  if (offset + length > 0x10000) return {};  // the rows' offsets would wrap within the segment
  const std::span<std::uint8_t> bytes = context.machine.video_span(
      video.current_video_address.segment, static_cast<std::uint16_t>(offset), length);
  return bytes.size() == length ? bytes : std::span<std::uint8_t>{};
}

// Writes the SavedRegion header of the rectangle (checked by the caller) into `block`.
void write_region_header(std::uint8_t* block, int top, int left, int bottom, int right) {
  const auto byte = [](int value) { return static_cast<std::uint8_t>(value & 0xFF); };
  const int rows = bottom - top + 1;
  const int columns = right - left + 1;
  const std::array<std::uint8_t, saved_region::header_bytes> header{
      saved_region_mark,
      byte(top + 1),
      byte(left + 1),
      byte(bottom + 1),
      byte(right + 1),
      byte(rows + 1),
      byte(columns + 1),
      2,
      1,
      1,
  };
  std::memcpy(block, header.data(), header.size());
}

// A new host block for the SavedRegion of the rectangle with its header written and its cells
// not yet set; null as region_new.
std::uint8_t* region_block(Context& context, std::int16_t top, std::int16_t left,
                           std::int16_t bottom, std::int16_t right, std::uint16_t& size) {
  // Top and left may be -1 (a margin at the screen's edge): the header stores them as 0 and
  // reads them back as -1. Anything lower would come back as 254.
  if (top < -1 || left < -1 || bottom < top || right < left || bottom > saved_region_limit ||
      right > saved_region_limit) {
    return nullptr;
  }
  const int rows = bottom - top + 1;
  const int columns = right - left + 1;
  if (rows > saved_region_limit || columns > saved_region_limit) return nullptr;
  const std::size_t bytes =
      saved_region::header_bytes + static_cast<std::size_t>(rows) * columns * cell_bytes;
  if (bytes > host_string_limit) return nullptr;
  auto* block =
      static_cast<std::uint8_t*>(context.host.host_alloc(static_cast<std::uint16_t>(bytes)));
  if (block == nullptr) return nullptr;
  write_region_header(block, top, left, bottom, right);
  size = static_cast<std::uint16_t>(bytes);
  return block;
}

void fill_region_cells(std::uint8_t* cells, std::size_t count, std::uint8_t character,
                       std::uint8_t attribute) {
  store_cells({cells, count * cell_bytes}, character, attribute);
}

}  // namespace

bool read_saved_region(std::span<const std::uint8_t> bytes, SavedRegion& region) {
  if (bytes.size() < saved_region::header_bytes) return false;
  region.marked = bytes[saved_region::mark] == saved_region_mark;
  region.top = bytes[saved_region::top] - 1;
  region.left = bytes[saved_region::left] - 1;
  region.rows = std::max(bytes[saved_region::rows_plus_one] - 1, 0);
  region.columns = std::max(bytes[saved_region::columns_plus_one] - 1, 0);
  const std::size_t claimed = static_cast<std::size_t>(region.rows) * region.columns * cell_bytes;
  const std::size_t held = bytes.size() - saved_region::cells;
  region.cells = bytes.subspan(saved_region::cells, std::min(claimed, held - held % cell_bytes));
  return true;
}

std::uint8_t* region_new(Context& context, std::int16_t top, std::int16_t left, std::int16_t bottom,
                         std::int16_t right, std::uint16_t& size, std::uint8_t fill_character,
                         std::uint8_t fill_attribute) {
  std::uint8_t* block = region_block(context, top, left, bottom, right, size);
  if (block == nullptr) return nullptr;
  fill_region_cells(block + saved_region::cells, (size - saved_region::cells) / cell_bytes,
                    fill_character, fill_attribute);
  return block;
}

std::uint8_t* region_capture(Context& context, std::int16_t top, std::int16_t left,
                             std::int16_t bottom, std::int16_t right, std::uint16_t& size,
                             const std::uint8_t* source, std::uint16_t source_length) {
  mouse::MouseCursorBracket cursor(context.mouse);
  const std::uint8_t fill_attribute = colour::color_list_attr(context.colour, 1);
  std::uint8_t* block = source == nullptr ? region_block(context, top, left, bottom, right, size)
                                          : region_new(context, top, left, bottom, right, size,
                                                       blank, fill_attribute);
  if (block != nullptr) {
    const int rows = bottom - top + 1;
    const int columns = right - left + 1;
    std::uint8_t* cells = block + saved_region::cells;
    const auto destination = [&](int row, int column) {
      return cells + (static_cast<std::size_t>(row) * columns + column) * cell_bytes;
    };
    // A row or column -1 lies outside the screen and the source: it keeps the blank fill.
    const int first_row = top < 0 ? -top : 0;
    const int first_column = left < 0 ? -left : 0;
    const int left_on = left + first_column;
    if (source == nullptr) {
      // Each cell is copied from the screen or, where the screen has none, set to the blank
      // fill; no cell is written twice.
      const VideoState& video = video::layout(context.video);
      const int last_column = std::min<int>(right, video.columns - 1);
      const int copied = left_on > last_column ? 0 : last_column - left_on + 1;
      const int screen_rows_end = std::clamp(video.rows - top, 0, rows);
      const std::span<std::uint8_t> whole =
          first_row == 0 && first_column == 0 && copied == columns && screen_rows_end == rows
              ? full_width_rows(context, top, left, rows, columns)
              : std::span<std::uint8_t>{};
      if (!whole.empty()) {
        // Into the saved string std::memcpy is at least as fast as copy_cells' wide moves.
        std::memcpy(cells, whole.data(), whole.size());
      } else {
        const auto fill = [&](int row, int column, int count) {
          if (count > 0) {
            fill_region_cells(destination(row, column), static_cast<std::size_t>(count), blank,
                              fill_attribute);
          }
        };
        for (int row = 0; row < rows; ++row) {
          if (row < first_row || row >= screen_rows_end || copied == 0) {
            fill(row, 0, columns);
            continue;
          }
          fill(row, 0, first_column);
          fill(row, first_column + copied, columns - first_column - copied);
          std::uint8_t* into = destination(row, first_column);
          const std::span<std::uint8_t> run = row_run(context, top + row, left_on, copied);
          if (run.empty()) {
            // Cell by cell: the cells that are not video memory keep the fill.
            fill(row, first_column, copied);
            for_each_video_piece(context, top + row, left_on, copied,
                                 [&](std::span<std::uint8_t> video_bytes, int first_cell) {
                                   std::memcpy(into + first_cell * cell_bytes, video_bytes.data(),
                                               video_bytes.size());
                                 });
          } else {
            std::memcpy(into, run.data(), run.size());
          }
        }
      }
    } else {
      SavedRegion from;
      if (read_saved_region({source, source_length}, from)) {
        const int last_column = std::min(static_cast<int>(right), from.columns - 1);
        for (int row = first_row; row < rows && top + row < from.rows; ++row) {
          if (left_on > last_column) break;
          const std::size_t first =
              (static_cast<std::size_t>(top + row) * from.columns + left_on) * cell_bytes;
          if (first >= from.cells.size()) break;
          const std::size_t length = std::min<std::size_t>(
              static_cast<std::size_t>(last_column - left_on + 1) * cell_bytes,
              from.cells.size() - first);
          std::memcpy(destination(row, first_column), from.cells.data() + first, length);
        }
      }
    }
  }
  cursor.close();
  return block;
}

void SAVE_SCRN(Context& context) {
  host::HostInterface& host = context.host;
  const VideoState& video = video::layout(context.video);
  std::int16_t top = 0;
  std::int16_t left = 0;
  auto bottom = static_cast<std::int16_t>(video.rows - 1);
  auto right = static_cast<std::int16_t>(video.columns - 1);
  const std::uint8_t* source = nullptr;
  std::uint16_t source_length = 0;
  const std::uint16_t count = host.host_param_count();
  if (count >= 1 && count <= most_save_parameters) {
    top = host.host_param_int(1);
    if (count >= 2) left = host.host_param_int(2);
    if (count >= 3) bottom = host.host_param_int(3);
    if (count >= 4) right = host.host_param_int(4);
    if (count >= source_position) {
      source = reinterpret_cast<const std::uint8_t*>(host.host_param_string(source_position));
      if (source != nullptr) source_length = host.host_param_length(source_position);
    }
  }
  std::uint16_t size = 0;
  std::uint8_t* block =
      region_capture(context, top, left, bottom, right, size, source, source_length);
  host.host_release_locks();
  if (block == nullptr) {
    host.host_return_bytes("", 0);
    return;
  }
  host.host_return_block(block, size);
}

void REST_SCRN(Context& context) {
  host::HostInterface& host = context.host;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(host.host_param_string(1));
  SavedRegion region;
  const bool marked = bytes != nullptr &&
                      read_saved_region({bytes, host.host_param_length(1)}, region) &&
                      region.marked;
  int row = region.top;
  int column = region.left;
  const std::uint16_t count = host.host_param_count();
  if (count == 2 || count == 3) row = host.host_param_int(2);
  if (count == 3) column = host.host_param_int(3);

  mouse::MouseCursorBracket cursor(context.mouse);
  const std::size_t region_bytes =
      static_cast<std::size_t>(region.rows) * region.columns * cell_bytes;
  const std::span<std::uint8_t> whole =
      marked && region.cells.size() == region_bytes && row >= 0 && column >= 0 &&
              row + region.rows <= video::layout(context.video).rows &&
              column + region.columns <= video::layout(context.video).columns
          ? full_width_rows(context, row, column, region.rows, region.columns)
          : std::span<std::uint8_t>{};
  if (!whole.empty()) {
    // Full-width rows wholly on the screen: one copy.
    copy_cells(whole.data(), region.cells.data(), whole.size());
    context.machine.count_video_writes(whole.size());
  } else if (marked) {
    const VideoState& video = video::layout(context.video);
    // The saved columns that land on the screen: column + first >= 0, column + last < columns.
    const int first = std::max(0, -column);
    const int last = std::min(region.columns, video.columns - column) - 1;
    const std::size_t held_cells = region.cells.size() / cell_bytes;
    for (int saved_row = 0; saved_row < region.rows && first <= last; ++saved_row) {
      const int screen_row = row + saved_row;
      const std::size_t row_start = static_cast<std::size_t>(saved_row) * region.columns;
      if (row_start + first >= held_cells) break;
      if (screen_row < 0 || screen_row >= video.rows) continue;
      const int cells = static_cast<int>(std::min<std::size_t>(
          static_cast<std::size_t>(last - first + 1), held_cells - row_start - first));
      const std::uint8_t* from = region.cells.data() + (row_start + first) * cell_bytes;
      for_each_video_piece(context, screen_row, column + first, cells,
                           [&](std::span<std::uint8_t> video_bytes, int first_cell) {
                             std::memcpy(video_bytes.data(), from + first_cell * cell_bytes,
                                         video_bytes.size());
                             context.machine.count_video_writes(video_bytes.size());
                           });
    }
  }
  cursor.close();
}

void INTRO(Context& context) {
  context.host.host_return_bytes(reinterpret_cast<const char*>(intro_screen_image.data()),
                                 static_cast<std::uint16_t>(intro_screen_image.size()));
}

void GOODBYE(Context& context) {
  context.host.host_return_bytes(reinterpret_cast<const char*>(goodbye_screen_image.data()),
                                 static_cast<std::uint16_t>(goodbye_screen_image.size()));
}

std::span<const Routine<Context>> region_routines() {
  static constexpr std::array<Routine<Context>, 4> entries{{
      {"SAVE_SCRN", &SAVE_SCRN, "[top], [left], [bottom], [right], [saved region to cut from]",
       "character: the saved region (empty when it cannot be made)"},
      {"REST_SCRN", &REST_SCRN, "saved region, [row], [column]",
       "NIL; puts the saved cells back on the screen"},
      {"INTRO", &INTRO, "none", "character: the 4000-byte introduction screen"},
      {"GOODBYE", &GOODBYE, "none", "character: the 4000-byte exit screen"},
  }};
  return entries;
}

}  // namespace doslayer::screen
