// The cell primitives against std::fill_n of the same 2000 cells: a full-screen scr_fill and
// scr_set_attr_rect, hide/show bracket (two INT 33h calls) included.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "baselines.hpp"
#include "layer/table/layer_state.hpp"
#include "layer/video/cells.hpp"
#include "program/program.hpp"
#include "slowed.hpp"

namespace {

using doslayer::Program;

using doslayer::bench::fill_n_2000_cells;
BENCHMARK(fill_n_2000_cells);

void scr_fill_2000_cells(benchmark::State& state) {
  Program program;
  program.call("VID_INIT");
  doslayer::host::HostFrame frame(program.host(), "BENCH", {});
  auto context =
      doslayer::context_of<doslayer::video::Context>(frame, program.machine(), program.state());
  std::uint8_t attribute = 0;
  for (auto _ : state) {
    doslayer::bench::slowed(
        [&] { doslayer::video::scr_fill(context, 0, 0, 'x', 2000, attribute++); });
    benchmark::ClobberMemory();
  }
}
BENCHMARK(scr_fill_2000_cells);

void scr_set_attr_rect_full_screen(benchmark::State& state) {
  Program program;
  program.call("VID_INIT");
  doslayer::host::HostFrame frame(program.host(), "BENCH", {});
  auto context =
      doslayer::context_of<doslayer::video::Context>(frame, program.machine(), program.state());
  std::uint8_t attribute = 0;
  for (auto _ : state) {
    doslayer::bench::slowed(
        [&] { doslayer::video::scr_set_attr_rect(context, 0, 0, 24, 79, attribute++); });
    benchmark::ClobberMemory();
  }
}
BENCHMARK(scr_set_attr_rect_full_screen);

}  // namespace

BENCHMARK_MAIN();
