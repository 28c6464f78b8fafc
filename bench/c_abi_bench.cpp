// The C interface's cost per routine call: a routine resolved once (doslayer_resolve, then
// doslayer_call_routine) and a routine called by name (doslayer_call), against calling the
// routine's function directly with the same foreign host's operations behind a C++ host
// interface. The differences are what the C interface adds per call (targets: at most 25 ns
// resolved, 40 ns by name).
#include <benchmark/benchmark.h>

#include "doslayer/doslayer.h"
#include "host/host_interface.hpp"
#include "layer/program.hpp"
#include "screen/video_state.hpp"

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

// The same operations reached from C++ directly, without the C interface.
class DirectHost final : public doslayer::host::HostInterface {
 public:
  explicit DirectHost(const doslayer_host_operations& ops) : ops_(ops) {}
  std::uint16_t host_param_count() override { return ops_.param_count(ops_.host); }
  std::uint16_t host_param_type(int n) override { return ops_.param_type(ops_.host, n); }
  const char* host_param_string(int n) override { return ops_.param_string(ops_.host, n); }
  std::uint16_t host_param_length(int n) override { return ops_.param_length(ops_.host, n); }
  std::int16_t host_param_int(int n) override { return ops_.param_int(ops_.host, n); }
  std::int32_t host_param_long(int n) override { return ops_.param_long(ops_.host, n); }
  std::int16_t host_param_logical(int n) override { return ops_.param_logical(ops_.host, n); }
  void host_return_int(std::int16_t v) override { ops_.return_int(ops_.host, v); }
  void host_return_long(std::int32_t v) override { ops_.return_long(ops_.host, v); }
  void host_return_logical(std::int16_t v) override { ops_.return_logical(ops_.host, v); }
  void host_return_string(const char* t) override { ops_.return_string(ops_.host, t); }
  void host_return_bytes(const char* b, std::uint16_t l) override {
    ops_.return_bytes(ops_.host, b, l);
  }
  void host_return_nil() override { ops_.return_nil(ops_.host); }
  void host_release_locks() override { ops_.release_locks(ops_.host); }
  void* host_alloc(std::uint16_t size) override { return ops_.alloc(ops_.host, size); }
  void host_free(void* block) override { ops_.free(ops_.host, block); }
  void host_call_function(const char* name) override { ops_.call_function(ops_.host, name); }
  void host_forward_call(const char*) override {}

 private:
  const doslayer_host_operations& ops_;
};

void c_abi_direct_call(benchmark::State& state) {
  doslayer::Program program;
  const doslayer_host_operations ops = empty_host();
  for (auto _ : state) {
    DirectHost host(ops);
    doslayer::Context context{host, program.machine(), program.state()};
    doslayer::screen::VID_INIT(context);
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
    benchmark::DoNotOptimize(doslayer_call_routine(program, routine, &ops));
    benchmark::ClobberMemory();
  }
  doslayer_program_destroy(program);
}
BENCHMARK(c_abi_resolved_routine);

void c_abi_call_by_name(benchmark::State& state) {
  doslayer_program* program = doslayer_program_create(nullptr, nullptr, 0);
  const doslayer_host_operations ops = empty_host();
  for (auto _ : state) {
    benchmark::DoNotOptimize(doslayer_call(program, "vid_init", &ops));
    benchmark::ClobberMemory();
  }
  doslayer_program_destroy(program);
}
BENCHMARK(c_abi_call_by_name);

}  // namespace

BENCHMARK_MAIN();
