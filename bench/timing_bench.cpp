// Live accuracy of DELAY: on a machine paced against real time, DELAY(n) should take n delay
// units of the CPU profile in real time. Each case waits at least 50 ms; the baseline sleeps the
// same nominal time with the C++ library, so its ratio shows the host's own sleep accuracy.
// Counters: nominal_ms (n x unit), real_ms (mean per call), ratio (real / nominal).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "pc/core/cpu_profile.hpp"
#include "program/program.hpp"

namespace {

using doslayer::Program;
using doslayer::host::Value;
using doslayer::pc::BusyLoop;
using doslayer::pc::CpuProfile;

double unit_milliseconds(const CpuProfile& cpu, std::uint32_t calibration) {
  const std::uint32_t inner = (calibration >> 4) & 0x1FFF;
  const std::uint64_t picoseconds =
      (inner == 0 ? 65536 : inner) * cpu.cost_picoseconds(BusyLoop::delay_inner) +
      cpu.cost_picoseconds(BusyLoop::delay_unit_tail);
  return static_cast<double>(picoseconds) / 1e9;
}

struct Wait {
  std::int64_t units;
  double nominal_milliseconds;
};

// A calibrated live program on profile `profile_index`, and the units for `milliseconds`.
Wait prepare(Program& program, std::int64_t milliseconds) {
  program.machine().set_live(true);
  program.call("DELAY", {Value::integer(0)});  // calibrates: one to two ticks
  const double unit =
      unit_milliseconds(program.machine().cpu(), program.state().timing.calibration.count);
  const auto units = static_cast<std::int64_t>(std::ceil(static_cast<double>(milliseconds) / unit));
  return {units, static_cast<double>(units) * unit};
}

void report(benchmark::State& state, double nominal, double total_real, std::int64_t calls) {
  const double real = total_real / static_cast<double>(calls);
  state.counters["nominal_ms"] = nominal;
  state.counters["real_ms"] = real;
  state.counters["ratio"] = real / nominal;
}

void live_delay(benchmark::State& state) {
  const CpuProfile cpu = doslayer::pc::cpu_profiles()[static_cast<std::size_t>(state.range(0))];
  Program program({.cpu = cpu});
  const Wait wait = prepare(program, state.range(1));
  state.SetLabel(std::string(cpu.name));
  double total = 0;
  std::int64_t calls = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    program.call("DELAY", {Value::integer(static_cast<std::int32_t>(wait.units))});
    const std::chrono::duration<double, std::milli> real = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(real.count() / 1000);
    total += real.count();
    ++calls;
  }
  report(state, wait.nominal_milliseconds, total, calls);
}

void sleep_baseline(benchmark::State& state) {
  const CpuProfile cpu = doslayer::pc::cpu_profiles()[static_cast<std::size_t>(state.range(0))];
  Program program({.cpu = cpu});
  const Wait wait = prepare(program, state.range(1));
  state.SetLabel(std::string(cpu.name));
  double total = 0;
  std::int64_t calls = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(
        std::chrono::duration<double, std::milli>(wait.nominal_milliseconds));
    const std::chrono::duration<double, std::milli> real = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(real.count() / 1000);
    total += real.count();
    ++calls;
  }
  report(state, wait.nominal_milliseconds, total, calls);
}

void cases(benchmark::internal::Benchmark* benchmark) {
  for (std::int64_t profile = 0; profile < 4; ++profile) {
    for (const std::int64_t milliseconds : {50, 100, 250, 1000}) {
      benchmark->Args({profile, milliseconds});
    }
  }
  benchmark->ArgNames({"profile", "ms"})
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
}

BENCHMARK(sleep_baseline)->Apply(cases);
BENCHMARK(live_delay)->Apply(cases);

}  // namespace

BENCHMARK_MAIN();
