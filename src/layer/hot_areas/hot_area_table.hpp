// The hot-area table: its control record, kept in LayerState, and the packed 7-byte form of one
// hot area, used both in the table's host memory block and in saved-table strings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/core/little_endian.hpp"

namespace doslayer::hot_areas {

// One hot area: a rectangle of text cells (all bounds inclusive), the code it reports and the
// exact button-state byte that must be held for it to be hit (0: any).
struct HotArea {
  std::int16_t message_code = 0;
  std::uint8_t button = 0;
  std::uint8_t top = 0;
  std::uint8_t left = 0;
  std::uint8_t bottom = 0;
  std::uint8_t right = 0;
  bool operator==(const HotArea&) const = default;
};

// Byte offsets of the packed hot area; the message code is a little-endian word.
namespace hot_area_layout {
inline constexpr std::size_t message_code = 0;
inline constexpr std::size_t button = 2;
inline constexpr std::size_t top = 3;
inline constexpr std::size_t left = 4;
inline constexpr std::size_t bottom = 5;
inline constexpr std::size_t right = 6;
inline constexpr std::size_t bytes = 7;
}  // namespace hot_area_layout

using PackedHotArea = std::array<std::uint8_t, hot_area_layout::bytes>;
static_assert(sizeof(PackedHotArea) == 7);
static_assert(hot_area_layout::right + 1 == hot_area_layout::bytes);

// Byte offsets of a saved table's header: the first four fields of HotAreaTable, packed. The
// entries follow it, so a saved table of n areas is (n + 1) x 7 bytes.
namespace saved_table_layout {
inline constexpr std::size_t count = 0;
inline constexpr std::size_t capacity = 2;
inline constexpr std::size_t high_water_mark = 4;
inline constexpr std::size_t auto_grow = 6;
inline constexpr std::size_t header_bytes = 7;
}  // namespace saved_table_layout
static_assert(saved_table_layout::auto_grow + 1 == saved_table_layout::header_bytes);
static_assert(saved_table_layout::header_bytes == hot_area_layout::bytes);

// Block sizes are 16-bit byte counts, so a block holds at most this many entries.
inline constexpr int max_hot_areas = 9362;
static_assert(max_hot_areas * hot_area_layout::bytes <= 0xFFFF);
static_assert((max_hot_areas + 1) * hot_area_layout::bytes > 0xFFFF);

// The process-global table. Invariants kept by every routine: 0 <= count <= capacity <=
// max_hot_areas, and `entries` is a block of capacity x 7 bytes whenever capacity > 0 (a table
// of capacity 0 may or may not have a block, of 0 bytes).
struct HotAreaTable {
  std::int16_t count = 0;
  std::int16_t capacity = 0;
  std::int16_t high_water_mark = 0;  // carried in saved strings, read by nothing else
  std::uint8_t auto_grow = 1;        // nonzero: MT_SET enlarges a full block by one entry
  std::uint8_t* entries = nullptr;   // from host_alloc; owned by the table
  bool operator==(const HotAreaTable&) const = default;
};

inline HotArea load_hot_area(const std::uint8_t* bytes) {
  namespace at = hot_area_layout;
  return HotArea{static_cast<std::int16_t>(pc::load_le16(bytes + at::message_code)),
                 bytes[at::button],
                 bytes[at::top],
                 bytes[at::left],
                 bytes[at::bottom],
                 bytes[at::right]};
}

inline void store_hot_area(std::uint8_t* bytes, const HotArea& area) {
  namespace at = hot_area_layout;
  pc::store_le16(bytes + at::message_code, static_cast<std::uint16_t>(area.message_code));
  bytes[at::button] = area.button;
  bytes[at::top] = area.top;
  bytes[at::left] = area.left;
  bytes[at::bottom] = area.bottom;
  bytes[at::right] = area.right;
}

}  // namespace doslayer::hot_areas
