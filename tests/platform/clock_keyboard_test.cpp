#include <gtest/gtest.h>

#include "platform/bios_data_area.hpp"
#include "platform/clock.hpp"
#include "platform/dos_kernel.hpp"
#include "platform/keyboard_bios.hpp"
#include "platform/machine.hpp"

namespace doslayer::platform {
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
}  // namespace doslayer::platform
