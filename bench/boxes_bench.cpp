// ABOX() drawing the full default box (80 x 25, frame and blank interior, the GET_SETCOL
// call-back for colour 1 and the mouse bracket included) against a plain loop writing the same
// 4000 bytes into a byte array; and XBXX of the full screen without delay for reference.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "layer/program.hpp"

namespace {

using doslayer::Program;

void plain_fill_4000_bytes(benchmark::State& state) {
  std::array<std::uint8_t, 4000> bytes{};
  std::uint8_t attribute = 0;
  for (auto _ : state) {
    for (std::size_t index = 0; index < bytes.size(); index += 2) {
      bytes[index] = ' ';
      bytes[index + 1] = attribute;
    }
    ++attribute;
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(plain_fill_4000_bytes);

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
