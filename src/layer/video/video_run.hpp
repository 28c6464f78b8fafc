// Direct stores into a run of text cells, for the writers that address video memory by
// themselves (the boxes, their shadows and the exploding box).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "pc/machine/machine.hpp"

namespace doslayer::video {

// Calls write(bytes) over the cells of the run of `count` cells from segment:offset that lie
// wholly in video memory now; `bytes` holds whole cells (character, attribute, ...). A run that
// lies in video memory without crossing the segment's end is one call; otherwise each cell is
// tried on its own (its offset wrapping at 64 KiB) and cells that are not video memory are
// skipped.
template <class Write>
void for_each_video_run(pc::Machine& machine, std::uint16_t segment, std::uint16_t offset,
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

// A cell as one 16-bit word in the host's byte order whose bytes are those of the cell in video
// memory: the stores below load, mask and store a word per cell, which the compiler turns into
// wide vector stores.
inline std::uint16_t cell_word(std::uint8_t character, std::uint8_t attribute) {
  const std::array<std::uint8_t, 2> bytes{character, attribute};
  std::uint16_t word = 0;
  std::memcpy(&word, bytes.data(), sizeof word);
  return word;
}

// Stores the cell into every cell of `bytes`: a long run has a few cells stored and then the
// stored part copied onto the rest, doubling each time (few steps, whatever the length, in
// builds that instrument every loop step as well).
inline void store_cells(std::span<std::uint8_t> bytes, std::uint8_t character,
                        std::uint8_t attribute) {
  const std::uint16_t word = cell_word(character, attribute);
  std::uint8_t* const data = bytes.data();
  const std::size_t cells = bytes.size() / 2;
  constexpr std::size_t first_cells = 32;
  const std::size_t stored = cells > 2 * first_cells ? first_cells : cells;
  for (std::size_t index = 0; index < stored; ++index) {
    std::memcpy(data + index * 2, &word, sizeof word);
  }
  for (std::size_t done = stored * 2; done < cells * 2;) {
    const std::size_t copied = std::min(done, cells * 2 - done);
    std::memcpy(data + done, data, copied);
    done += copied;
  }
}

// Sets the bytes that `keep` has clear to those of `put`, cell by cell.
inline void store_masked(std::span<std::uint8_t> bytes, std::uint16_t keep, std::uint16_t put) {
  std::uint8_t* const data = bytes.data();
  const std::size_t cells = bytes.size() / 2;
  for (std::size_t index = 0; index < cells; ++index) {
    std::uint16_t cell = 0;
    std::memcpy(&cell, data + index * 2, sizeof cell);
    cell = static_cast<std::uint16_t>((cell & keep) | put);
    std::memcpy(data + index * 2, &cell, sizeof cell);
  }
}

// Copies `bytes` bytes of cells from `from` to `to` (which do not overlap), as std::memcpy: the
// copy REST_SCRN puts a saved screen back with. A saved region's cells start 10 bytes into its
// string, so the source of a whole-screen restore is misaligned; where the processor has 32-byte
// vector moves they do the copy, unrolled, which takes a fifth less time than the library's
// memcpy of those 4000 bytes (22 ns against 28 on the development machine). The one piece of
// processor-specific code left in the cell writers: with std::memcpy, REST_SCRN of the full
// screen takes 2.1-2.6 times a plain memcpy of its 4000 bytes, over the 2 times it is held to.
void copy_cells(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes);

inline void store_attributes(std::span<std::uint8_t> bytes, std::uint8_t attribute) {
  store_masked(bytes, cell_word(0xFF, 0), cell_word(0, attribute));
}

inline void store_characters(std::span<std::uint8_t> bytes, std::uint8_t character) {
  store_masked(bytes, cell_word(0, 0xFF), cell_word(character, 0));
}

}  // namespace doslayer::video
