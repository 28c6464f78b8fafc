// A program that has run is reset to the state of one just built: memory, text memory, time,
// pending events, counters, devices, the layer's state and the host all as new, whatever the
// program did before.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/bios/keyboard_bios.hpp"
#include "program/program.hpp"

namespace doslayer {
namespace {

using host::Value;

// Everything a routine can observe of a program, as one comparable record.
struct Observed {
  std::vector<std::uint8_t> memory;  // the first 640 KiB, then the text memory
  std::uint64_t now_picoseconds = 0;
  std::size_t pending_events = 0;
  pc::MemoryCounters counters;
  std::size_t buffered_keys = 0;
  std::size_t live_blocks = 0;
  std::vector<std::string> functions;
  std::string colours;  // COLOR2ATT of the colour list, through the host's colour setting
  // What the host library's functions keep between calls: the colour, date and epoch settings,
  // the last file error, the cursor and the open display brackets, a padding, the last key, a
  // key's action and the next key (after the keys KEYBOARD stuffed), and the attribute of text
  // written in the colour COLORSELECT chose.
  std::vector<Value> library;

  bool operator==(const Observed& other) const {
    return memory == other.memory && now_picoseconds == other.now_picoseconds &&
           pending_events == other.pending_events &&
           counters.refused_reads == other.counters.refused_reads &&
           counters.refused_writes == other.counters.refused_writes &&
           counters.video_writes == other.counters.video_writes &&
           counters.conventional_writes == other.counters.conventional_writes &&
           counters.bios_data_writes == other.counters.bios_data_writes &&
           buffered_keys == other.buffered_keys && live_blocks == other.live_blocks &&
           functions == other.functions && colours == other.colours && library == other.library;
  }
};

// Reads what a program shows, leaving nothing of the reading behind (the counters and the
// clock are taken first; the colour call goes last, after every other record).
Observed observe(Program& program) {
  pc::Machine& machine = program.machine();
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
  host::Host& host = program.host();
  const auto call = [&host](const char* name, std::vector<Value> arguments = {}) {
    return host.call_function(name, arguments);
  };
  seen.library = {call("SETCOLOR"),
                  call("SETDATEFORMAT"),
                  call("SETCENTURY"),
                  call("SETEPOCH"),
                  call("DTOC", {Value::date(2451545)}),
                  call("FERROR"),
                  call("ROW"),
                  call("COL"),
                  call("DISPCOUNT"),
                  call("PADR", {Value::string("ab"), Value::integer(4)}),
                  call("LASTKEY"),
                  call("SETKEY", {Value::integer(-1)}),
                  call("NEXTKEY")};
  call("SETPOS", {Value::integer(0), Value::integer(0)});
  call("DEVOUT", {Value::string("x")});
  seen.library.push_back(Value::integer(machine.video_memory()[1]));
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
         program.machine().schedule_at(5'000'000'000ULL, [](pc::Machine&) {});
       }},
      {"lets time pass and types a key",
       [](Program& program) {
         program.call("DELAY", {Value::integer(200)});
         program.machine().keyboard().type({0x1E, 'a'});
       }},
      {"takes a key, stuffs more keys than the buffer holds and sets a key's action",
       [](Program& program) {
         program.machine().keyboard().type({0x1E, 'a'});
         program.host().call_function("INKEY");
         program.host().call_function("KEYBOARD", std::vector{Value::string(std::string(20, 'x'))});
         program.host().call_function(
             "SETKEY", std::vector{Value::integer(-1),
                                   Value::host_object(std::make_shared<const host::HostObject>())});
       }},
      {"changes the date settings",
       [](Program& program) {
         program.host().call_function("SETDATEFORMAT", std::vector{Value::string("yyyy.mm.dd")});
         program.host().call_function("SETCENTURY", std::vector{Value::logical(true)});
         program.host().call_function("SETEPOCH", std::vector{Value::integer(1950)});
       }},
      {"selects a colour, fails a file call, moves the cursor and opens a display bracket",
       [](Program& program) {
         program.host().call_function("SETCOLOR", std::vector{Value::string("GR+/R,W+/B")});
         program.host().call_function("COLORSELECT", std::vector{Value::integer(1)});
         program.host().call_function("FOPEN", std::vector{Value::string("NOFILE.TXT")});
         program.host().call_function("SETPOS", std::vector{Value::integer(5), Value::integer(9)});
         program.host().call_function("DISPBEGIN");
       }},
      {"replaces one host function and registers another",
       [](Program& program) {
         program.host().register_function(
             "PADR", [](host::Host&, std::span<const Value>) { return Value::string("replaced"); });
         program.host().register_function(
             "EXTRA", [](host::Host&, std::span<const Value>) { return Value::nil(); });
       }},
      {"switches to a 40-column mode",
       [](Program& program) {
         pc::Registers registers;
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

// The pages of RAM a reset takes back serve the first writes after it: such a page holds what
// the same page of a program built anew holds, whatever it held before, in every page the
// first program wrote.
TEST(ProgramReset, RamWrittenAgainAfterAResetHoldsNothingOfBefore) {
  Program fresh;
  Program program;
  constexpr std::uint16_t segments_per_page = 0x0400;  // 16 KiB
  for (std::uint16_t segment = 0x1000; segment < 0x9000; segment += segments_per_page) {
    for (std::uint16_t offset = 0; offset < 0x4000; offset += 0x1000) {
      program.machine().write_dword(segment, static_cast<std::uint16_t>(offset + 0x20), 0xDEADBEEF);
    }
  }
  program.reset();
  for (std::uint16_t segment = 0x9000 - segments_per_page; segment >= 0x1000;
       segment -= segments_per_page) {
    program.machine().write_byte(segment, 0x3FFF, 0x5A);
    fresh.machine().write_byte(segment, 0x3FFF, 0x5A);
    for (std::uint16_t offset = 0; offset < 0x4000; offset += 0x10) {
      ASSERT_EQ(program.machine().read_dword(segment, offset),
                fresh.machine().read_dword(segment, offset))
          << segment << ":" << offset;
    }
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
  struct NoFrontEnd final : pc::FrontEnd {
    void present(pc::Machine& /*machine*/) override {}
    void deliver_input(pc::Machine& /*machine*/) override {}
  } front_end;
  Program program;
  program.machine().attach(&front_end);
  EXPECT_THROW(program.reset(), std::logic_error);
  program.machine().attach(nullptr);
  EXPECT_NO_THROW(program.reset());
}

}  // namespace
}  // namespace doslayer
