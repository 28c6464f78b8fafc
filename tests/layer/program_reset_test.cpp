// A program that has run is reset to the state of one just built: memory, text memory, time,
// pending events, counters, devices, the layer's state and the host all as new, whatever the
// program did before.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "layer/program.hpp"
#include "platform/keyboard_bios.hpp"

namespace doslayer {
namespace {

using host::Value;

// Everything a routine can observe of a program, as one comparable record.
struct Observed {
  std::vector<std::uint8_t> memory;  // the first 640 KiB, then the text memory
  std::uint64_t now_picoseconds = 0;
  std::size_t pending_events = 0;
  platform::MemoryCounters counters;
  std::size_t buffered_keys = 0;
  std::size_t live_blocks = 0;
  std::vector<std::string> functions;
  std::string colours;  // COLOR2ATT of the colour list, through the host's colour setting

  bool operator==(const Observed& other) const {
    return memory == other.memory && now_picoseconds == other.now_picoseconds &&
           pending_events == other.pending_events &&
           counters.refused_reads == other.counters.refused_reads &&
           counters.refused_writes == other.counters.refused_writes &&
           counters.video_writes == other.counters.video_writes &&
           counters.conventional_writes == other.counters.conventional_writes &&
           counters.bios_data_writes == other.counters.bios_data_writes &&
           buffered_keys == other.buffered_keys && live_blocks == other.live_blocks &&
           functions == other.functions && colours == other.colours;
  }
};

// Reads what a program shows, leaving nothing of the reading behind (the counters and the
// clock are taken first; the colour call goes last, after every other record).
Observed observe(Program& program) {
  platform::Machine& machine = program.machine();
  Observed seen;
  seen.now_picoseconds = machine.now_picoseconds();
  seen.pending_events = machine.pending_events();
  seen.counters = machine.memory_counters();
  seen.buffered_keys = machine.keyboard().buffered();
  seen.live_blocks = program.host().live_blocks();
  seen.functions = program.host().function_names();
  std::vector<std::uint8_t> segment(0x10000);
  for (std::uint32_t base = 0; base < 0xA000; base += 0x1000) {
    machine.read_block(static_cast<std::uint16_t>(base), 0, segment);
    seen.memory.insert(seen.memory.end(), segment.begin(), segment.end());
  }
  const auto video = machine.video_memory();
  seen.memory.insert(seen.memory.end(), video.begin(), video.end());
  seen.colours = program.call("COLOR2ATT", {Value::string("x")}).bytes();
  return seen;
}

TEST(ProgramReset, LeavesNothingOfWhatTheProgramDid) {
  const std::vector<std::pair<const char*, std::function<void(Program&)>>> disturbances{
      {"draws and saves the screen",
       [](Program& program) {
         program.call("VID_INIT");
         program.call("ABOX", {Value::integer(2), Value::integer(3), Value::integer(10),
                               Value::integer(40)});
         program.call("SAVE_SCRN");
       }},
      {"changes the colour setting",
       [](Program& program) {
         program.host().call_function("SETCOLOR", std::vector{Value::string("GR+/R,W/B")});
       }},
      {"keeps host blocks in a hot-area table",
       [](Program& program) {
         program.call("MT_SET", {Value::integer(1), Value::integer(1), Value::integer(0),
                                 Value::integer(0), Value::integer(2), Value::integer(10)});
       }},
      {"writes memory and schedules an event",
       [](Program& program) {
         program.machine().write_dword(0x2000, 0x0010, 0xDEADBEEF);
         program.machine().schedule_at(5'000'000'000ULL, [](platform::Machine&) {});
       }},
      {"lets time pass and types a key",
       [](Program& program) {
         program.call("DELAY", {Value::integer(200)});
         program.machine().keyboard().type({0x1E, 'a'});
       }},
      {"switches to a 40-column mode",
       [](Program& program) {
         platform::Registers registers;
         registers.ax = 0x0001;
         program.machine().interrupt(0x10, registers);
       }},
  };
  Program fresh;
  const Observed expected = observe(fresh);
  for (const auto& [what, disturb] : disturbances) {
    Program program;
    disturb(program);
    program.reset();
    EXPECT_TRUE(observe(program) == expected) << "a program that " << what;
  }
}

TEST(ProgramReset, RunsTheSameAfterwardsAsAProgramBuiltAnew) {
  const auto run = [](Program& program) {
    program.call("VID_INIT");
    program.call("ABOX");
    program.call("DELAY", {Value::integer(50)});
    return std::make_pair(program.call("SAVE_SCRN").bytes(), program.machine().now_picoseconds());
  };
  Program fresh;
  const auto expected = run(fresh);
  Program reused;
  for (int round = 0; round < 3; ++round) {
    reused.reset();
    EXPECT_EQ(run(reused), expected) << "round " << round;
  }
}

TEST(ProgramReset, IsRefusedWhileAFrontEndIsAttached) {
  struct NoFrontEnd final : platform::FrontEnd {
    void present(platform::Machine& /*machine*/) override {}
    void deliver_input(platform::Machine& /*machine*/) override {}
  } front_end;
  Program program;
  program.machine().attach(&front_end);
  EXPECT_THROW(program.reset(), std::logic_error);
  program.machine().attach(nullptr);
  EXPECT_NO_THROW(program.reset());
}

}  // namespace
}  // namespace doslayer
