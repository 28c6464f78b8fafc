#include <gtest/gtest.h>

#include "pc/bios/keyboard_bios.hpp"
#include "pc/core/bios_data_area.hpp"
#include "pc/core/clock.hpp"
#include "pc/dos/dos_kernel.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::pc {
namespace {

namespace bda = bios_data_area;

Registers call(Machine& machine, std::uint8_t number, Registers registers) {
  machine.interrupt(number, registers);
  return registers;
}

constexpr std::uint64_t tick_nanoseconds = 54'925'439;  // 65,536 / 1,193,182 s, rounded up

TEST(Clock, TheTickCountAdvancesAtTheTimerRate) {
  Machine machine;
  ASSERT_TRUE(machine.clock().set_time({0, 0, 0, 0}));
  EXPECT_EQ(machine.read_dword(bda::segment, bda::timer_ticks), 0u);
  machine.advance_nanoseconds(tick_nanoseconds - 1'000);
  EXPECT_EQ(machine.read_dword(bda::segment, bda::timer_ticks), 0u);
  machine.advance_nanoseconds(1'000);
  EXPECT_EQ(machine.read_dword(bda::segment, bda::timer_ticks), 1u);
  machine.advance_nanoseconds(1'000'000'000ULL * 10);  // 10 s: 182 ticks more
  EXPECT_EQ(machine.read_dword(bda::segment, bda::timer_ticks), 183u);
}

// The count in memory moves on at each tick however the clock moves and whoever reads the time
// in between: small steps of several sizes, the DOS time read after some of them, the count read
// straight from memory after each. Tick k falls at the first picosecond at or after
// k x 65,536 / 1,193,182 s after midnight.
TEST(Clock, TheTickCountInMemoryIsCurrentAfterEveryStep) {
  constexpr std::uint64_t start_seconds = 10 * 3600;
  const auto ticks_at = [](std::uint64_t picoseconds) {
    // floor(picoseconds x 1,193,182 / (65,536 x 10^12)) without overflow: the fraction of a
    // clock cycle that the part of a second adds cannot carry past a multiple of 65,536.
    constexpr std::uint64_t picoseconds_per_second = 1'000'000'000'000;
    const std::uint64_t clocks =
        picoseconds / picoseconds_per_second * pit_input_hertz +
        picoseconds % picoseconds_per_second * pit_input_hertz / picoseconds_per_second;
    return static_cast<std::uint32_t>(clocks / 65536);
  };
  for (const std::uint64_t step_nanoseconds : {1'000'000ULL, 7'000'000ULL, 13'700'001ULL}) {
    Machine machine;
    ASSERT_TRUE(machine.clock().set_time({10, 0, 0, 0}));
    std::uint64_t elapsed_picoseconds = 0;
    for (int step = 0; elapsed_picoseconds < 1'000'000'000'000ULL; ++step) {
      machine.advance_nanoseconds(step_nanoseconds);
      elapsed_picoseconds += step_nanoseconds * 1000;
      if (step % 3 == 0) (void)machine.clock().time();
      const std::uint64_t now = start_seconds * 1'000'000'000'000 + elapsed_picoseconds;
      ASSERT_EQ(machine.read_dword(bda::segment, bda::timer_ticks), ticks_at(now))
          << "step " << step << " of " << step_nanoseconds << " ns";
    }
  }
}

TEST(Clock, MidnightWrapsTheTickCountAndSetsTheFlagUntilRead) {
  Machine machine;
  ASSERT_TRUE(machine.clock().set_time({23, 59, 59, 90}));
  const DosDate before = machine.clock().date();
  machine.advance_nanoseconds(200'000'000);  // 0.2 s
  EXPECT_LT(machine.read_dword(bda::segment, bda::timer_ticks), 10u);
  const Registers first = call(machine, 0x1A, {.ax = 0x0000});
  EXPECT_EQ(first.al(), 1);
  EXPECT_EQ(call(machine, 0x1A, {.ax = 0x0000}).al(), 0) << "reading clears the flag";
  const Registers time = call(machine, 0x21, {.ax = 0x2C00});
  EXPECT_EQ(time.ch(), 0);
  EXPECT_EQ(time.cl(), 0);
  EXPECT_EQ(time.dh(), 0);
  EXPECT_EQ(time.dl(), 10);
  EXPECT_EQ(machine.clock().date().day, before.day + 1);
}

TEST(Clock, DosTimeIsKeptToTheHundredth) {
  Machine machine;
  ASSERT_TRUE(machine.clock().set_time({10, 20, 30, 45}));
  machine.advance_nanoseconds(10'000'000);
  const Registers time = call(machine, 0x21, {.ax = 0x2C00});
  EXPECT_EQ(time.cx, 0x0A14);
  EXPECT_EQ(time.dx, 0x1E2E);
  EXPECT_EQ(call(machine, 0x21, {.ax = 0x2D00, .cx = 0x1800, .dx = 0}).al(), 0xFF)
      << "hour 24 is refused";
}

TEST(Clock, RealTimeClockAndDateInBcd) {
  Machine machine;
  const Registers time = call(machine, 0x1A, {.ax = 0x0200});
  EXPECT_EQ(time.cx, 0x0800);
  const Registers date = call(machine, 0x1A, {.ax = 0x0400});
  EXPECT_EQ(date.cx, 0x1993);
  EXPECT_EQ(date.dx, 0x0315);
  const Registers dos_date = call(machine, 0x21, {.ax = 0x2A00});
  EXPECT_EQ(dos_date.cx, 1993);
  EXPECT_EQ(dos_date.dx, 0x030F);
  EXPECT_EQ(dos_date.al(), 1) << "15 March 1993 was a Monday";
}

TEST(KeyboardBios, BufferHoldsFifteenKeysInOrder) {
  Machine machine;
  KeyboardBios& keyboard = machine.keyboard();
  for (int key = 0; key < 15; ++key) {
    EXPECT_TRUE(keyboard.type({0x1E, static_cast<std::uint8_t>('a' + key)}));
  }
  EXPECT_FALSE(keyboard.type({0x1E, 'z'})) << "the sixteenth word would meet the head";
  EXPECT_EQ(keyboard.buffered(), 15u);
  const Registers peeked = call(machine, 0x16, {.ax = 0x0100});
  EXPECT_FALSE(peeked.flag(Flag::zero));
  EXPECT_EQ(peeked.ax, 0x1E61);
  for (int key = 0; key < 15; ++key) {
    EXPECT_EQ(call(machine, 0x16, {.ax = 0x0000}).ax, 0x1E61 + key);
  }
  EXPECT_TRUE(call(machine, 0x16, {.ax = 0x0100}).flag(Flag::zero));
}

TEST(KeyboardBios, WaitingForAKeyRunsScheduledInputAndStallsWithout) {
  Machine machine;
  machine.schedule_at(500'000'000, [](Machine& m) { m.keyboard().type({0x1C, 0x0D}); });
  EXPECT_EQ(call(machine, 0x16, {.ax = 0x0000}).ax, 0x1C0D);
  EXPECT_GE(machine.now_nanoseconds(), 500'000'000u);
  EXPECT_THROW(call(machine, 0x16, {.ax = 0x1000}), InputStall);
}

TEST(KeyboardBios, ExtendedKeysShowTheirPrefixOnlyToTheEnhancedFunctions) {
  Machine machine;
  machine.keyboard().type({0x48, 0xE0});  // grey Up arrow
  EXPECT_EQ(call(machine, 0x16, {.ax = 0x1100}).ax, 0x48E0);
  EXPECT_EQ(call(machine, 0x16, {.ax = 0x0100}).ax, 0x4800);
  EXPECT_EQ(call(machine, 0x16, {.ax = 0x0000}).ax, 0x4800);
}

TEST(KeyboardBios, ShiftFlagsThroughFunctionsTwoAndTwelve) {
  Machine machine;
  machine.keyboard().set_shift_flags(0x53);  // caps, scroll, left shift, right shift
  machine.keyboard().set_held_keys(0x15);    // left ctrl, sysreq and scroll lock held
  machine.keyboard().set_right_keys(false, true);
  EXPECT_EQ(call(machine, 0x16, {.ax = 0x0200}).al(), 0x53);
  const Registers extended = call(machine, 0x16, {.ax = 0x1200});
  EXPECT_EQ(extended.al(), 0x53);
  EXPECT_EQ(extended.ah(), 0x01 | 0x08 | 0x10 | 0x80);
}

TEST(DosKernel, VersionAndUnemulatedFunctions) {
  Machine machine;
  EXPECT_EQ(call(machine, 0x21, {.ax = 0x3000}).al(), 5);
  machine.dos().set_version(3, 30);
  EXPECT_EQ(call(machine, 0x21, {.ax = 0x3000}).ax, 0x1E03);
  // 3000h gives the OEM number in BH (FFh), 3001h the version flag (00h).
  EXPECT_EQ(call(machine, 0x21, {.ax = 0x3000}).bh(), 0xFF);
  EXPECT_EQ(call(machine, 0x21, {.ax = 0x3001}).bh(), 0x00);
  // Beyond 6Ch, DOS's last function: AL = 00h, the carry flag as it was, 59h untouched.
  EXPECT_EQ(call(machine, 0x21, {.ax = 0x3D00}).ax, 3);  // open an empty path: 59h says 3
  const Registers unknown = call(machine, 0x21, {.ax = 0x7742});
  EXPECT_FALSE(unknown.flag(Flag::carry));
  EXPECT_EQ(unknown.ax, 0x7700);
  const Registers extended = call(machine, 0x21, {.ax = 0x5900});
  EXPECT_EQ(extended.ax, 3);
  Registers carried{.ax = 0x6D01};
  carried.set_flag(Flag::carry, true);
  EXPECT_TRUE(call(machine, 0x21, carried).flag(Flag::carry));
}

}  // namespace
}  // namespace doslayer::pc
