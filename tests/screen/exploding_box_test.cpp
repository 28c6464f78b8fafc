#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "layer/screen/box_state.hpp"
#include "layer/screen/exploding_box.hpp"
#include "pc/core/cpu_profile.hpp"
#include "program/program.hpp"
#include "support/screen_picture.hpp"

namespace doslayer::screen {
namespace {

using host::Value;
using testing::attribute_plane;
using testing::picture;
using testing::Rectangle;
using testing::text_plane;
using Kind = XboxStep::Kind;

const testing::Legend legend{{'.', 0x07}, {'#', 0x1F}, {'s', 0x08},
                             {'r', 0x70}, {'0', 0x00}, {'w', 0x7F}};

std::vector<Value> numbers(std::initializer_list<int> values) {
  std::vector<Value> result;
  for (const int value : values) result.push_back(Value::integer(value));
  return result;
}

// XBXX's nine parameters: box, attribute 0x1F, shadow corner and attribute, frame, delay.
std::vector<Value> xbxx(int top, int left, int bottom, int right, int corner = 0,
                        const Value& frame = Value::nil(), int delay = 0) {
  std::vector<Value> result = numbers({top, left, bottom, right, 0x1F, corner, 8});
  result.push_back(frame);
  result.push_back(Value::integer(delay));
  return result;
}

XboxStep paint(int top, int left, int bottom, int right) {
  return XboxStep{
      .kind = Kind::paint,
      .rectangle = {static_cast<std::uint16_t>(top), static_cast<std::uint16_t>(left),
                    static_cast<std::uint16_t>(bottom), static_cast<std::uint16_t>(right)}};
}

XboxStep wait(int passes) {
  return XboxStep{.kind = Kind::wait, .passes = static_cast<std::uint16_t>(passes)};
}

// The four sides of a rectangle in the order a ring is painted: top, left, bottom, right.
std::vector<XboxStep> ring(int top, int left, int bottom, int right) {
  return {paint(top, left, top, right), paint(top, left, bottom, left),
          paint(bottom, left, bottom, right), paint(top, right, bottom, right)};
}

class ExplodingBox : public ::testing::Test {
 protected:
  explicit ExplodingBox(const pc::MachineConfig& config = {}) : program_(config) {
    program_.call("VID_INIT");
  }
  pc::Machine& machine() { return program_.machine(); }
  Value call(const std::vector<Value>& parameters) { return program_.call("XBXX", parameters); }
  XboxTrace trace(int top, int left, int bottom, int right, int delay = 0,
                  const FrameString& frame = default_frame) {
    host::HostFrame frame_of_call(program_.host(), "TEST", {});
    Context context = context_of<Context>(frame_of_call, machine(), program_.state());
    XboxTrace steps;
    xbox_explode(context, static_cast<std::uint16_t>(top), static_cast<std::uint16_t>(left),
                 static_cast<std::uint16_t>(bottom), static_cast<std::uint16_t>(right), 0x1F,
                 static_cast<std::uint16_t>(delay), frame.data(), &steps);
    return steps;
  }
  std::string attributes(Rectangle area) { return attribute_plane(machine(), area, legend); }
  std::uint64_t pass_picoseconds() {
    return machine().cpu().cost_picoseconds(pc::BusyLoop::xbox_empty_pass);
  }

  Program program_;
};

// The box (5, 10, 15, 69): centre (10, 39), gaps 5 and 29. 24 widening steps stretch the centre
// row to columns 15 to 63, six cycles each followed by its wait grow it ring by ring (the right
// edge needs the sixth), and the outline of the box comes last.
TEST_F(ExplodingBox, TheWorkedExampleWidensThenGrowsSixCycles) {
  const XboxTrace steps = trace(5, 10, 15, 69, 12);
  XboxTrace expected;
  for (int step = 1; step <= 24; ++step) {
    expected.push_back(paint(10, 39 - step, 10, 39 - step));
    expected.push_back(paint(10, 39 + step, 10, 39 + step));
  }
  for (int cycle = 0; cycle < 6; ++cycle) {
    const std::vector<XboxStep> sides = ring(10 - cycle, 15 - cycle, 10 + cycle, 63 + cycle);
    expected.insert(expected.end(), sides.begin(), sides.end());
    expected.push_back(wait(3));  // a delay of 12 counts 0, 5 and 10
  }
  const std::vector<XboxStep> outline = ring(5, 10, 15, 69);
  expected.insert(expected.end(), outline.begin(), outline.end());
  EXPECT_EQ(steps, expected);
}

// The same box through XBXX, seen on the screen at the end of each cycle's wait: the painted
// area is a rectangle that grows by one ring per cycle, and the clock moves only by the waits.
TEST_F(ExplodingBox, EachWaitShowsOneMoreRingOnTheScreen) {
  const std::uint64_t start = machine().now_picoseconds();
  const std::uint64_t wait_picoseconds = pass_picoseconds();  // delay 5: one pass
  std::vector<XboxRectangle> seen;
  for (int cycle = 1; cycle <= 7; ++cycle) {
    machine().schedule_at((start + cycle * wait_picoseconds) / 1000, [&seen](pc::Machine& m) {
      XboxRectangle painted{99, 99, 0, 0};
      int cells = 0;
      for (std::uint16_t row = 0; row < 25; ++row) {
        for (std::uint16_t column = 0; column < 80; ++column) {
          if (m.read_byte(0xB800, static_cast<std::uint16_t>(row * 160 + column * 2 + 1)) != 0x1F)
            continue;
          ++cells;
          painted = {std::min(painted.top, row), std::min(painted.left, column),
                     std::max(painted.bottom, row), std::max(painted.right, column)};
        }
      }
      EXPECT_EQ(cells, (painted.bottom - painted.top + 1) * (painted.right - painted.left + 1));
      seen.push_back(painted);
    });
  }
  EXPECT_EQ(call(xbxx(5, 10, 15, 69, 0, Value::nil(), 5)), Value::integer(3));
  EXPECT_EQ(machine().now_picoseconds() - start, 6 * wait_picoseconds);
  const std::vector<XboxRectangle> expected{
      {10, 15, 10, 63}, {9, 14, 11, 64}, {8, 13, 12, 65},
      {7, 12, 13, 66},  {6, 11, 14, 67}, {5, 10, 15, 68},
  };
  EXPECT_EQ(seen, expected) << "the seventh sample never came: six cycles";
  EXPECT_EQ(machine().pending_events(), 1u);
  EXPECT_EQ(attributes({4, 9, 16, 70}), picture("\n" + std::string(62, '.') + "\n" + [] {
              std::string rows;
              for (int row = 5; row <= 15; ++row) rows += "." + std::string(60, '#') + ".\n";
              return rows;
            }() + std::string(62, '.') + "\n"));
}

// A front-end attached to the machine is offered a frame where the clock moves: on the slowest
// processor the longest wait is more than a frame interval, so it presents after every cycle
// and sees one more ring each time; the final state shows when the program next waits.
TEST(ExplodingBoxFrontEnd, IsOfferedAFrameAfterEachCycle) {
  struct Recorder : pc::FrontEnd {
    void present(pc::Machine& machine) override {
      rows.push_back(text_plane(machine, {4, 35, 16, 35}));
    }
    void deliver_input(pc::Machine&) override {}
    std::vector<std::string> rows;
  };
  Program program(pc::MachineConfig{.cpu = pc::cpu_profile_from_name("8088")});
  ASSERT_GT(6554 * program.machine().cpu().cost_picoseconds(pc::BusyLoop::xbox_empty_pass),
            pc::Machine::frame_interval_picoseconds);
  Recorder recorder;
  program.machine().attach(&recorder);
  program.call("XBXX", xbxx(5, 30, 15, 40, 0, Value::string("+-+|+-+|#"), 32767));
  ASSERT_EQ(recorder.rows.size(), 5u) << "five cycles; the end of the call presents nothing";
  program.machine().wait_begins();
  ASSERT_EQ(recorder.rows.size(), 6u) << "the wait that follows shows the last state";
  // Column 35, rows 4 to 16, after each cycle: the ring grows by a row above and below.
  for (int cycle = 1; cycle <= 5; ++cycle) {
    std::string expected;
    for (int row = 4; row <= 16; ++row) expected += std::abs(row - 10) < cycle ? "#\n" : " \n";
    EXPECT_EQ(recorder.rows[static_cast<std::size_t>(cycle - 1)], expected) << cycle;
  }
  EXPECT_EQ(recorder.rows.back(), picture("\n \n-\n#\n#\n#\n#\n#\n#\n#\n#\n#\n-\n \n"));
  program.machine().attach(nullptr);
}

TEST_F(ExplodingBox, PhasesOfOtherShapes) {
  struct Case {
    const char* what;
    std::array<int, 4> box;
    int widening_or_heightening_paints;
    int cycles;
  };
  const Case cases[] = {
      {"equal gaps go straight to the rings", {5, 30, 15, 40}, 0, 5},
      {"one row only widens", {10, 20, 10, 30}, 10, 0},
      {"two rows widen, then one cycle", {10, 20, 11, 31}, 10, 1},
      {"one column only heightens", {5, 40, 15, 40}, 10, 0},
      {"two columns heighten, then one cycle", {5, 40, 16, 41}, 10, 1},
      {"the single cell", {0, 0, 0, 0}, 0, 0},
      {"the whole screen", {0, 0, 24, 79}, 54, 13},
  };
  for (const Case& each : cases) {
    const auto [top, left, bottom, right] = each.box;
    const XboxTrace steps = trace(top, left, bottom, right, 1);
    std::size_t first_wait = steps.size() - 4;
    int waits = 0;
    for (std::size_t index = 0; index < steps.size(); ++index) {
      if (steps[index].kind != Kind::wait) continue;
      first_wait = std::min(first_wait, index - 4);
      ++waits;
    }
    EXPECT_EQ(static_cast<int>(first_wait), each.widening_or_heightening_paints) << each.what;
    EXPECT_EQ(waits, each.cycles) << each.what;
    const std::vector<XboxStep> outline = ring(top, left, bottom, right);
    EXPECT_TRUE(std::equal(outline.begin(), outline.end(), steps.end() - 4)) << each.what;
  }
  // With equal gaps the first ring is the centre cell.
  EXPECT_EQ(trace(5, 30, 15, 40).front(), paint(10, 35, 10, 35));
}

TEST_F(ExplodingBox, TheDelayWaitsOnePassPerFiveUnitsRoundedUp) {
  for (const auto& [delay, passes] : std::vector<std::pair<int, int>>{
           {0, 0}, {-3, 0}, {1, 1}, {5, 1}, {6, 2}, {12, 3}, {32767, 6554}}) {
    const std::uint64_t start = machine().now_picoseconds();
    call(xbxx(5, 30, 15, 40, 0, Value::nil(), delay));  // five cycles
    EXPECT_EQ(machine().now_picoseconds() - start, 5 * passes * pass_picoseconds()) << delay;
  }
}

TEST_F(ExplodingBox, NoParametersPaintTheTopLeftCellAndEndWithTheLastCorner) {
  testing::paint(machine(), 0, 0, "ab\ncd", "rr\nrr", legend);
  EXPECT_EQ(program_.call("XBXX"), Value::integer(3));
  EXPECT_EQ(text_plane(machine(), {0, 0, 1, 1}), picture("\n┘b\ncd\n"));
  EXPECT_EQ(attributes({0, 0, 1, 1}), picture("\n0r\nrr\n"));
}

TEST_F(ExplodingBox, FramesAreWrittenOverThePaintedAttributes) {
  struct Case {
    const char* what;
    std::vector<Value> parameters;
    const char* text;
    const char* attributes;
  };
  const Case cases[] = {
      {"default frame", xbxx(1, 1, 4, 6),
       "\n........\n.┌────┐.\n.│    │.\n.│    │.\n.└────┘.\n........\n",
       "\n........\n.######.\n.######.\n.######.\n.######.\n........\n"},
      {"an empty string is the default", xbxx(1, 1, 4, 6, 0, Value::string("")),
       "\n........\n.┌────┐.\n.│    │.\n.│    │.\n.└────┘.\n........\n",
       "\n........\n.######.\n.######.\n.######.\n.######.\n........\n"},
      {"eight characters keep the inside", xbxx(1, 1, 4, 6, 0, Value::string("12345678")),
       "\n........\n.122223.\n.8....4.\n.8....4.\n.766665.\n........\n",
       "\n........\n.######.\n.######.\n.######.\n.######.\n........\n"},
      {"nine characters fill", xbxx(1, 1, 4, 6, 0, Value::string("123456789extra")),
       "\n........\n.122223.\n.899994.\n.899994.\n.766665.\n........\n",
       "\n........\n.######.\n.######.\n.######.\n.######.\n........\n"},
      {"one row: the later corners win", xbxx(2, 1, 2, 6, 0, Value::string("ABCDEFGH ")),
       "\n........\n........\n.GFFFFE.\n........\n........\n........\n",
       "\n........\n........\n.######.\n........\n........\n........\n"},
      {"one column", xbxx(1, 3, 4, 3, 0, Value::string("ABCDEFGH ")),
       "\n........\n...C....\n...D....\n...D....\n...E....\n........\n",
       "\n........\n...#....\n...#....\n...#....\n...#....\n........\n"},
  };
  for (const Case& each : cases) {
    Program program;
    testing::paint(program.machine(), 0, 0,
                   "........\n........\n........\n........\n........\n........",
                   "........\n........\n........\n........\n........\n........", legend);
    program.call("XBXX", each.parameters);
    EXPECT_EQ(text_plane(program.machine(), {0, 0, 5, 7}), picture(each.text)) << each.what;
    EXPECT_EQ(attribute_plane(program.machine(), {0, 0, 5, 7}, legend), picture(each.attributes))
        << each.what;
  }
}

TEST_F(ExplodingBox, ParametersAreAdjustedIntoTheScreen) {
  struct Case {
    const char* what;
    std::vector<Value> parameters;
    Rectangle box;
  };
  const Case cases[] = {
      {"bottom below top and right below left", xbxx(10, 40, 5, 20), {10, 40, 24, 79}},
      {"top and left out of range", xbxx(25, 80, 3, 3), {0, 0, 3, 3}},
      {"negative top and left", xbxx(-1, -1, 2, 2), {0, 0, 2, 2}},
      {"bottom and right out of range", xbxx(20, 70, 25, 80), {20, 70, 24, 79}},
      {"numbers by their low 16 bits",
       xbxx(65536 + 3, 65536 + 4, 65536 + 5, 65536 + 6),
       {3, 4, 5, 6}},
      {"strings read as 0",
       {Value::string("5"), Value::string("5"), Value::integer(1), Value::integer(1),
        Value::integer(0x1F)},
       {0, 0, 1, 1}},
  };
  for (const Case& each : cases) {
    Program program;
    program.call("XBXX", each.parameters);
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        const bool inside = row >= each.box.top && row <= each.box.bottom &&
                            column >= each.box.left && column <= each.box.right;
        ASSERT_EQ(program.machine().read_byte(
                      0xB800, static_cast<std::uint16_t>(row * 160 + column * 2 + 1)),
                  inside ? 0x1F : 0x07)
            << each.what << " at " << row << ", " << column;
      }
    }
  }
}

// The shadow corners around a box in the middle and against each edge; the strips that reach
// past an edge are cut there. Corners other than 1, 3, 7 and 9 draw none.
TEST_F(ExplodingBox, ShadowCorners) {
  struct Case {
    const char* where;
    std::array<int, 4> box;
    int corner;
    Rectangle area;
    const char* attributes;
  };
  constexpr Rectangle middle{0, 0, 6, 7};
  const Case cases[] = {
      {"middle",
       {2, 2, 4, 5},
       1,
       middle,
       "\n........\n........\n..####..\n.s####..\n.s####..\n.ssss...\n........\n"},
      {"middle",
       {2, 2, 4, 5},
       3,
       middle,
       "\n........\n........\n..####..\n..####s.\n..####s.\n...ssss.\n........\n"},
      {"middle",
       {2, 2, 4, 5},
       7,
       middle,
       "\n........\n.ssss...\n.s####..\n.s####..\n..####..\n........\n........\n"},
      {"middle",
       {2, 2, 4, 5},
       9,
       middle,
       "\n........\n...ssss.\n..####s.\n..####s.\n..####..\n........\n........\n"},
      {"middle",
       {2, 2, 4, 5},
       2,
       middle,
       "\n........\n........\n..####..\n..####..\n..####..\n........\n........\n"},
      {"middle",
       {2, 2, 4, 5},
       4,
       middle,
       "\n........\n........\n..####..\n..####..\n..####..\n........\n........\n"},
      {"middle",
       {2, 2, 4, 5},
       0x103,
       middle,
       "\n........\n........\n..####..\n..####..\n..####..\n........\n........\n"},
      {"left edge", {2, 0, 4, 3}, 1, {1, 0, 5, 5}, "\n......\n####..\n####..\n####..\nsss...\n"},
      {"left edge", {2, 0, 4, 3}, 7, {1, 0, 5, 5}, "\nsss...\n####..\n####..\n####..\n......\n"},
      {"right edge",
       {2, 76, 4, 79},
       3,
       {1, 74, 5, 79},
       "\n......\n..####\n..####\n..####\n...sss\n"},
      {"right edge",
       {2, 76, 4, 79},
       9,
       {1, 74, 5, 79},
       "\n...sss\n..####\n..####\n..####\n......\n"},
      {"bottom edge",
       {22, 2, 24, 5},
       1,
       {21, 0, 24, 7},
       "\n........\n..####..\n.s####..\n.s####..\n"},
      {"bottom edge",
       {22, 2, 24, 5},
       3,
       {21, 0, 24, 7},
       "\n........\n..####..\n..####s.\n..####s.\n"},
      {"top edge", {0, 2, 2, 5}, 7, {0, 0, 3, 7}, "\n.s####..\n.s####..\n..####..\n........\n"},
      {"top edge", {0, 2, 2, 5}, 9, {0, 0, 3, 7}, "\n..####s.\n..####s.\n..####..\n........\n"},
      {"one cell at the origin", {0, 0, 0, 0}, 7, {0, 0, 1, 1}, "\n#.\n..\n"},
      {"one cell at the origin", {0, 0, 0, 0}, 1, {0, 0, 1, 1}, "\n#.\n..\n"},
      {"one cell at the origin", {0, 0, 0, 0}, 3, {0, 0, 1, 1}, "\n#.\n.s\n"},
  };
  for (const Case& each : cases) {
    Program program;
    const auto [top, left, bottom, right] = each.box;
    program.call("XBXX", xbxx(top, left, bottom, right, each.corner));
    EXPECT_EQ(attribute_plane(program.machine(), each.area, legend), picture(each.attributes))
        << each.where << ", corner " << each.corner;
  }
}

// The whole screen with a shadow below-right, in every mode and on every adapter: only the
// 4000 bytes of the 80 x 25 grid are written, at the segment the BIOS mode names.
TEST(ExplodingBoxModes, OnlyTheGridIsWrittenInEveryMode) {
  struct Case {
    const char* what;
    pc::MachineConfig config;
    int mode;
    std::uint16_t segment;
  };
  const Case cases[] = {
      {"VGA mode 3", {.adapter = pc::AdapterProfile::vga}, 3, 0xB800},
      {"VGA 50 rows", {.adapter = pc::AdapterProfile::vga, .rows = 50}, 3, 0xB800},
      {"CGA 40 columns", {.adapter = pc::AdapterProfile::cga, .mode = 1}, 1, 0xB800},
      {"MDA with 4 KiB", {.adapter = pc::AdapterProfile::mda}, 7, 0xB000},
      {"VGA mono mode 7", {.adapter = pc::AdapterProfile::vga_mono}, 7, 0xB000},
  };
  for (const Case& each : cases) {
    Program program(each.config);
    pc::Machine& machine = program.machine();
    const std::vector<std::uint8_t> before(machine.video_memory().begin(),
                                           machine.video_memory().end());
    for (const int corner : {1, 3, 7, 9}) {
      EXPECT_EQ(program.call("XBXX", xbxx(0, 0, 24, 79, corner, Value::nil(), 1)),
                Value::integer(each.mode))
          << each.what;
    }
    EXPECT_EQ(machine.memory_counters().refused_writes, 0u) << each.what;
    EXPECT_EQ(machine.read_word(each.segment, 0), 0x1FDA) << each.what;
    EXPECT_EQ(machine.read_word(each.segment, 3998), 0x1FD9) << each.what;
    const auto after = machine.video_memory();
    for (std::size_t offset = 4000; offset < after.size(); ++offset) {
      ASSERT_EQ(after[offset], before[offset]) << each.what << " wrote offset " << offset;
    }
  }
}

TEST(ExplodingBoxModes, AGraphicsModeWritesNothingOutsideVideoMemory) {
  Program program(pc::MachineConfig{.adapter = pc::AdapterProfile::vga});
  pc::Registers set_mode{.ax = 0x0013};
  program.machine().interrupt(0x10, set_mode);
  EXPECT_EQ(program.call("XBXX", xbxx(0, 0, 24, 79, 3)), Value::integer(0x13));
  EXPECT_EQ(program.machine().memory_counters().refused_writes, 0u);
}

}  // namespace
}  // namespace doslayer::screen
