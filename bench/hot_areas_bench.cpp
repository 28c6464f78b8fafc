// Hot areas: ME_EVENT's pass over tables of 10, 100 and 1000 areas with the pointer outside
// every one of them (each area costs a button-state and a position query of the driver),
// against a plain loop that tests the same packed entries against a fixed position; and
// MT_SET growing a table to 1000 areas, against a plain loop that grows a byte block by one
// 7-byte entry at a time with malloc, memcpy and free. The per_area counter is the time per
// area tested.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "layer/hot_areas/hot_areas.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "program/program.hpp"

namespace {

using doslayer::Program;
using doslayer::host::Value;

void set_per_area(benchmark::State& state, std::int64_t areas) {
  state.counters["per_area"] =
      benchmark::Counter(static_cast<double>(areas), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// Areas of one cell each on row 20; the pointer is at row 5.
void fill_table(Program& program, std::int64_t areas) {
  for (std::int64_t area = 0; area < areas; ++area) {
    program.call("MT_SET",
                 {Value::integer(static_cast<std::int32_t>(area + 1)), Value::integer(0),
                  Value::integer(20), Value::integer(static_cast<std::int32_t>(area % 80)),
                  Value::integer(20), Value::integer(static_cast<std::int32_t>(area % 80))});
  }
}

void plain_pass(benchmark::State& state) {
  const std::int64_t areas = state.range(0);
  std::vector<std::uint8_t> entries(static_cast<std::size_t>(areas) * 7);
  for (std::int64_t area = 0; area < areas; ++area) {
    doslayer::hot_areas::store_hot_area(
        entries.data() + area * 7,
        {static_cast<std::int16_t>(area + 1), 0, 20, static_cast<std::uint8_t>(area % 80), 20,
         static_cast<std::uint8_t>(area % 80)});
  }
  volatile std::uint16_t row = 5;
  volatile std::uint16_t column = 40;
  for (auto _ : state) {
    std::int32_t found = 0;
    for (std::int64_t index = areas - 1; index >= 0 && found == 0; --index) {
      const auto area = doslayer::hot_areas::load_hot_area(entries.data() + index * 7);
      if (column >= area.left && column <= area.right && row >= area.top && row <= area.bottom) {
        found = area.message_code;
      }
    }
    benchmark::DoNotOptimize(found);
  }
  set_per_area(state, areas);
}
BENCHMARK(plain_pass)->Arg(10)->Arg(100)->Arg(1000);

void me_event_pass(benchmark::State& state) {
  const std::int64_t areas = state.range(0);
  Program program;
  program.call("VID_INIT");
  program.call("MBUTTON", {Value::integer(1)});
  fill_table(program, areas);
  program.machine().mouse_driver()->set_position(40 * 8, 5 * 8);
  for (auto _ : state) {
    benchmark::DoNotOptimize(program.call("ME_EVENT"));
  }
  set_per_area(state, areas);
}
BENCHMARK(me_event_pass)->Arg(10)->Arg(100)->Arg(1000);

void plain_growth_to_1000(benchmark::State& state) {
  for (auto _ : state) {
    std::uint8_t* block = nullptr;
    for (int count = 0; count < 1000; ++count) {
      auto* grown =
          static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(count + 1) * 7));
      if (block != nullptr) std::memcpy(grown, block, static_cast<std::size_t>(count) * 7);
      std::free(block);
      block = grown;
      std::memset(block + count * 7, count & 0xFF, 7);
    }
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}
BENCHMARK(plain_growth_to_1000);

void mt_set_growth_to_1000(benchmark::State& state) {
  Program program;
  const Value fresh = Value::string(std::string("\0\0\0\0\0\0\x01", 7));
  for (auto _ : state) {
    program.call("MT_RESTORE", {fresh});
    fill_table(program, 1000);
  }
}
BENCHMARK(mt_set_growth_to_1000);

}  // namespace

BENCHMARK_MAIN();
