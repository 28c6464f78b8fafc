// ABOX() drawing the full default box (80 x 25, frame and blank interior, the GET_SETCOL
// call-back for colour 1 and the mouse bracket included) against std::fill_n of the same 2000
// cells; and XBXX of the full screen without delay for reference.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "baselines.hpp"
#include "layer/screen/boxes.hpp"
#include "layer/table/layer_state.hpp"
#include "layer/table/routines.hpp"
#include "program/program.hpp"
#include "slowed.hpp"

namespace {

using doslayer::Program;

using doslayer::bench::fill_n_2000_cells;
BENCHMARK(fill_n_2000_cells);

void abox_default_box(benchmark::State& state) {
  Program program;
  program.call("VID_INIT");
  // Resolved once, as the host links its calls: the name lookup is measured by dispatch.
  const doslayer::RoutineEntry& abox = doslayer::routine_table().lookup("ABOX");
  for (auto _ : state) {
    doslayer::bench::slowed([&] { benchmark::DoNotOptimize(program.host().call(abox)); });
    benchmark::ClobberMemory();
  }
}
BENCHMARK(abox_default_box);

// The drawing alone: scr_draw_box of the same box, no call frame and no colour call-back.
void scr_draw_box_full_screen(benchmark::State& state) {
  Program program;
  program.call("VID_INIT");
  doslayer::host::HostFrame frame(program.host(), "BENCH", {});
  auto context =
      doslayer::context_of<doslayer::screen::Context>(frame, program.machine(), program.state());
  const auto& defaults = program.state().boxes.defaults;
  for (auto _ : state) {
    doslayer::screen::scr_draw_box(context, 0, 0, 24, 79, defaults.frame.data(), 0x1F, 0x1F, 0, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(scr_draw_box_full_screen);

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
