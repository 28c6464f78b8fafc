#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pc/core/code_page_437.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::pc {
namespace {

TEST(MachineMemory, OffsetsWrapWithinTheSegment) {
  Machine machine;
  machine.write_word(0x1000, 0xFFFF, 0xBEEF);
  EXPECT_EQ(machine.read_byte(0x1000, 0xFFFF), 0xEF);
  EXPECT_EQ(machine.read_byte(0x1000, 0x0000), 0xBE) << "the high byte wraps to offset 0";
  EXPECT_EQ(machine.read_byte(0x1FFF, 0x0010), 0x00) << "and not on to the next paragraph";
}

TEST(MachineMemory, SegmentAndOffsetAliasTheSameLinearAddress) {
  Machine machine;
  machine.write_byte(0x1234, 0x0005, 0x5A);
  EXPECT_EQ(machine.read_byte(0x1000, 0x2345), 0x5A);
}

TEST(MachineMemory, AccessesOutsideWhatTheMachineHasAreRefusedAndCounted) {
  Machine machine({.adapter = AdapterProfile::cga});
  const MemoryCounters before = machine.memory_counters();
  // Between the end of RAM and the CGA window, past the 16 KiB window, and the BIOS ROM.
  for (const auto& [segment, offset] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
           {0xA000, 0x0000}, {0xB000, 0x0000}, {0xB800, 0x4000}, {0xF000, 0xFFF0}}) {
    machine.write_byte(segment, offset, 0x12);
    EXPECT_EQ(machine.read_byte(segment, offset), 0xFF) << std::hex << segment << ":" << offset;
  }
  EXPECT_EQ(machine.memory_counters().refused_writes - before.refused_writes, 4u);
  EXPECT_EQ(machine.memory_counters().refused_reads - before.refused_reads, 4u);
}

TEST(MachineMemory, WritesAreCountedByWhereTheyLand) {
  Machine machine;
  const MemoryCounters before = machine.memory_counters();
  machine.write_byte(0x0040, 0x0017, 0x40);  // the BIOS data area
  machine.write_byte(0x0000, 0x0500, 0x01);  // the first byte past it
  machine.write_byte(0x0000, 0x03FF, 0x01);  // the last byte of the interrupt vectors
  machine.write_byte(0xB800, 0x0000, 0x41);
  const MemoryCounters& after = machine.memory_counters();
  EXPECT_EQ(after.bios_data_writes - before.bios_data_writes, 1u);
  EXPECT_EQ(after.conventional_writes - before.conventional_writes, 2u);
  EXPECT_EQ(after.video_writes - before.video_writes, 1u);
}

TEST(MachineMemory, VideoSpanCoversOnlyWholeRunsInsideTheWindow) {
  Machine machine({.adapter = AdapterProfile::mda});
  EXPECT_EQ(machine.video_span(0xB000, 0, 4096).size(), 4096u);
  EXPECT_TRUE(machine.video_span(0xB000, 1, 4096).empty()) << "one byte past the 4 KiB";
  EXPECT_TRUE(machine.video_span(0xB800, 0, 2).empty()) << "an MDA has no colour window";
  EXPECT_TRUE(machine.video_span(0xB000, 0xFFFF, 2).empty()) << "a run across the offset wrap";
}

TEST(MachineInterrupts, AnInterruptWithoutAServiceLeavesTheRegistersAlone) {
  Machine machine;
  Registers registers{.ax = 0x1234,
                      .bx = 0x5678,
                      .cx = 9,
                      .dx = 10,
                      .si = 11,
                      .di = 12,
                      .ds = 13,
                      .es = 14,
                      .flags = 0x0202};
  const Registers before = registers;
  machine.interrupt(0x60, registers);
  EXPECT_EQ(registers, before);
}

TEST(MachineClock, ChargesFollowTheCpuProfile) {
  Machine machine;
  const std::uint64_t cost = machine.cpu().cost_picoseconds(BusyLoop::delay_inner);
  machine.charge(BusyLoop::delay_inner, 1000);
  EXPECT_EQ(machine.now_picoseconds(), cost * 1000);
}

TEST(MachineClock, ScheduledEventsRunInTimeOrderWhenTheClockPassesThem) {
  Machine machine;
  std::vector<int> order;
  machine.schedule_at(2'000, [&](Machine&) { order.push_back(2); });
  machine.schedule_at(1'000, [&](Machine&) { order.push_back(1); });
  machine.schedule_at(1'000, [&](Machine&) { order.push_back(11); });
  machine.advance_nanoseconds(999);
  EXPECT_TRUE(order.empty());
  machine.advance_nanoseconds(1);
  EXPECT_EQ(order, (std::vector<int>{1, 11}));
  machine.advance_nanoseconds(5'000);
  EXPECT_EQ(order, (std::vector<int>{1, 11, 2}));
}

// An event that schedules another at a time already reached (its own "now", or the past) does
// not run it in the same round, so one that keeps scheduling itself cannot hold the clock: each
// runs once per advance, after the events that were waiting before it.
TEST(MachineClock, AnEventScheduledByAnEventForNowRunsAtTheNextAdvance) {
  Machine machine;
  std::vector<std::uint64_t> runs;
  std::function<void(Machine&)> again = [&](Machine& m) {
    runs.push_back(m.now_nanoseconds());
    m.schedule_at(m.now_nanoseconds(), again);  // for now, every time
  };
  machine.schedule_at(1'000, again);
  machine.schedule_at(1'500, [&](Machine&) { runs.push_back(0); });
  machine.advance_nanoseconds(2'000);
  EXPECT_EQ(runs, (std::vector<std::uint64_t>{2'000, 0}));
  machine.advance_nanoseconds(10);
  machine.advance_nanoseconds(0);
  EXPECT_EQ(runs, (std::vector<std::uint64_t>{2'000, 0, 2'010, 2'010}));
  EXPECT_EQ(machine.pending_events(), 1u);
}

TEST(MachineClock, ACancelledEventNeverRunsAndIdleNoLongerStopsForIt) {
  Machine machine;
  std::vector<int> ran;
  const std::uint64_t first = machine.schedule_at(1'000, [&] { ran.push_back(1); });
  const std::uint64_t second = machine.schedule_at(2'000, [&] { ran.push_back(2); });
  machine.schedule_at(3'000, [&] { ran.push_back(3); });
  EXPECT_TRUE(machine.cancel_event(first));
  EXPECT_FALSE(machine.cancel_event(first));  // once only
  EXPECT_EQ(machine.next_event_picoseconds(), 2'000'000u);
  // An event cancels one that came due in the same round, and one it scheduled itself.
  machine.schedule_at(2'000, [&] {
    ran.push_back(20);
    const std::uint64_t own = machine.schedule_at(0, [&] { ran.push_back(-1); });
    EXPECT_TRUE(machine.cancel_event(own));
  });
  machine.schedule_at(1'500, [&] { EXPECT_TRUE(machine.cancel_event(second)); });
  machine.advance_nanoseconds(2'500);
  EXPECT_EQ(ran, (std::vector<int>{20}));
  EXPECT_FALSE(machine.cancel_event(second));
  EXPECT_FALSE(machine.cancel_event(12'345));
  machine.idle(std::chrono::microseconds(1));  // stops at the one event left
  EXPECT_EQ(machine.now_nanoseconds(), 3'000u);
  EXPECT_EQ(ran, (std::vector<int>{20, 3}));
}

TEST(MachineClock, IdleStopsAtTheNextEventHeadless) {
  Machine machine;
  bool ran = false;
  machine.schedule_at(3'000'000, [&](Machine&) { ran = true; });
  machine.idle(std::chrono::milliseconds(10));
  EXPECT_TRUE(ran);
  EXPECT_EQ(machine.now_nanoseconds(), 3'000'000u);
  machine.idle(std::chrono::milliseconds(10));
  EXPECT_EQ(machine.now_nanoseconds(), 13'000'000u);
}

class CountingFrontEnd : public FrontEnd {
 public:
  int frames = 0;
  int inputs = 0;
  void present(Machine&) override { ++frames; }
  void deliver_input(Machine&) override { ++inputs; }
};

TEST(MachineFrontEnd, FramesAreOfferedAtMostSixtyTimesASecondOfVirtualTime) {
  Machine machine;
  CountingFrontEnd front_end;
  machine.attach(&front_end);
  for (int step = 0; step < 1000; ++step) machine.advance_nanoseconds(1'000'000);  // 1 s
  // With 1 ms steps a frame falls due every 17 ms: 58 frames in the second.
  EXPECT_EQ(front_end.frames, 58);
  EXPECT_EQ(front_end.inputs, 58);
  machine.attach(nullptr);
}

// A routine call by itself presents nothing: a headless machine's frames come only where its
// clock moves, and a wait shows the last state at once.
TEST(MachineFrontEnd, TheEndOfACallPresentsNothingAndAWaitPresentsAtOnce) {
  Machine machine;
  CountingFrontEnd front_end;
  machine.attach(&front_end);
  machine.advance_nanoseconds(20'000'000);
  EXPECT_EQ(front_end.frames, 1);
  for (int call = 0; call < 100; ++call) machine.end_of_host_call();
  EXPECT_EQ(front_end.frames, 1) << "the end of a call";
  machine.wait_begins();
  EXPECT_EQ(front_end.frames, 2) << "a wait begins";
  EXPECT_EQ(front_end.inputs, 2);
  machine.idle(std::chrono::milliseconds(1));
  EXPECT_EQ(front_end.frames, 3) << "idling is a wait";
  machine.attach(nullptr);
}

// On a live machine the end of a call presents once a frame interval of real time has passed
// since the last frame, so a program that draws without letting its clock move still shows.
TEST(MachineFrontEnd, ALiveMachinePresentsAtTheEndOfACallOncePerFrameOfRealTime) {
  Machine machine;
  CountingFrontEnd front_end;
  machine.set_live(true);
  machine.attach(&front_end);
  machine.end_of_host_call();
  EXPECT_EQ(front_end.frames, 0) << "no frame interval has passed since attaching";
  const auto begun = std::chrono::steady_clock::now();
  // Real time is what this waits for; the loop ends as soon as a frame was presented.
  while (front_end.frames == 0 &&
         std::chrono::steady_clock::now() - begun < std::chrono::seconds(5)) {
    machine.end_of_host_call();
  }
  EXPECT_EQ(front_end.frames, 1);
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(16));
  machine.attach(nullptr);
}

// A live machine at work runs up to a frame interval ahead of real time, and catches up where
// that would show: keep_pace (as every wait's beginning calls it) returns only once real time
// has reached the virtual clock.
TEST(MachinePacing, KeepPaceWaitsForRealTimeToReachTheVirtualClock) {
  Machine machine;
  machine.set_live(true);
  const auto begun = std::chrono::steady_clock::now();
  for (int step = 0; step < 8; ++step) machine.advance_nanoseconds(5'000'000);
  machine.keep_pace();
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(39));
  machine.advance_nanoseconds(10'000'000);
  machine.wait_begins();
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(49));
  machine.set_live(false);
  const auto headless = std::chrono::steady_clock::now();
  machine.advance_nanoseconds(10'000'000'000);
  machine.keep_pace();
  EXPECT_LT(std::chrono::steady_clock::now() - headless, std::chrono::seconds(5))
      << "a machine that is not live never waits for real time";
}

TEST(CodePage437, GlyphsOfControlAndHighBytes) {
  EXPECT_EQ(code_page_437_utf8(0x01), "\u263A");
  EXPECT_EQ(code_page_437_utf8(0x7F), "\u2302");
  EXPECT_EQ(code_page_437_utf8(0xC9), "\u2554");
  EXPECT_EQ(code_page_437_utf8(0xFF), "\u00A0");
  EXPECT_EQ(code_page_437_utf8('A'), "A");
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_EQ(
        code_page_437_from_code_point(code_page_437_code_point(static_cast<std::uint8_t>(byte))),
        byte)
        << "every glyph is distinct, so the mapping goes both ways";
  }
}

}  // namespace
}  // namespace doslayer::pc
