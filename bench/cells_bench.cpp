// The cell primitives against a plain loop writing the same 4000 bytes into a byte array: a
// full-screen scr_fill and scr_set_attr_rect, hide/show bracket (two INT 33h calls) included.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "layer/program.hpp"
#include "screen/cells.hpp"

namespace {

using doslayer::Program;

void plain_loop_4000_bytes(benchmark::State& state) {
  std::array<std::uint8_t, 4000> bytes{};
  std::uint8_t attribute = 0;
  for (auto _ : state) {
    for (std::size_t index = 0; index < bytes.size(); index += 2) {
      bytes[index] = 'x';
      bytes[index + 1] = attribute;
    }
    ++attribute;
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(plain_loop_4000_bytes);

void scr_fill_2000_cells(benchmark::State& state) {
  Program program;
  program.call("VID_INIT");
  doslayer::host::HostFrame frame(program.host(), "BENCH", {});
  doslayer::Context context{frame, program.machine(), program.state()};
  std::uint8_t attribute = 0;
  for (auto _ : state) {
    doslayer::screen::scr_fill(context, 0, 0, 'x', 2000, attribute++);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(scr_fill_2000_cells);

void scr_set_attr_rect_full_screen(benchmark::State& state) {
  Program program;
  program.call("VID_INIT");
  doslayer::host::HostFrame frame(program.host(), "BENCH", {});
  doslayer::Context context{frame, program.machine(), program.state()};
  std::uint8_t attribute = 0;
  for (auto _ : state) {
    doslayer::screen::scr_set_attr_rect(context, 0, 0, 24, 79, attribute++);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(scr_set_attr_rect_full_screen);

}  // namespace

BENCHMARK_MAIN();
