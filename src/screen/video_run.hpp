// Direct stores into a run of text cells, for the writers that address video memory by
// themselves (the boxes, their shadows and the exploding box).
#pragma once

#include <cstdint>
#include <span>

#include "platform/machine.hpp"

namespace doslayer::screen {

// Calls write(bytes) over the cells of the run of `count` cells from segment:offset that lie
// wholly in video memory now; `bytes` holds whole cells (character, attribute, ...). A run that
// lies in video memory without crossing the segment's end is one call; otherwise each cell is
// tried on its own (its offset wrapping at 64 KiB) and cells that are not video memory are
// skipped.
template <class Write>
void for_each_video_run(platform::Machine& machine, std::uint16_t segment, std::uint16_t offset,
                        std::uint32_t count, Write write) {
  if (count == 0) return;
  const std::span<std::uint8_t> run = machine.video_span(segment, offset, count * 2);
  if (!run.empty()) {
    write(run);
    machine.count_video_writes(run.size());
    return;
  }
  for (std::uint32_t index = 0; index < count; ++index) {
    const auto cell_offset = static_cast<std::uint16_t>(offset + index * 2);
    const std::span<std::uint8_t> cell = machine.video_span(segment, cell_offset, 2);
    if (cell.empty()) continue;
    write(cell);
    machine.count_video_writes(cell.size());
  }
}

inline void store_cells(std::span<std::uint8_t> bytes, std::uint8_t character,
                        std::uint8_t attribute) {
  for (std::size_t index = 0; index + 1 < bytes.size(); index += 2) {
    bytes[index] = character;
    bytes[index + 1] = attribute;
  }
}

inline void store_attributes(std::span<std::uint8_t> bytes, std::uint8_t attribute) {
  for (std::size_t index = 1; index < bytes.size(); index += 2) bytes[index] = attribute;
}

inline void store_characters(std::span<std::uint8_t> bytes, std::uint8_t character) {
  for (std::size_t index = 0; index + 1 < bytes.size(); index += 2) bytes[index] = character;
}

}  // namespace doslayer::screen
