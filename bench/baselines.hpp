// The baselines the benchmarks are measured against: what a C++ programmer would write for the
// same work on plain memory. A full 80 x 25 screen is 2000 cells of 16 bits (4000 bytes).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace doslayer::bench {

inline constexpr std::size_t screen_cells = 80 * 25;

// std::fill_n of a full screen of cells, a new attribute each time.
inline void fill_n_2000_cells(benchmark::State& state) {
  alignas(64) std::array<std::uint16_t, screen_cells> cells{};
  std::uint16_t attribute = 0;
  for (auto _ : state) {
    std::fill_n(cells.data(), cells.size(), static_cast<std::uint16_t>((attribute << 8) | 'x'));
    attribute = static_cast<std::uint16_t>((attribute + 1) & 0xFF);
    benchmark::DoNotOptimize(cells.data());
    benchmark::ClobberMemory();
  }
}

// std::memcpy of a full screen's 4000 bytes.
inline void memcpy_4000_bytes(benchmark::State& state) {
  alignas(64) std::array<std::uint8_t, screen_cells * 2> from{};
  alignas(64) std::array<std::uint8_t, screen_cells * 2> to{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(from.data());
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace doslayer::bench
