// The C interface's cost per routine call: a routine resolved once (doslayer_resolve, then
// doslayer_call_routine) and a routine called by name (doslayer_call), against calling the
// routine's function directly with the same foreign host's operations behind the library's own
// C++ host interface (ForeignHost). The differences are what the C interface adds per call
// (targets: at most 25 ns resolved, 40 ns by name).
#include <benchmark/benchmark.h>

#include "doslayer/doslayer.h"
#include "hosts/c/foreign_host.hpp"
#include "layer/table/layer_state.hpp"
#include "layer/video/video_state.hpp"
#include "program/program.hpp"
#include "slowed.hpp"

namespace {

// A foreign host with no parameters that drops every result, as cheap as a host can be.
doslayer_host_operations empty_host() {
  doslayer_host_operations ops{};
  ops.param_count = [](void*) -> uint16_t { return 0; };
  ops.param_type = [](void*, int) -> uint16_t { return 0; };
  ops.param_string = [](void*, int) -> const char* { return nullptr; };
  ops.param_length = [](void*, int) -> uint16_t { return 0; };
  ops.param_int = [](void*, int) -> int16_t { return 0; };
  ops.param_long = [](void*, int) -> int32_t { return 0; };
  ops.param_logical = [](void*, int) -> int16_t { return 0; };
  ops.return_int = [](void*, int16_t) {};
  ops.return_long = [](void*, int32_t) {};
  ops.return_logical = [](void*, int16_t) {};
  ops.return_string = [](void*, const char*) {};
  ops.return_bytes = [](void*, const char*, uint16_t) {};
  ops.return_nil = [](void*) {};
  ops.release_locks = [](void*) {};
  ops.alloc = [](void*, uint16_t) -> void* { return nullptr; };
  ops.free = [](void*, void*) {};
  ops.call_function = [](void*, const char*) { return 0; };
  return ops;
}

void c_abi_direct_call(benchmark::State& state) {
  doslayer::Program program;
  const doslayer_host_operations ops = empty_host();
  for (auto _ : state) {
    doslayer::library::ForeignHost host(ops, program.host(), nullptr, nullptr);
    auto context =
        doslayer::context_of<doslayer::video::Context>(host, program.machine(), program.state());
    doslayer::video::VID_INIT(context);
    program.machine().end_of_host_call();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(c_abi_direct_call);

void c_abi_resolved_routine(benchmark::State& state) {
  doslayer_program* program = doslayer_program_create(nullptr, nullptr, 0);
  const doslayer_host_operations ops = empty_host();
  const doslayer_routine* routine = doslayer_resolve("VID_INIT");
  for (auto _ : state) {
    doslayer::bench::slowed(
        [&] { benchmark::DoNotOptimize(doslayer_call_routine(program, routine, &ops)); });
    benchmark::ClobberMemory();
  }
  doslayer_program_destroy(program);
}
BENCHMARK(c_abi_resolved_routine);

void c_abi_call_by_name(benchmark::State& state) {
  doslayer_program* program = doslayer_program_create(nullptr, nullptr, 0);
  const doslayer_host_operations ops = empty_host();
  for (auto _ : state) {
    doslayer::bench::slowed(
        [&] { benchmark::DoNotOptimize(doslayer_call(program, "vid_init", &ops)); });
    benchmark::ClobberMemory();
  }
  doslayer_program_destroy(program);
}
BENCHMARK(c_abi_call_by_name);

}  // namespace

BENCHMARK_MAIN();
