// The cost a Lua script adds to a routine call: VID_INIT called from a Lua loop against the
// same routine called through the host's frame API from C++, in the same run. The difference
// per call is the scripting host's overhead (argument mapping, the C function, the result).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <chrono>

#include "hosts/lua/lua_host.hpp"
#include "layer/table/routines.hpp"
#include "program/program.hpp"

namespace {

constexpr int calls_per_iteration = 1000;

void frame_api(benchmark::State& state) {
  doslayer::Program program;
  const doslayer::RoutineEntry& entry = doslayer::routine_table().lookup("VID_INIT");
  for (auto _ : state) {
    for (int i = 0; i < calls_per_iteration; ++i) {
      benchmark::DoNotOptimize(program.host().call(entry));
    }
  }
  state.SetItemsProcessed(state.iterations() * calls_per_iteration);
}
BENCHMARK(frame_api);

void frame_api_five_numbers(benchmark::State& state) {
  doslayer::Program program;
  const doslayer::RoutineEntry& entry = doslayer::routine_table().lookup("VID_INIT");
  for (auto _ : state) {
    for (int i = 0; i < calls_per_iteration; ++i) {
      const doslayer::host::Value parameters[] = {
          doslayer::host::Value::integer(0), doslayer::host::Value::integer(0),
          doslayer::host::Value::integer(0), doslayer::host::Value::integer(0),
          doslayer::host::Value::integer(7)};
      benchmark::DoNotOptimize(program.host().call(entry, parameters));
    }
  }
  state.SetItemsProcessed(state.iterations() * calls_per_iteration);
}
BENCHMARK(frame_api_five_numbers);

// `source` defines a global function run(n) that makes n calls.
void from_lua(benchmark::State& state, const char* source) {
  doslayer::Program program;
  doslayer::lua::LuaHost lua_host(program);
  if (!lua_host.run_string(source).error.empty()) {
    state.SkipWithError("the benchmark script failed");
    return;
  }
  lua_State* lua = lua_host.state();
  for (auto _ : state) {
    lua_getglobal(lua, "run");
    lua_pushinteger(lua, calls_per_iteration);
    if (lua_pcall(lua, 1, 0, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(lua, -1));
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * calls_per_iteration);
}

void lua_no_parameters(benchmark::State& state) {
  from_lua(state, "local f = VID_INIT function run(n) for i = 1, n do f() end end");
}
BENCHMARK(lua_no_parameters);

void lua_five_numbers(benchmark::State& state) {
  from_lua(state, "local f = VID_INIT function run(n) for i = 1, n do f(0, 0, 0, 0, 7) end end");
}
BENCHMARK(lua_five_numbers);

void lua_global_lookup(benchmark::State& state) {
  from_lua(state, "function run(n) for i = 1, n do VID_INIT('text', 1) end end");
}
BENCHMARK(lua_global_lookup);

// The loop alone, to show what the Lua side costs without a call.
void lua_empty_loop(benchmark::State& state) {
  from_lua(state, "local x = 0 function run(n) for i = 1, n do x = x + i end end");
}
BENCHMARK(lua_empty_loop);

// A live front-end that has no input: what the count hook costs when it is really polling.
class IdleFrontEnd final : public doslayer::pc::FrontEnd {
 public:
  void present(doslayer::pc::Machine& /*machine*/) override {}
  void deliver_input(doslayer::pc::Machine& /*machine*/) override {}
};

// A pure-Lua loop on a machine with a live front-end (the input watchdog signals the script's
// thread once per tick and its hook asks the front-end for input) against the same loop on a
// headless machine (no watchdog), timed in turn within each iteration. Counter ratio: with /
// without (the target is at most 1.01).
void lua_loop_input_hook(benchmark::State& state) {
  constexpr const char* source =
      "function run(n) local x = 0 for i = 1, n do x = x + i % 7 end return x end";
  doslayer::Program live_program;
  doslayer::lua::LuaHost live_host(live_program);
  IdleFrontEnd front_end;
  live_program.machine().attach(&front_end);
  live_program.machine().set_live(true);
  doslayer::Program headless_program;
  doslayer::lua::LuaHost headless_host(headless_program);
  if (!live_host.run_string(source).error.empty() ||
      !headless_host.run_string(source).error.empty()) {
    state.SkipWithError("the benchmark script failed");
    return;
  }
  constexpr int loop_count = 1'000'000;
  const auto timed_run = [&](lua_State* lua) {
    const auto start = std::chrono::steady_clock::now();
    lua_getglobal(lua, "run");
    lua_pushinteger(lua, loop_count);
    lua_pcall(lua, 1, 1, 0);
    lua_pop(lua, 1);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
        .count();
  };
  double with_hook = 0;
  double without_hook = 0;
  for (auto _ : state) {
    without_hook += timed_run(headless_host.state());
    with_hook += timed_run(live_host.state());
  }
  live_program.machine().set_live(false);
  live_program.machine().attach(nullptr);
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["without_hook_ns"] = without_hook / iterations;
  state.counters["with_hook_ns"] = with_hook / iterations;
  state.counters["ratio"] = with_hook / without_hook;
}
BENCHMARK(lua_loop_input_hook)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
