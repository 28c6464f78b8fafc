// The cost of reaching a routine through the routine table, against calling its body directly
// with a frame built by hand. The difference is what dispatch adds per call.
#include <benchmark/benchmark.h>

#include "host/host.hpp"
#include "layer/table/layer_state.hpp"
#include "layer/table/routines.hpp"
#include "layer/video/video_state.hpp"
#include "program/program.hpp"

namespace {

using doslayer::Program;

// A light routine body, so that the dispatch overhead is not hidden by the work.
void direct_call(benchmark::State& state) {
  Program program;
  for (auto _ : state) {
    doslayer::host::HostFrame frame(program.host(), "VID_INIT", {});
    auto context =
        doslayer::context_of<doslayer::video::Context>(frame, program.machine(), program.state());
    doslayer::video::VID_INIT(context);
    benchmark::DoNotOptimize(frame.result());
  }
}
BENCHMARK(direct_call);

void resolved_name(benchmark::State& state) {
  Program program;
  const doslayer::RoutineEntry& entry = doslayer::routine_table().lookup("VID_INIT");
  for (auto _ : state) benchmark::DoNotOptimize(program.host().call(entry));
}
BENCHMARK(resolved_name);

void name_looked_up_each_call(benchmark::State& state) {
  Program program;
  for (auto _ : state) benchmark::DoNotOptimize(program.call("vid_init"));
}
BENCHMARK(name_looked_up_each_call);

}  // namespace

BENCHMARK_MAIN();
