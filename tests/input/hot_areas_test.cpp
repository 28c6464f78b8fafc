#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "layer/hot_areas/hot_areas.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "pc/core/cpu_profile.hpp"
#include "program/program.hpp"
#include "support/screen_picture.hpp"

namespace doslayer::hot_areas {
namespace {

using host::Value;
using testing::attribute_plane;
using testing::picture;

std::string bytes_of(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// A saved table: header, then areas given as {code, button, top, left, bottom, right}.
std::string saved_table(int count, int capacity, int high_water_mark, int auto_grow,
                        const std::vector<HotArea>& areas = {}) {
  std::string bytes =
      bytes_of({count & 0xFF, (count >> 8) & 0xFF, capacity & 0xFF, (capacity >> 8) & 0xFF,
                high_water_mark & 0xFF, (high_water_mark >> 8) & 0xFF, auto_grow});
  for (const HotArea& area : areas) {
    PackedHotArea packed{};
    store_hot_area(packed.data(), area);
    bytes.append(packed.begin(), packed.end());
  }
  return bytes;
}

const std::string fresh_table = bytes_of({0, 0, 0, 0, 0, 0, 1});

// A program with a 3-button mouse that the layer has already found (the first presence test
// resets the driver and centres the pointer, so it is done before any position is set).
class HotAreas : public ::testing::Test {
 protected:
  HotAreas() {
    program_.call("VID_INIT");
    program_.call("MBUTTON", {Value::integer(1)});
  }
  pc::Machine& machine() { return program_.machine(); }
  pc::MouseDriver& driver() { return *machine().mouse_driver(); }
  HotAreaTable& table() { return program_.state().hot_areas; }
  Context context() { return context_of<Context>(frame_, machine(), program_.state()); }
  void point_at(int row, int column) { driver().set_position(column * 8, row * 8); }
  Value set(int code, int button, int top, int left, int bottom, int right) {
    return program_.call("MT_SET",
                         {Value::integer(code), Value::integer(button), Value::integer(top),
                          Value::integer(left), Value::integer(bottom), Value::integer(right)});
  }
  std::string save() { return program_.call("MT_SAVE").bytes(); }
  std::int32_t event() { return program_.call("ME_EVENT").integer_value(); }
  std::uint64_t call_cost_picoseconds() {
    return machine().cpu().cost_picoseconds(pc::BusyLoop::mouse_driver_call);
  }
  std::uint64_t call_cost_nanoseconds() {
    return machine().cpu().cost_picoseconds(pc::BusyLoop::mouse_driver_call) / 1000;
  }

  Program program_{{.mouse_buttons = 3}};
  host::HostFrame frame_{program_.host(), "TEST", {}};
};

// ---- the table and its formats ----

TEST_F(HotAreas, AFreshTableIsEmptyAndSavesAsSevenBytes) {
  EXPECT_EQ(save(), fresh_table);
  EXPECT_EQ(event(), 0);
  EXPECT_EQ(program_.call("MT_NEXTMSG"), Value::integer(1));
  EXPECT_EQ(program_.host().live_blocks(), 0u);
}

TEST_F(HotAreas, AreasArePackedLittleEndianWithTheLowBytesOfTheirFields) {
  EXPECT_EQ(set(-2, 0x101, 300, 4, 5, 0x1FF), Value::logical(true));
  EXPECT_EQ(set(0x1234, 3, 1, 2, 3, 4), Value::logical(true));
  const std::string block(reinterpret_cast<const char*>(table().entries), 14);
  EXPECT_EQ(block, bytes_of({0xFE, 0xFF, 0x01, 44, 4, 5, 0xFF, 0x34, 0x12, 3, 1, 2, 3, 4}));
  EXPECT_EQ(save(), bytes_of({2, 0, 2, 0, 2, 0, 1}) + block);
}

TEST_F(HotAreas, TheBlockGrowsByOneEntryPerArea) {
  for (int area = 1; area <= 5; ++area) {
    ASSERT_EQ(set(area, 0, 0, 0, 0, 0), Value::logical(true));
    EXPECT_EQ(table().count, area);
    EXPECT_EQ(table().capacity, area);
    EXPECT_EQ(table().high_water_mark, area);
    EXPECT_EQ(program_.host().live_blocks(), 1u);
    EXPECT_EQ(program_.host().live_block_bytes(), 7u * area);
  }
  for (int area = 0; area < 5; ++area) {
    EXPECT_EQ(hot_area_entry(table(), area).message_code, area + 1) << "copied on every growth";
  }
}

TEST_F(HotAreas, SaveThenMoreAreasThenRestoreGivesTheFormerTableBack) {
  set(5, 1, 2, 3, 4, 5);
  set(6, 0, 0, 0, 9, 9);
  const std::string saved = save();
  set(7, 0, 1, 1, 1, 1);
  set(8, 0, 1, 1, 1, 1);
  EXPECT_EQ(program_.call("MT_RESTORE", {Value::string(saved)}), Value::logical(true));
  EXPECT_EQ(save(), saved);
  EXPECT_EQ(table().count, 2);
  EXPECT_EQ(table().capacity, 2);
  EXPECT_EQ(table().high_water_mark, 2) << "the mark of the saved table, not the 4 reached since";
  EXPECT_EQ(program_.host().live_blocks(), 1u);
}

TEST_F(HotAreas, WithAutoGrowOffAFullTableRefusesAndStaysAsItWas) {
  const std::string saved = saved_table(2, 2, 7, 0, {{1, 0, 0, 0, 0, 0}, {2, 0, 1, 1, 1, 1}});
  ASSERT_EQ(program_.call("MT_RESTORE", {Value::string(saved)}), Value::logical(true));
  EXPECT_EQ(set(3, 0, 2, 2, 2, 2), Value::logical(false));
  EXPECT_EQ(save(), saved);

  // Room left in the block is used without growing.
  ASSERT_EQ(program_.call("MT_RESTORE", {Value::string(saved_table(0, 1, -5, 0))}),
            Value::logical(true));
  EXPECT_EQ(set(3, 0, 2, 2, 2, 2), Value::logical(true));
  EXPECT_EQ(set(4, 0, 2, 2, 2, 2), Value::logical(false));
  EXPECT_EQ(table().high_water_mark, -4) << "the mark grows by one when the count passes it";
}

TEST_F(HotAreas, TheBlockNeverPassesItsSixteenBitSize) {
  // 9361 areas in a saved string of 65534 bytes, the longest a host string can hold.
  std::vector<HotArea> areas(max_hot_areas - 1, HotArea{1, 0, 0, 0, 0, 0});
  const std::string saved = saved_table(max_hot_areas - 1, max_hot_areas - 1, 0, 1, areas);
  ASSERT_EQ(saved.size(), 65534u);
  ASSERT_EQ(program_.call("MT_RESTORE", {Value::string(saved)}), Value::logical(true));
  EXPECT_EQ(set(2, 0, 0, 0, 0, 0), Value::logical(true));
  EXPECT_EQ(table().capacity, max_hot_areas);
  EXPECT_EQ(program_.host().live_block_bytes(), 65534u);

  const HotAreaTable before = table();
  EXPECT_EQ(set(3, 0, 0, 0, 0, 0), Value::logical(false));
  EXPECT_EQ(table(), before);
  EXPECT_EQ(hot_area_entry(table(), max_hot_areas - 1).message_code, 2);
  Context c = context();
  EXPECT_EQ(hot_area_reserve(c, 1), 0);
  EXPECT_EQ(hot_area_reserve(c, 0), 1);
  EXPECT_EQ(table(), before);
  // With its header the full table is 65541 bytes: more than a string can hold.
  EXPECT_EQ(save(), "");
  EXPECT_EQ(program_.host().live_blocks(), 1u);
}

// ---- MT_RESTORE with what is not a saved table ----

struct MalformedCase {
  const char* name;
  std::optional<Value> parameter;  // none: no parameter at all
};

void PrintTo(const MalformedCase& c, std::ostream* out) {
  *out << c.name;
}

class MalformedRestore : public HotAreas, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedRestore, GivesFalseAndATableAsAtProgramStart) {
  set(5, 0, 0, 0, 0, 0);
  program_.call("MT_RESTORE", {Value::string(saved_table(0, 3, 9, 0))});
  ASSERT_EQ(table().auto_grow, 0);
  const MalformedCase& c = GetParam();
  const Value result =
      c.parameter ? program_.call("MT_RESTORE", {*c.parameter}) : program_.call("MT_RESTORE");
  EXPECT_EQ(result, Value::logical(false));
  EXPECT_EQ(table(), HotAreaTable{});
  EXPECT_EQ(program_.host().live_blocks(), 0u);
  EXPECT_EQ(save(), fresh_table);
}

const HotArea some_area{1, 0, 2, 3, 4, 5};

INSTANTIATE_TEST_SUITE_P(
    Parameters, MalformedRestore,
    ::testing::Values(
        MalformedCase{"missing", std::nullopt}, MalformedCase{"nil", Value::nil()},
        MalformedCase{"number", Value::integer(7)}, MalformedCase{"logical", Value::logical(true)},
        MalformedCase{"empty", Value::string("")},
        MalformedCase{"six bytes", Value::string(bytes_of({0, 0, 0, 0, 0, 0}))},
        MalformedCase{"short of its entries", Value::string(saved_table(2, 2, 2, 1, {some_area}))},
        MalformedCase{"one byte short",
                      Value::string(saved_table(1, 1, 1, 1, {some_area}).substr(0, 13))},
        MalformedCase{"count above capacity",
                      Value::string(saved_table(2, 1, 2, 1, {some_area, some_area}))},
        MalformedCase{"negative count", Value::string(saved_table(-1, 1, 0, 1, {some_area}))},
        MalformedCase{"negative capacity", Value::string(saved_table(0, -1, 0, 1))},
        MalformedCase{"capacity past the 16-bit block", Value::string(saved_table(0, 9363, 0, 1))},
        MalformedCase{"capacity FFFFh", Value::string(bytes_of({0, 0, 0xFF, 0xFF, 0, 0, 1}))}));

TEST_F(HotAreas, RestoreTakesOnlyTheBytesItNeedsAndAnyFlagByte) {
  std::string saved = saved_table(1, 4, 300, 0x80, {some_area}) + "trailing bytes";
  EXPECT_EQ(program_.call("MT_RESTORE", {Value::string(saved).by_reference()}),
            Value::logical(true));
  EXPECT_EQ(table().count, 1);
  EXPECT_EQ(table().capacity, 4);
  EXPECT_EQ(table().high_water_mark, 300);
  EXPECT_EQ(table().auto_grow, 0x80);
  EXPECT_EQ(hot_area_entry(table(), 0), some_area);
  EXPECT_EQ(program_.host().live_block_bytes(), 28u);
}

TEST_F(HotAreas, RestoringTheFreshTableTakesNoBlock) {
  set(1, 0, 0, 0, 0, 0);
  EXPECT_EQ(program_.call("MT_RESTORE", {Value::string(fresh_table)}), Value::logical(true));
  EXPECT_EQ(table(), HotAreaTable{});
  EXPECT_EQ(program_.host().live_blocks(), 0u);
  EXPECT_EQ(set(2, 0, 0, 0, 0, 0), Value::logical(true));
}

// Strings of any bytes and length, and real saved tables with bytes changed or cut: after every
// restore the table keeps its invariants, its block is the one live block, a successful restore
// saves back as the string's prefix, and the routines over the table touch no memory outside
// strings, blocks and video memory (the sanitizers watch the host's memory, the machine counts
// refused accesses to its own).
TEST_F(HotAreas, AnyBytesGivenToRestoreLeaveASoundTable) {
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const std::string real = saved_table(3, 5, 3, 1, {some_area, {-7, 2, 0, 0, 24, 79}, some_area});
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    if (round % 2 == 0) {
      bytes.resize(next() % 40);
      for (char& byte : bytes) byte = static_cast<char>(next());
    } else {
      bytes = real;
      for (int change = next() % 4; change > 0; --change) {
        bytes[next() % bytes.size()] = static_cast<char>(next());
      }
      bytes.resize(next() % (bytes.size() + 1));
    }
    const auto counters = machine().memory_counters();
    const Value restored = program_.call("MT_RESTORE", {Value::string(bytes)});
    const HotAreaTable& t = table();
    ASSERT_GE(t.count, 0);
    ASSERT_LE(t.count, t.capacity);
    ASSERT_LE(t.capacity, max_hot_areas);
    ASSERT_EQ(program_.host().live_blocks(), t.entries != nullptr ? 1u : 0u);
    ASSERT_EQ(program_.host().live_block_bytes(), 7u * t.capacity);
    if (restored == Value::logical(true)) {
      ASSERT_EQ(save(), bytes.substr(0, 7 + 7 * t.count));
    } else {
      ASSERT_EQ(t, HotAreaTable{});
    }
    point_at(static_cast<int>(next() % 25), static_cast<int>(next() % 80));
    program_.call("ME_EVENT");
    program_.call("MT_NEXTMSG");
    program_.call("MT_SET", {Value::integer(1), Value::integer(0), Value::integer(0)});
    ASSERT_LE(table().count, table().capacity);
    ASSERT_EQ(machine().memory_counters().refused_writes, counters.refused_writes);
    ASSERT_EQ(machine().memory_counters().refused_reads, counters.refused_reads);
  }
}

// ---- host memory refused ----

TEST_F(HotAreas, RefusedMemoryLeavesEachRoutineAsDocumented) {
  set(1, 0, 0, 0, 0, 0);
  set(2, 0, 0, 0, 0, 0);
  const std::string saved = save();
  const HotAreaTable before = table();
  program_.host().set_memory_budget(14);  // exactly the block in use

  EXPECT_EQ(set(3, 0, 0, 0, 0, 0), Value::logical(false));
  EXPECT_EQ(table(), before);
  EXPECT_EQ(save(), "");
  EXPECT_EQ(program_.host().live_blocks(), 1u);

  // The old block is freed first, so a table of the same size can be restored...
  EXPECT_EQ(program_.call("MT_RESTORE", {Value::string(saved)}), Value::logical(true));
  EXPECT_EQ(save(), "") << "but not saved beside it";
  // ...and a larger one cannot: empty, with the restored flag and high-water mark.
  EXPECT_EQ(program_.call("MT_RESTORE", {Value::string(saved_table(0, 3, 42, 0))}),
            Value::logical(false));
  EXPECT_EQ(table(), (HotAreaTable{0, 0, 42, 0, nullptr}));
  EXPECT_EQ(program_.host().live_blocks(), 0u);
}

// ---- hits and the event pass ----

struct HitCase {
  int condition;      // the area's button condition
  std::uint8_t held;  // the buttons down
  int row;
  int column;
  bool hit;
};

void PrintTo(const HitCase& c, std::ostream* out) {
  *out << "condition " << c.condition << " held " << int{c.held} << " at " << c.row << ","
       << c.column;
}

class HitTest : public HotAreas, public ::testing::WithParamInterface<HitCase> {};

// The area is rows 3 to 5, columns 10 to 20, code 7.
TEST_P(HitTest, ComparesTheConditionForEqualityAndTheBoundsInclusively) {
  const HitCase& c = GetParam();
  set(7, c.condition, 3, 10, 5, 20);
  driver().set_buttons(c.held);
  point_at(c.row, c.column);
  const std::int32_t expected = c.hit ? 7 * 65536 + c.row * 256 + c.column : 0;
  EXPECT_EQ(event(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HitTest,
    ::testing::Values(HitCase{0, 0, 4, 15, true}, HitCase{0, 7, 4, 15, true},
                      HitCase{1, 1, 4, 15, true}, HitCase{1, 0, 4, 15, false},
                      HitCase{1, 3, 4, 15, false},  // left and right: not exactly the left
                      HitCase{3, 3, 4, 15, true}, HitCase{4, 4, 3, 10, true},
                      HitCase{0, 0, 5, 20, true}, HitCase{0, 0, 2, 15, false},
                      HitCase{0, 0, 6, 15, false}, HitCase{0, 0, 4, 9, false},
                      HitCase{0, 0, 4, 21, false},
                      HitCase{0x101, 1, 4, 15, true}));  // the condition's low byte

TEST_F(HotAreas, TheEventCarriesTheCodeRowAndColumn) {
  set(7, 0, 0, 0, 24, 79);
  point_at(3, 10);
  EXPECT_EQ(event(), 459530);
  EXPECT_EQ(program_.call("ME_MESSAGE", {Value::integer(459530)}), Value::integer(7));

  set(-1, 0, 0, 0, 24, 79);
  const std::int32_t negative = event();
  EXPECT_EQ(negative, -65536 + 3 * 256 + 10);
  EXPECT_EQ(program_.call("ME_MESSAGE", {Value::integer(negative)}), Value::integer(-1));
  EXPECT_EQ(program_.call("ME_MESSAGE"), Value::integer(0));
  EXPECT_EQ(program_.call("ME_MESSAGE", {Value::real(-65536.5)}), Value::integer(-1));
}

TEST_F(HotAreas, OfOverlappingAreasTheLastAddedWins) {
  set(3, 0, 0, 0, 10, 10);
  set(4, 0, 5, 5, 15, 15);
  set(5, 0, 20, 20, 22, 22);
  point_at(7, 7);
  EXPECT_EQ(program_.call("ME_MESSAGE", {program_.call("ME_EVENT")}), Value::integer(4));
  point_at(2, 2);
  EXPECT_EQ(program_.call("ME_MESSAGE", {program_.call("ME_EVENT")}), Value::integer(3));
}

TEST_F(HotAreas, InvertedRectanglesAreNeverHit) {
  set(1, 0, 5, 10, 4, 20);
  set(2, 0, 3, 20, 5, 10);
  for (const int row : {3, 4, 5}) {
    for (const int column : {10, 15, 20}) {
      point_at(row, column);
      EXPECT_EQ(event(), 0) << row << "," << column;
    }
  }
}

TEST_F(HotAreas, APassThatFindsNothingCostsOneStateAndOnePositionQueryPerArea) {
  for (int area = 0; area < 3; ++area) set(area + 1, 0, 20, 0, 20, 79);
  point_at(0, 0);
  const std::uint64_t start = machine().now_picoseconds();
  EXPECT_EQ(event(), 0);
  EXPECT_EQ(machine().now_picoseconds() - start, (1 + 2 * 3) * call_cost_picoseconds());
}

TEST_F(HotAreas, WithoutAMouseThereIsNoEvent) {
  Program program({.mouse_buttons = 0});
  program.call("MT_SET", {Value::integer(9), Value::integer(0), Value::integer(0),
                          Value::integer(0), Value::integer(24), Value::integer(79)});
  EXPECT_EQ(program.call("ME_EVENT"), Value::integer(0));
}

// The last area needs exactly the left button. The left button goes down while the pass tests
// the middle area (its state query, the fourth driver call): the pass starts again with the
// last area and hits it. Left alone, the pass ends with nothing.
TEST_F(HotAreas, AButtonChangeDuringThePassRestartsItFromTheLastArea) {
  set(1, 0, 20, 0, 20, 79);
  set(2, 0, 20, 0, 20, 79);
  set(3, 1, 0, 0, 10, 79);
  point_at(5, 5);
  EXPECT_EQ(event(), 0);

  const std::uint64_t cost = call_cost_nanoseconds();
  driver().schedule_buttons(machine().now_nanoseconds() + 3 * cost + cost / 2, 0x01);
  EXPECT_EQ(event(), 3 * 65536 + 5 * 256 + 5);
}

// ---- next message code ----

struct NextCodeCase {
  std::vector<int> codes;
  std::vector<Value> parameters;
  int expected;
};

void PrintTo(const NextCodeCase& c, std::ostream* out) {
  *out << c.codes.size() << " codes, " << c.parameters.size() << " parameters -> " << c.expected;
}

class NextCode : public HotAreas, public ::testing::WithParamInterface<NextCodeCase> {};

TEST_P(NextCode, ProposesOneAboveTheHighestCodeThatExceedsTheProposal) {
  const NextCodeCase& c = GetParam();
  for (const int code : c.codes) set(code, 0, 0, 0, 0, 0);
  EXPECT_EQ(program_.call("MT_NEXTMSG", c.parameters), Value::integer(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NextCode,
    ::testing::Values(NextCodeCase{{5, 9}, {}, 10}, NextCodeCase{{5, 9}, {Value::integer(3)}, 10},
                      NextCodeCase{{5, 9}, {Value::integer(9)}, 9},
                      NextCodeCase{{5, 9}, {Value::integer(12)}, 12},
                      NextCodeCase{{5, 9}, {Value::integer(3), Value::integer(4)}, 10},
                      NextCodeCase{{5, 9}, {Value::integer(30), Value::integer(4)}, 10},
                      NextCodeCase{{}, {Value::integer(-4)}, 1}, NextCodeCase{{}, {}, 1},
                      NextCodeCase{{-3}, {Value::integer(-5)}, -2},
                      NextCodeCase{{32767}, {}, -32768},  // 16-bit, as the codes are
                      NextCodeCase{{9, 5}, {Value::string("x")}, 10}));

// ---- push-button tracking ----

// A push-button at row 5, columns 10 to 15, drawn in attribute 07h; MT_INAREAD paints it 1Fh
// while released and 70h while pressed. A scripted timeline moves the pointer and the buttons
// at virtual times while MT_INAREAD polls, and snapshots of the button's row are taken in
// between.
class Tracking : public HotAreas {
 protected:
  Tracking() {
    testing::paint(machine(), 5, 10, "[ OK ]", "......", legend);
    point_at(5, 12);
  }
  // Schedules the snapshot of row 5, columns 9 to 16, at `at` microseconds from now.
  void snapshot_at(std::uint64_t at) {
    machine().schedule_at(start_ + at * 1000, [this](pc::Machine& machine) {
      snapshots_.push_back(attribute_plane(machine, {5, 9, 5, 16}, legend));
    });
  }
  void move_at(std::uint64_t at, int row, int column) {
    driver().schedule_position(start_ + at * 1000, column * 8, row * 8);
  }
  void buttons_at(std::uint64_t at, std::uint8_t buttons) {
    driver().schedule_buttons(start_ + at * 1000, buttons);
  }
  Value track(int mask, int normal = 0x1F, int pressed = 0x70) {
    return program_.call("MT_INAREAD", {Value::integer(mask), Value::integer(5), Value::integer(10),
                                        Value::integer(5), Value::integer(15),
                                        Value::integer(normal), Value::integer(pressed)});
  }
  std::string button_row() { return attribute_plane(machine(), {5, 9, 5, 16}, legend); }

  const testing::Legend legend{{'.', 0x07}, {'n', 0x1F}, {'p', 0x70}};
  std::uint64_t start_ = machine().now_nanoseconds();
  std::vector<std::string> snapshots_;
};

TEST_F(Tracking, PressedInsideLeavingComingBackAndReleasedInside) {
  driver().set_buttons(0x01);
  snapshot_at(1'000);
  move_at(2'000, 8, 12);
  snapshot_at(3'000);
  move_at(4'000, 5, 15);
  snapshot_at(5'000);
  buttons_at(6'000, 0x00);
  EXPECT_EQ(track(1), Value::logical(true));
  snapshots_.push_back(button_row());
  EXPECT_EQ(snapshots_,
            (std::vector<std::string>{".pppppp.\n", ".nnnnnn.\n", ".pppppp.\n", ".nnnnnn.\n"}));
  EXPECT_EQ(testing::text_plane(machine(), {5, 10, 5, 15}), "[ OK ]\n");
  EXPECT_GE(machine().now_nanoseconds(), start_ + 6'000'000);
  EXPECT_EQ(driver().hide_count(), 1) << "every hide has its show";
}

TEST_F(Tracking, ReleasedOutsideReturnsFalse) {
  driver().set_buttons(0x01);
  move_at(2'000, 8, 12);
  snapshot_at(3'000);
  buttons_at(4'000, 0x00);
  EXPECT_EQ(track(1), Value::logical(false));
  snapshots_.push_back(button_row());
  EXPECT_EQ(snapshots_, (std::vector<std::string>{".nnnnnn.\n", ".nnnnnn.\n"}));
}

// A second button ends the exact condition: the button shows released while both are down and
// pressed again when the second goes up; releasing the first then ends the tracking inside.
TEST_F(Tracking, ASecondButtonPressedShowsTheButtonReleased) {
  driver().set_buttons(0x01);
  snapshot_at(1'000);
  buttons_at(2'000, 0x03);
  snapshot_at(3'000);
  buttons_at(4'000, 0x01);
  snapshot_at(5'000);
  buttons_at(6'000, 0x00);
  EXPECT_EQ(track(1), Value::logical(true));
  EXPECT_EQ(snapshots_, (std::vector<std::string>{".pppppp.\n", ".nnnnnn.\n", ".pppppp.\n"}));
  EXPECT_EQ(button_row(), ".nnnnnn.\n");
}

TEST_F(Tracking, OutsideAtTheStartReturnsFalseAtOnceAndPaintsNothing) {
  point_at(6, 12);
  driver().set_buttons(0x01);
  const std::uint64_t before = machine().now_picoseconds();
  EXPECT_EQ(track(1), Value::logical(false));
  EXPECT_EQ(button_row(), "........\n");
  EXPECT_EQ(machine().now_picoseconds() - before, call_cost_picoseconds()) << "one hit test";
}

TEST_F(Tracking, TheStartTestIncludesTheExactButtonCondition) {
  driver().set_buttons(0x03);  // mask 1, but left and right are down
  EXPECT_EQ(track(1), Value::logical(false));
  EXPECT_EQ(button_row(), "........\n");
}

TEST_F(Tracking, ZeroAttributesNeverPaint) {
  driver().set_buttons(0x01);
  move_at(2'000, 8, 12);
  move_at(4'000, 5, 12);
  buttons_at(6'000, 0x00);
  EXPECT_EQ(track(1, 0, 0), Value::logical(true));
  EXPECT_EQ(button_row(), "........\n");
}

// The start test includes the exact condition: with mask 1 and nothing held the pointer is
// not inside. Mask 0 is never held, so the routine only paints normal and reports inside.
TEST_F(Tracking, WithoutAHeldButtonOnlyMaskZeroReportsInside) {
  EXPECT_EQ(track(1), Value::logical(false));
  EXPECT_EQ(button_row(), "........\n");
  EXPECT_EQ(track(0), Value::logical(true));
  EXPECT_EQ(button_row(), ".nnnnnn.\n");
  point_at(4, 12);
  EXPECT_EQ(track(0), Value::logical(false));
}

TEST_F(Tracking, AHeadlessWaitThatNothingCanEndStalls) {
  driver().set_buttons(0x01);
  EXPECT_THROW(track(1), MouseWaitStall);
  EXPECT_EQ(button_row(), ".pppppp.\n");
  EXPECT_EQ(driver().hide_count(), 1);
}

// The last scheduled change may land during any one of the polls of a waiting loop, the
// second of two included: it is never taken for a stall. Released outside, at every point of
// a few polls' time, and released inside in the same way.
TEST_F(Tracking, ALastChangeBetweenTwoPollsIsNoStall) {
  const std::uint64_t cost = call_cost_picoseconds();
  for (const bool outside : {true, false}) {
    for (std::uint64_t offset = 0; offset < 4 * cost; offset += cost / 8) {
      point_at(5, 12);
      driver().set_buttons(0x01);
      const std::uint64_t now = machine().now_picoseconds();
      if (outside) driver().schedule_position((now + 1'000'000'000) / 1000, 12 * 8, 8 * 8);
      driver().schedule_buttons((now + 2'000'000'000 + offset) / 1000, 0x00);
      Value result;
      EXPECT_NO_THROW(result = track(1)) << "offset " << offset << (outside ? " outside" : "");
      EXPECT_EQ(result, Value::logical(!outside)) << "offset " << offset;
      EXPECT_EQ(driver().hide_count(), 1);
    }
  }
}

TEST_F(Tracking, PaintingPastThePageWritesOnlyVideoMemory) {
  point_at(0, 0);
  const auto counters = machine().memory_counters();
  EXPECT_EQ(
      program_.call("MT_INAREAD", {Value::integer(0), Value::integer(0), Value::integer(0),
                                   Value::integer(-1), Value::integer(-1), Value::integer(0x1F)}),
      Value::logical(true));
  EXPECT_EQ(machine().memory_counters().refused_writes, counters.refused_writes);
  EXPECT_EQ(attribute_plane(machine(), {24, 78, 24, 79}, legend), "nn\n");
}

// Without a driver the position query reports the top-left cell and no buttons.
TEST_F(Tracking, WithoutAMouseItReportsTheTopLeftCell) {
  Program program({.mouse_buttons = 0});
  program.call("VID_INIT");
  const auto call = [&](int top) {
    return program.call(
        "MT_INAREAD", {Value::integer(0), Value::integer(top), Value::integer(0), Value::integer(2),
                       Value::integer(5), Value::integer(0x1F), Value::integer(0x70)});
  };
  EXPECT_EQ(call(0), Value::logical(true));
  EXPECT_EQ(attribute_plane(program.machine(), {0, 0, 0, 6}, legend), "nnnnnn.\n");
  EXPECT_EQ(call(1), Value::logical(false));
}

}  // namespace
}  // namespace doslayer::hot_areas
