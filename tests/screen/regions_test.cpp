#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "layer/screen/regions.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "program/program.hpp"
#include "support/screen_picture.hpp"

namespace doslayer::screen {
namespace {

using host::Value;
using testing::attribute_plane;
using testing::picture;
using testing::text_plane;

const testing::Legend legend{{'.', 0x07}, {'#', 0x1F}, {'r', 0x70}, {'g', 0x2E}, {'y', 0x1E}};

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int value : values) out += static_cast<char>(value);
  return out;
}

// A program with VID_INIT done and a 3 x 4 picture at rows 5-7, columns 10-13. Every call checks
// that the host's live-block count is the same after it as before.
class Regions : public ::testing::Test {
 protected:
  Regions() {
    program_.call("VID_INIT");
    testing::paint(machine(), 5, 10, "abcd\nefgh\nijkl", "##rr\n#gg#\nrrrr", legend);
  }
  Value call(std::string_view routine, std::vector<Value> parameters = {}) {
    const std::size_t blocks = program_.host().live_blocks();
    Value result = program_.call(routine, parameters);
    EXPECT_EQ(program_.host().live_blocks(), blocks) << routine;
    return result;
  }
  std::string save(std::vector<Value> parameters = {}) {
    return call("SAVE_SCRN", std::move(parameters)).bytes();
  }
  void clear() {
    testing::paint(machine(), 0, 0, std::string(80, ' '), std::string(80, '.'), legend);
  }
  void clear_all() {
    for (int row = 0; row < 25; ++row) {
      testing::paint(machine(), row, 0, std::string(80, '-'), std::string(80, '.'), legend);
    }
  }
  pc::Machine& machine() { return program_.machine(); }
  std::string cells_of(const std::string& region) { return region.substr(10); }

  Program program_;
};

Value integer(int value) {
  return Value::integer(value);
}

TEST_F(Regions, TheWholeScreenAndOneCell) {
  const std::string whole = save();
  ASSERT_EQ(whole.size(), 4010u);
  EXPECT_EQ(whole.substr(0, 10), bytes({0xFF, 1, 1, 25, 80, 26, 81, 2, 1, 1}));
  const auto memory = machine().video_memory();
  EXPECT_EQ(cells_of(whole), std::string(memory.begin(), memory.begin() + 4000));

  const std::string one = save({integer(5), integer(10), integer(5), integer(10)});
  EXPECT_EQ(one, bytes({0xFF, 6, 11, 6, 11, 2, 2, 2, 1, 1, 'a', 0x1F}));
}

TEST_F(Regions, TheCountDecidesWhatIsRead) {
  struct Case {
    const char* what;
    std::vector<Value> parameters;
    std::string header;
  };
  const std::vector<Case> cases{
      {"none", {}, bytes({0xFF, 1, 1, 25, 80, 26, 81, 2, 1, 1})},
      {"six: all ignored", std::vector<Value>(6, integer(3)),
       bytes({0xFF, 1, 1, 25, 80, 26, 81, 2, 1, 1})},
      {"top only", {integer(2)}, bytes({0xFF, 3, 1, 25, 80, 24, 81, 2, 1, 1})},
      {"NILs within the count read as 0",
       {Value::nil(), Value::nil(), Value::nil()},
       bytes({0xFF, 1, 1, 1, 80, 2, 81, 2, 1, 1})},
      {"a NIL source is the screen",
       {integer(5), integer(10), integer(5), integer(11), Value::nil()},
       bytes({0xFF, 6, 11, 6, 12, 2, 3, 2, 1, 1})},
      {"a numeric source is the screen",
       {integer(5), integer(10), integer(5), integer(11), integer(7)},
       bytes({0xFF, 6, 11, 6, 12, 2, 3, 2, 1, 1})},
  };
  for (const Case& each : cases) {
    const std::string region = save(each.parameters);
    EXPECT_EQ(region.substr(0, 10), each.header) << each.what;
  }
  EXPECT_EQ(cells_of(save({integer(5), integer(10), integer(5), integer(11), integer(7)})),
            bytes({'a', 0x1F, 'b', 0x1F}));
}

TEST_F(Regions, CuttingCountsFromTheSavedRectangle) {
  const std::string saved = save({integer(5), integer(10), integer(9), integer(19)});
  clear_all();
  const std::string cut =
      save({integer(0), integer(1), integer(1), integer(2), Value::string(saved)});
  EXPECT_EQ(cut, bytes({0xFF, 1, 2, 2, 3, 3, 3, 2, 1, 1}) +
                     bytes({'b', 0x1F, 'c', 0x70, 'f', 0x2E, 'g', 0x2E}));
}

TEST_F(Regions, RestoringAtTheSavedPlaceOrMoved) {
  const std::string saved = save({integer(5), integer(10), integer(7), integer(13)});
  struct Case {
    std::vector<Value> extra;
    int row;
    int column;
  };
  const std::vector<Case> cases{
      {{}, 5, 10},
      {{integer(3)}, 3, 10},
      {{integer(3), integer(7)}, 3, 7},
      {{integer(3), integer(7), integer(0)}, 5, 10},  // four parameters: the saved place
  };
  for (const Case& each : cases) {
    clear_all();
    std::vector<Value> parameters{Value::string(saved)};
    parameters.insert(parameters.end(), each.extra.begin(), each.extra.end());
    EXPECT_TRUE(call("REST_SCRN", parameters).is_nil());
    const testing::Rectangle area{each.row - 1, each.column - 1, each.row + 3, each.column + 4};
    EXPECT_EQ(text_plane(machine(), area), picture(R"(
------
-abcd-
-efgh-
-ijkl-
------
)")) << each.row
     << "," << each.column;
    EXPECT_EQ(attribute_plane(machine(), area, legend), picture(R"(
......
.##rr.
.#gg#.
.rrrr.
......
)"));
  }
}

TEST_F(Regions, WithoutTheMarkNothingIsRestored) {
  std::string unmarked = save({integer(5), integer(10), integer(7), integer(13)});
  unmarked[0] = '\x7F';
  clear_all();
  const auto before = machine().memory_counters().video_writes;
  call("REST_SCRN", {Value::string(unmarked)});
  call("REST_SCRN", {integer(0xFF)});
  call("REST_SCRN", {Value::string("")});
  call("REST_SCRN", {Value::string(bytes({0xFF, 1, 1}))});  // shorter than a header
  call("REST_SCRN", {Value::string(bytes({0xFF, 1, 1, 1, 1, 0, 0, 2, 1, 1}))});  // no cells
  call("REST_SCRN");
  EXPECT_EQ(machine().memory_counters().video_writes, before);
  EXPECT_EQ(machine().mouse_driver()->hide_count(), 1) << "hides and shows are paired";
}

// Cells that would land off the screen are not written, and a row never runs on into the next.
TEST_F(Regions, RestoringPartlyOffTheScreenWritesThePartThatFits) {
  const std::string saved = save({integer(5), integer(10), integer(7), integer(13)});
  clear_all();
  call("REST_SCRN", {Value::string(saved), integer(23), integer(78)});
  call("REST_SCRN", {Value::string(saved), integer(-1), integer(-2)});
  call("REST_SCRN", {Value::string(saved), integer(300), integer(-300)});
  call("REST_SCRN", {Value::string(saved), integer(-32768), integer(32767)});
  EXPECT_EQ(text_plane(machine(), {0, 0, 2, 3}), picture(R"(
gh--
kl--
----
)"));
  EXPECT_EQ(text_plane(machine(), {22, 76, 24, 79}) + text_plane(machine(), {23, 0, 24, 1}),
            picture(R"(
----
--ab
--ef
--
--
)"));
  EXPECT_EQ(machine().memory_counters().refused_writes, 0u);
}

TEST_F(Regions, AStringShorterThanItsHeaderRestoresTheCellsItHolds) {
  const std::string saved = save({integer(5), integer(10), integer(7), integer(13)});
  clear_all();
  call("REST_SCRN", {Value::string(saved.substr(0, 10 + 2 * 5 + 1)), integer(0), integer(0)});
  EXPECT_EQ(text_plane(machine(), {0, 0, 2, 4}), picture(R"(
abcd-
e----
-----
)"));
}

// The decided rectangles: one that has no SavedRegion gives the empty string; cells outside
// the screen, the source region or the source string keep the blank fill, a space in colour 1.
TEST_F(Regions, RectanglesThatCannotBeSavedOrDoNotFit) {
  const std::vector<Value> setting{Value::string("GR+/B")};
  program_.host().call_function("SETCOLOR", setting);
  const std::vector<std::vector<Value>> unsaveable{
      {integer(5), integer(5), integer(4), integer(5)},      // bottom above top
      {integer(5), integer(5), integer(5), integer(4)},      // right left of left
      {integer(-2), integer(0), integer(0), integer(0)},     // below -1
      {integer(0), integer(-2), integer(0), integer(0)},     // below -1
      {integer(0), integer(0), integer(255), integer(0)},    // above 254
      {integer(0), integer(0), integer(0), integer(254)},    // 255 columns
      {integer(0), integer(0), integer(200), integer(200)},  // more than a host string holds
  };
  for (const auto& parameters : unsaveable) EXPECT_EQ(save(parameters), "");

  EXPECT_EQ(save({integer(254), integer(254), integer(254), integer(254)}),
            bytes({0xFF, 255, 255, 255, 255, 2, 2, 2, 1, 1, ' ', 0x1E}));
  testing::paint(machine(), 23, 78, "wx\nyz", "##\n##", legend);
  EXPECT_EQ(cells_of(save({integer(23), integer(78), integer(25), integer(80)})),
            bytes({'w', 0x1F, 'x', 0x1F, ' ', 0x1E, 'y', 0x1F, 'z', 0x1F, ' ', 0x1E, ' ', 0x1E, ' ',
                   0x1E, ' ', 0x1E}));

  const std::string source = save({integer(5), integer(10), integer(6), integer(11)});  // ab/ef
  const std::string blank = bytes({' ', 0x1E});
  EXPECT_EQ(cells_of(save({integer(1), integer(1), integer(2), integer(2), Value::string(source)})),
            bytes({'f', 0x2E}) + blank + blank + blank);
  EXPECT_EQ(cells_of(save({integer(0), integer(0), integer(1), integer(1),
                           Value::string(source.substr(0, 10 + 3))})),
            bytes({'a', 0x1F}) + blank + blank + blank);
  EXPECT_EQ(cells_of(save(
                {integer(0), integer(0), integer(0), integer(1), Value::string(bytes({0xFF, 1}))})),
            blank + blank);
  EXPECT_EQ(cells_of(save({integer(0), integer(0), integer(0), integer(1), Value::string("")})),
            blank + blank);
}

// A pop-up's margin at the screen's edge: top or left -1 is stored as 0 in the header and read
// back as -1, so the region restores exactly where it was, its off-screen cells dropped.
TEST_F(Regions, ARectangleFromRowOrColumnMinusOneRestoresExactly) {
  const std::vector<Value> setting{Value::string("GR+/B")};
  program_.host().call_function("SETCOLOR", setting);
  testing::paint(machine(), 0, 0, "AB\nCD", "#r\ng#", legend);
  struct Case {
    int top, left, bottom, right;
    std::string header;
    std::string cells;
  };
  const std::string blank = bytes({' ', 0x1E});
  const std::vector<Case> cases{
      {-1, -1, 1, 1, bytes({0xFF, 0, 0, 2, 2, 4, 4, 2, 1, 1}),
       blank + blank + blank + blank + bytes({'A', 0x1F, 'B', 0x70}) + blank +
           bytes({'C', 0x2E, 'D', 0x1F})},
      {-1, 0, 0, 1, bytes({0xFF, 0, 1, 1, 2, 3, 3, 2, 1, 1}),
       blank + blank + bytes({'A', 0x1F, 'B', 0x70})},
      {0, -1, 1, 0, bytes({0xFF, 1, 0, 2, 1, 3, 3, 2, 1, 1}),
       blank + bytes({'A', 0x1F}) + blank + bytes({'C', 0x2E})},
  };
  for (const Case& c : cases) {
    testing::paint(machine(), 0, 0, "AB\nCD", "#r\ng#", legend);
    const std::string saved =
        save({integer(c.top), integer(c.left), integer(c.bottom), integer(c.right)});
    ASSERT_GE(saved.size(), 10u) << c.top << "," << c.left;
    EXPECT_EQ(saved.substr(0, 10), c.header) << c.top << "," << c.left;
    EXPECT_EQ(cells_of(saved), c.cells) << c.top << "," << c.left;
    clear_all();
    call("REST_SCRN", {Value::string(saved)});
    EXPECT_EQ(text_plane(machine(), {0, 0, 2, 2}), c.top == -1 && c.left == 0   ? "AB-\n---\n---\n"
                                                   : c.left == -1 && c.top == 0 ? "A--\nC--\n---\n"
                                                                                : "AB-\nCD-\n---\n")
        << c.top << "," << c.left;
    EXPECT_EQ(machine().memory_counters().refused_writes, 0u);
  }
  // Cut from a source the same way: the cells outside the source keep the blank fill.
  const std::string source = save({integer(0), integer(0), integer(1), integer(1)});
  EXPECT_EQ(
      cells_of(save({integer(-1), integer(-1), integer(0), integer(0), Value::string(source)})),
      blank + blank + blank + bytes({'A', 0x1F}));
}

TEST_F(Regions, WhenHostMemoryRunsOutTheResultIsEmpty) {
  program_.host().set_memory_budget(4009);
  EXPECT_EQ(save(), "");
  EXPECT_EQ(save({integer(0), integer(0), integer(0), integer(0)}).size(), 12u);
  EXPECT_EQ(machine().mouse_driver()->hide_count(), 1);
}

// The cursor bracket is balanced however a routine ends: when GET_SETCOL raises inside
// SAVE_SCRN, and when a scheduled event raises at any of the driver calls of a drawing routine
// (its error arrives as the call is charged, before the driver serves it).
TEST_F(Regions, ARaisingCallBackLeavesThePointerAsItWas) {
  pc::MouseDriver& driver = *machine().mouse_driver();
  pc::Registers show{.ax = 1};
  machine().interrupt(0x33, show);
  ASSERT_EQ(driver.hide_count(), 0);

  program_.host().register_function("GET_SETCOL", [](host::Host&, std::span<const Value>) {
    throw std::runtime_error("colours are not ready");
    return Value::nil();
  });
  EXPECT_THROW(program_.call("SAVE_SCRN", {integer(0), integer(0), integer(1), integer(1)}),
               std::runtime_error);
  EXPECT_EQ(driver.hide_count(), 0);
  EXPECT_TRUE(driver.cursor_drawn());
  program_.host().register_function(
      "GET_SETCOL", [](host::Host&, std::span<const Value>) { return Value::nil(); });

  const std::string saved = save({integer(5), integer(10), integer(7), integer(13)});
  struct Case {
    const char* routine;
    std::vector<Value> parameters;
  };
  const std::vector<Case> cases{
      {"SAVE_SCRN", {integer(0), integer(0), integer(1), integer(1)}},
      {"REST_SCRN", {Value::string(saved)}},
      {"SCR_SETATT", {integer(0), integer(0), integer(1), integer(1), integer(0x1F)}},
      {"ATSAY", {integer(1), integer(1), Value::string("text")}},
      {"ABOX", {integer(2), integer(2), integer(6), integer(20)}},
  };
  const std::uint64_t cost = machine().cpu().cost_picoseconds(pc::BusyLoop::mouse_driver_call);
  for (const Case& c : cases) {
    // The event falls due at the first, the second, ... driver call of the routine, until the
    // routine ends before it.
    for (std::uint64_t call = 0;; ++call) {
      auto armed = std::make_shared<bool>(true);
      const std::uint64_t at = (machine().now_picoseconds() + call * cost) / 1000 + 1;
      machine().schedule_at(at, [armed](pc::Machine&) {
        if (*armed) throw std::runtime_error("an event's error");
      });
      bool raised = false;
      try {
        program_.call(c.routine, c.parameters);
      } catch (const std::runtime_error&) {
        raised = true;
      }
      *armed = false;
      EXPECT_EQ(driver.hide_count(), 0) << c.routine << " at call " << call;
      if (!raised) break;
      ASSERT_LT(call, 20u) << c.routine;
    }
  }
}

// The pointer's drawn cursor changes the cell under it in video memory; the hide before the
// copy puts the real cell back, so the region holds what the screen shows without the pointer.
TEST_F(Regions, TheCursorBracketKeepsThePointerOutOfASavedRegion) {
  pc::MouseDriver& driver = *machine().mouse_driver();
  driver.set_position(11 * 8, 5 * 8);  // over the 'b' at row 5, column 11
  pc::Registers show{.ax = 1};
  machine().interrupt(0x33, show);
  ASSERT_NE(machine().read_byte(0xB800, (5 * 80 + 11) * 2 + 1), 0x1F) << "the cursor is drawn";

  const std::string saved = save({integer(5), integer(10), integer(5), integer(13)});
  EXPECT_EQ(cells_of(saved), bytes({'a', 0x1F, 'b', 0x1F, 'c', 0x70, 'd', 0x70}));

  // Restoring over the pointer: the driver draws its cursor over the new cells, and when the
  // pointer moves away they are what was restored.
  clear_all();
  call("REST_SCRN", {Value::string(saved)});
  driver.set_position(600, 180);
  EXPECT_EQ(text_plane(machine(), {5, 10, 5, 13}), picture("abcd\n"));
  EXPECT_EQ(attribute_plane(machine(), {5, 10, 5, 13}, legend), picture("##rr\n"));
}

TEST(StoredScreens, FourThousandBytesTheSameOnEveryCall) {
  Program program;
  for (const char* routine : {"INTRO", "GOODBYE"}) {
    const Value first = program.call(routine);
    EXPECT_EQ(first.bytes().size(), 4000u) << routine;
    EXPECT_EQ(program.call(routine), first) << routine;
    EXPECT_EQ(program.call(routine, {integer(1), Value::string("x")}), first) << routine;
  }
  EXPECT_NE(program.call("INTRO"), program.call("GOODBYE"));
}

TEST(StoredScreens, TheIntroductionShowsTheName) {
  Program program;
  program.call("VID_INIT");
  const std::string image = program.call("INTRO").bytes();
  program.machine().write_block(
      0xB800, 0, {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()});
  EXPECT_EQ(text_plane(program.machine(), {0, 0, 6, 79}), picture(R"(
╔══════════════════════════════╡ welcome ╞═════════════════════════════════════╗
║                                                                              ║
║             ██                  ██                                           ║
║             ██                  ██                                           ║
║         ▄█████  ▄████▄  ▄████▀  ██    ▄████▄  ██  ██  ▄████▄  ██▄██▀         ║
║         ██  ██  ██  ██  ▀████▄  ██    ▄▄▄▄██  ▀████▀  ██▀▀▀▀  ██             ║
║         ▀█████  ▀████▀  ▄████▀  ▀██▀  ▀█████   ▄██▀   ▀████▀  ██             ║
)"));
  const testing::Legend colours{{'f', 0x1B}, {'c', 0x17}, {'t', 0x1E}, {'w', 0x1F}};
  EXPECT_EQ(
      attribute_plane(program.machine(), {4, 0, 4, 79}, colours),
      picture(
          "fcccccccccttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttcccccccccf\n"));
}

}  // namespace
}  // namespace doslayer::screen
