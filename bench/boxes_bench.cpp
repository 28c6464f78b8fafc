// ABOX() drawing the full default box (80 x 25, frame and blank interior, the GET_SETCOL
// call-back for colour 1 and the mouse bracket included) against std::fill_n of the same 2000
// cells; and XBXX of the full screen without delay for reference.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "baselines.hpp"
#include "layer/program.hpp"

namespace {

using doslayer::Program;

using doslayer::bench::fill_n_2000_cells;
BENCHMARK(fill_n_2000_cells);

void abox_default_box(benchmark::State& state) {
  Program program;
  program.call("VID_INIT");
  for (auto _ : state) {
    benchmark::DoNotOptimize(program.call("ABOX"));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(abox_default_box);

void xbxx_full_screen(benchmark::State& state) {
  Program program;
  const std::array<doslayer::host::Value, 4> box{
      doslayer::host::Value::integer(0), doslayer::host::Value::integer(0),
      doslayer::host::Value::integer(24), doslayer::host::Value::integer(79)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(program.call("XBXX", box));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(xbxx_full_screen);

}  // namespace

BENCHMARK_MAIN();
