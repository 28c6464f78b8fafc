// Saved regions and the formatted-text display. SAVE_SCRN() and REST_SCRN of a full 80 x 25
// screen against memcpy of the same 4000 bytes, each run as the host runs a routine (a call
// frame, the mouse bracket's two INT 33h calls, and for SAVE_SCRN the GET_SETCOL call-back,
// the host block and the result string); region_capture alone as well. NG_DISP of a full
// window of text with codes reports cells per microsecond.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "baselines.hpp"
#include "layer/colour/formatter.hpp"
#include "layer/screen/regions.hpp"
#include "layer/table/layer_state.hpp"
#include "layer/table/routines.hpp"
#include "program/program.hpp"
#include "slowed.hpp"

namespace {

using doslayer::Program;
using doslayer::host::Value;

using doslayer::bench::memcpy_4000_bytes;
BENCHMARK(memcpy_4000_bytes);

void save_scrn_full_screen(benchmark::State& state) {
  Program program;
  program.call("VID_INIT");
  // Resolved once, as the host links its calls: the name lookup is measured by dispatch.
  const doslayer::RoutineEntry& save_scrn = doslayer::routine_table().lookup("SAVE_SCRN");
  for (auto _ : state) {
    doslayer::bench::slowed([&] {
      Value saved = program.host().call(save_scrn);
      benchmark::DoNotOptimize(saved);
    });
  }
}
BENCHMARK(save_scrn_full_screen);

void region_capture_full_screen(benchmark::State& state) {
  Program program;
  program.call("VID_INIT");
  doslayer::host::HostFrame frame(program.host(), "BENCH", {});
  auto context =
      doslayer::context_of<doslayer::screen::Context>(frame, program.machine(), program.state());
  for (auto _ : state) {
    std::uint16_t size = 0;
    std::uint8_t* block = doslayer::screen::region_capture(context, 0, 0, 24, 79, size, nullptr, 0);
    benchmark::DoNotOptimize(block);
    frame.host_free(block);
  }
}
BENCHMARK(region_capture_full_screen);

void rest_scrn_full_screen(benchmark::State& state) {
  Program program;
  program.call("VID_INIT");
  const std::vector<Value> parameters{program.call("SAVE_SCRN")};
  const doslayer::RoutineEntry& rest_scrn = doslayer::routine_table().lookup("REST_SCRN");
  for (auto _ : state) {
    doslayer::bench::slowed([&] { program.host().call(rest_scrn, parameters); });
    benchmark::ClobberMemory();
  }
}
BENCHMARK(rest_scrn_full_screen);

// 25 lines of 80 cells, each with a highlight, an attribute and a character code; the cells
// per microsecond count every cell of the window.
void ng_disp_full_window(benchmark::State& state) {
  Program program;
  program.call("VID_INIT");
  std::string text;
  for (int line = 0; line < 25; ++line) {
    text += "^BTitle^B of line ^A4F" + std::to_string(line) + "^N: ^Rreverse^R ^C41^C42 ";
    text += std::string(30, 'x') + "\r\n";
  }
  const std::vector<Value> parameters{Value::string(text), Value::integer(0), Value::integer(0),
                                      Value::integer(24), Value::integer(79)};
  for (auto _ : state) {
    program.call("NG_DISP", parameters);
    benchmark::ClobberMemory();
  }
  state.counters["cells_per_us"] = benchmark::Counter(
      2000.0 * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(ng_disp_full_window);

}  // namespace

BENCHMARK_MAIN();
