#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "layer/screen/boxes.hpp"
#include "pc/bios/mouse_driver.hpp"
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

// '.' the power-on screen, '#' colour 1 of the list below, 's' the default shadow.
const testing::Legend legend{{'.', 0x07}, {'#', 0x1F}, {'s', 0x08}, {'r', 0x70},
                             {'0', 0x00}, {'g', 0x2E}, {'t', 0x0F}, {'h', 0x1E},
                             {'d', 0x3F}, {'D', 0x78}, {'b', 0x4F}};

std::string repeat(const std::string& piece, int times) {
  std::string result;
  for (int index = 0; index < times; ++index) result += piece;
  return result;
}

std::vector<Value> numbers(std::initializer_list<int> values) {
  std::vector<Value> result;
  for (const int value : values) result.push_back(Value::integer(value));
  return result;
}

class Boxes : public ::testing::Test {
 protected:
  explicit Boxes(const pc::MachineConfig& config = {}) : program_(config) {
    program_.call("VID_INIT");
    set_colours("W+/B,N/W");
  }
  void set_colours(const std::string& setting) {
    const std::array<Value, 1> argument{Value::string(setting)};
    program_.host().call_function("SETCOLOR", argument);
  }
  Value call(std::string_view routine, const std::vector<Value>& parameters = {}) {
    return program_.call(routine, parameters);
  }
  pc::Machine& machine() { return program_.machine(); }
  std::string text(Rectangle area) { return text_plane(machine(), area); }
  std::string attributes(Rectangle area) { return attribute_plane(machine(), area, legend); }
  std::uint64_t driver_calls_during(const std::function<void()>& action) {
    const std::uint64_t start = machine().now_picoseconds();
    action();
    return (machine().now_picoseconds() - start) /
           machine().cpu().cost_picoseconds(pc::BusyLoop::mouse_driver_call);
  }

  Program program_;
};

TEST_F(Boxes, TheDefaultBoxCoversTheScreenInColourOne) {
  const std::string edge = repeat("─", 78);
  const std::string inside = "│" + std::string(78, ' ') + "│\n";
  const std::string all_colour_one = repeat(std::string(80, '#') + "\n", 25);
  // Ten parameters or more are all ignored.
  for (const auto& parameters : {numbers({}), numbers({1, 1, 5, 5, 7, 7, 7, 3, 0x70, 1})}) {
    call("ABOX", parameters);
    EXPECT_EQ(text({0, 0, 1, 79}) + text({23, 0, 24, 79}),
              "┌" + edge + "┐\n" + inside + inside + "└" + edge + "┘\n")
        << parameters.size() << " parameters";
    EXPECT_EQ(attributes({0, 0, 24, 79}), all_colour_one) << "no shadow";
  }
}

TEST_F(Boxes, FrameStringsAreCopiedUpToNineCharactersAndTheirFirstNul) {
  struct Case {
    const char* what;
    Value frame;
    const char* text;
    const char* attributes;
    std::uint8_t bottom_left;  // the raw byte: a character 0 shows as a blank in the picture
  };
  const char* const whole = "\n#######\n#######\n#######\n#######\n";
  const char* const kept = "\n#######\n#rrrrr#\n#rrrrr#\n#######\n";
  const Case cases[] = {
      {"eight characters leave the interior", Value::string("12345678"),
       "\n1222223\n8abcde4\n8fghij4\n7666665\n", kept, '7'},
      {"past nine only the first nine count", Value::string("123456789XYZ"),
       "\n1222223\n8999994\n8999994\n7666665\n", whole, '7'},
      {"a short string draws character 0", Value::string("+-+"),
       "\n+-----+\n abcde \n fghij \n       \n", kept, 0},
      {"a NUL ends the copy",
       Value::string(std::string("12\0"
                                 "456789",
                                 9)),
       "\n122222 \n abcde \n fghij \n       \n", kept, 0},
      {"NIL keeps the default frame", Value::nil(), "\n┌─────┐\n│     │\n│     │\n└─────┘\n", whole,
       0xC0},
      {"a number keeps the default frame", Value::integer(65),
       "\n┌─────┐\n│     │\n│     │\n└─────┘\n", whole, 0xC0},
  };
  for (const Case& each : cases) {
    testing::paint(machine(), 2, 11, "abcde\nfghij", "rrrrr\nrrrrr", legend);
    call("ABOX", {Value::integer(1), Value::integer(10), Value::integer(4), Value::integer(16),
                  each.frame});
    EXPECT_EQ(text({1, 10, 4, 16}), picture(each.text)) << each.what;
    EXPECT_EQ(attributes({1, 10, 4, 16}), picture(each.attributes)) << each.what;
    EXPECT_EQ(machine().read_byte(0xB800, 4 * 160 + 10 * 2), each.bottom_left) << each.what;
  }
}

TEST_F(Boxes, OnlyMinusOneSelectsADefaultAttribute) {
  struct Case {
    std::vector<Value> parameters;
    const char* attributes;
  };
  const Value frame = Value::string("+-+|+-+|.");
  const Case cases[] = {
      {{Value::integer(0), Value::integer(0), Value::integer(2), Value::integer(3), frame,
        Value::integer(-1), Value::integer(0x2E)},
       "\n####\n#gg#\n####\n"},
      {{Value::integer(0), Value::integer(0), Value::integer(2), Value::integer(3), frame,
        Value::integer(0x170)},
       "\nrrrr\nrrrr\nrrrr\n"},
      {{Value::integer(0), Value::integer(0), Value::integer(2), Value::integer(3), frame,
        Value::integer(0x70), Value::integer(0xFFFF)},
       "\nrrrr\nrrrr\nrrrr\n"},
      // A NIL within the count reads as 0: attribute 0, not colour 1.
      {{Value::integer(0), Value::integer(0), Value::integer(2), Value::integer(3), frame,
        Value::nil()},
       "\n0000\n0000\n0000\n"},
      {{Value::integer(0), Value::integer(0), Value::integer(2), Value::integer(3), frame,
        Value::integer(0x1F), Value::integer(-2)},
       "\n####\n#??#\n####\n"},
  };
  for (const Case& each : cases) {
    call("ABOX", each.parameters);
    EXPECT_EQ(attributes({0, 0, 2, 3}), picture(each.attributes)) << each.parameters.size();
  }
}

TEST_F(Boxes, EqualEdgesGiveTwoColumnsOrTwoRows) {
  call("ABOX", numbers({1, 1, 4, 1}));
  call("ABOX", numbers({1, 4, 1, 8}));
  call("ABOX", numbers({6, 1, 6, 1}));
  EXPECT_EQ(text({0, 0, 7, 9}), picture(R"(
          
 ┌┐ ┌───┐ 
 ││ └───┘ 
 ││       
 └┘       
          
 ┌┐       
 └┘       
)"));
}

// Each shadow position around boxes in the middle of the screen and against each edge. The
// pictures show the box ('#') and its shadow ('s') in the rows and columns around it.
TEST_F(Boxes, ShadowStripsAtEveryPositionInTheMiddleAndAtTheEdges) {
  struct Case {
    const char* where;
    std::initializer_list<int> box;  // top, left, bottom, right
    int position;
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
       2,
       middle,
       "\n........\n........\n..####..\n..####..\n..####..\n..ssss..\n........\n"},
      {"middle",
       {2, 2, 4, 5},
       3,
       middle,
       "\n........\n........\n..####..\n..####s.\n..####s.\n...ssss.\n........\n"},
      {"middle",
       {2, 2, 4, 5},
       4,
       middle,
       "\n........\n........\n.s####..\n.s####..\n.s####..\n........\n........\n"},
      {"middle",
       {2, 2, 4, 5},
       5,
       middle,
       "\n........\n........\n..####..\n..####..\n..####..\n........\n........\n"},
      {"middle",
       {2, 2, 4, 5},
       6,
       middle,
       "\n........\n........\n..####s.\n..####s.\n..####s.\n........\n........\n"},
      {"middle",
       {2, 2, 4, 5},
       7,
       middle,
       "\n........\n.ssss...\n.s####..\n.s####..\n..####..\n........\n........\n"},
      {"middle",
       {2, 2, 4, 5},
       8,
       middle,
       "\n........\n..ssss..\n..####..\n..####..\n..####..\n........\n........\n"},
      {"middle",
       {2, 2, 4, 5},
       9,
       middle,
       "\n........\n...ssss.\n..####s.\n..####s.\n..####..\n........\n........\n"},
      {"left edge", {2, 0, 4, 3}, 1, {1, 0, 5, 5}, "\n......\n####..\n####..\n####..\nssss..\n"},
      {"left edge", {2, 0, 4, 3}, 4, {1, 0, 5, 5}, "\n......\n####..\n####..\n####..\n......\n"},
      {"left edge", {2, 0, 4, 3}, 7, {1, 0, 5, 5}, "\nssss..\n####..\n####..\n####..\n......\n"},
      {"right edge",
       {2, 76, 4, 79},
       3,
       {1, 74, 5, 79},
       "\n......\n..####\n..####\n..####\n..ssss\n"},
      {"right edge",
       {2, 76, 4, 79},
       6,
       {1, 74, 5, 79},
       "\n......\n..####\n..####\n..####\n......\n"},
      {"right edge",
       {2, 76, 4, 79},
       9,
       {1, 74, 5, 79},
       "\n..ssss\n..####\n..####\n..####\n......\n"},
      {"bottom edge",
       {22, 2, 24, 5},
       1,
       {21, 0, 24, 7},
       "\n........\n..####..\n.s####..\n.s####..\n"},
      {"bottom edge",
       {22, 2, 24, 5},
       2,
       {21, 0, 24, 7},
       "\n........\n..####..\n..####..\n..####..\n"},
      {"bottom edge",
       {22, 2, 24, 5},
       3,
       {21, 0, 24, 7},
       "\n........\n..####..\n..####s.\n..####s.\n"},
      {"top edge", {0, 2, 2, 5}, 7, {0, 0, 3, 7}, "\n.s####..\n.s####..\n.s####..\n........\n"},
      {"top edge", {0, 2, 2, 5}, 8, {0, 0, 3, 7}, "\n..####..\n..####..\n..####..\n........\n"},
      {"top edge", {0, 2, 2, 5}, 9, {0, 0, 3, 7}, "\n..####s.\n..####s.\n..####s.\n........\n"},
      {"top-left corner", {0, 0, 1, 2}, 7, {0, 0, 2, 3}, "\n###.\n###.\n....\n"},
      {"bottom-right corner", {23, 77, 24, 79}, 3, {22, 76, 24, 79}, "\n....\n.###\n.###\n"},
  };
  for (const Case& each : cases) {
    Program program;
    program.call("VID_INIT");
    std::vector<Value> parameters = numbers(each.box);
    parameters.push_back(Value::string("+-+|+-+|#"));
    for (const int value : {0x1F, 0x1F, each.position}) parameters.push_back(Value::integer(value));
    program.call("ABOX", parameters);
    EXPECT_EQ(attribute_plane(program.machine(), each.area, legend), picture(each.attributes))
        << each.where << ", position " << each.position;
    // SHADOW paints the same strips onto a box already on the screen.
    Program shadowed;
    shadowed.call("VID_INIT");
    shadowed.call("ABOX", std::vector<Value>(parameters.begin(), parameters.end() - 1));
    std::vector<Value> shadow = numbers(each.box);
    shadow.push_back(Value::integer(each.position));
    shadowed.call("SHADOW", shadow);
    EXPECT_EQ(attribute_plane(shadowed.machine(), each.area, legend), picture(each.attributes))
        << "SHADOW " << each.where << ", position " << each.position;
  }
}

TEST_F(Boxes, TheShadowKeepsCharacters) {
  testing::paint(machine(), 3, 0, "abcdef", "rrrrrr", legend);
  call("ABOX",
       {Value::integer(0), Value::integer(1), Value::integer(2), Value::integer(4), Value::nil(),
        Value::integer(0x1F), Value::integer(-1), Value::integer(3), Value::integer(0x2E)});
  EXPECT_EQ(text({0, 0, 3, 5}), picture(R"(
 ┌──┐ 
 │  │ 
 └──┘ 
abcdef
)"));
  EXPECT_EQ(attributes({0, 0, 3, 5}), picture(R"(
.####.
.####g
.####g
rrgggg
)"));
}

TEST_F(Boxes, AbShadowAndAbShadowaChangeTheDefaultsOnlyWithOneParameter) {
  EXPECT_EQ(call("AB_SHADOW", numbers({3})), Value::integer(0));
  EXPECT_EQ(call("AB_SHADOW"), Value::integer(3));
  EXPECT_EQ(call("AB_SHADOW", numbers({6, 4})), Value::integer(3));
  EXPECT_EQ(call("AB_SHADOW", {Value::string("x")}), Value::integer(3)) << "stores 0";
  EXPECT_EQ(call("AB_SHADOW", numbers({-1})), Value::integer(0));
  EXPECT_EQ(call("AB_SHADOW", numbers({3})), Value::integer(-1)) << "stored unchanged";
  EXPECT_EQ(call("AB_SHADOWA", numbers({0x2E})), Value::integer(8));
  EXPECT_EQ(call("AB_SHADOWA", {}), Value::integer(0x2E));

  // A box of fewer than eight parameters now gets a below-right shadow in 0x2E ...
  call("ABOX", numbers({1, 1, 2, 3}));
  // ... while a ninth parameter overrides the attribute, and position 5 or -1 turns it off.
  call("ABOX", numbers({1, 6, 2, 8, 0, 0x1F, 0x1F, 3, 0x70}));
  call("ABOX", numbers({1, 11, 2, 13, 0, 0x1F, 0x1F, 5}));
  call("ABOX", numbers({1, 16, 2, 18, 0, 0x1F, 0x1F, -1}));
  EXPECT_EQ(attributes({1, 0, 3, 19}), picture(R"(
.###..###..###..###.
.###g.###r.###..###.
..ggg..rrr..........
)"));
}

TEST_F(Boxes, ShadowReadsPositionAndAttributeByTheCount) {
  struct Case {
    std::vector<Value> parameters;
    const char* attributes;
  };
  const Case cases[] = {
      {numbers({1, 1, 1, 2}), "\n....\n....\n....\n"},
      {numbers({1, 1, 1, 2, 2}), "\n....\n....\n.ss.\n"},
      {numbers({1, 1, 1, 2, 2, 0x70}), "\n....\n....\n.rr.\n"},
      {numbers({1, 1, 1, 2, 2, 0x70, 1}), "\n....\n....\n....\n"},  // seven: position 0
      {numbers({1, 1, 1, 2, 0x108}), "\n.ss.\n....\n....\n"},       // low byte 8: above
      {numbers({1, 1, 1, 2, 10}), "\n....\n....\n....\n"},          // outside 1 to 9: none
      {numbers({1, 1, 1, 2, 0}), "\n....\n....\n....\n"},
  };
  for (const Case& each : cases) {
    Program program;
    program.call("VID_INIT");
    EXPECT_TRUE(program.call("SHADOW", each.parameters).is_nil());
    EXPECT_EQ(attribute_plane(program.machine(), {0, 0, 2, 3}, legend), picture(each.attributes))
        << each.parameters.size() << " parameters";
  }
}

TEST_F(Boxes, AtsayWritesInColourOneUnlessGivenExactlyFourParameters) {
  call("ATSAY", {Value::integer(0), Value::integer(1), Value::string("say")});
  call("ATSAY",
       {Value::integer(1), Value::integer(1), Value::string("four"), Value::integer(0x70)});
  call("ATSAY", {Value::integer(2), Value::integer(1), Value::string("five"), Value::integer(0x70),
                 Value::nil()});
  call("ATSAY", {Value::integer(3), Value::integer(1), Value::string(std::string("a\0b", 3))});
  call("ATSAY", {Value::integer(3), Value::integer(4), Value::integer(65)});
  EXPECT_EQ(text({0, 0, 3, 5}), picture(R"(
 say  
 four 
 five 
 a    
)"));
  EXPECT_EQ(attributes({0, 0, 3, 5}), picture(R"(
.###..
.rrrr.
.####.
.#....
)"));
}

TEST_F(Boxes, AtsayMakesTheCallBackEvenWithAnAttribute) {
  // The colour list is what GET_SETCOL stored last; a call that draws in parameter 4 still
  // refreshed it.
  set_colours("N/W");
  program_.state().colour.color_list.fill(0);
  call("ATSAY", {Value::integer(0), Value::integer(0), Value::string("x"), Value::integer(7)});
  EXPECT_EQ(std::string(program_.state().colour.color_list.data()).substr(0, 4), "N/W,");
}

TEST_F(Boxes, AboxMakesTheCallBackOnlyForFrameAttributeMinusOne) {
  auto& list = program_.state().colour.color_list;
  list.fill(0);
  call("ABOX", numbers({1, 1, 3, 3, 0, 0x1F}));
  EXPECT_EQ(list[0], '\0') << "a given frame attribute needs no lookup";
  call("ABOX", numbers({1, 1, 3, 3, 0, -1, 0x70}));
  EXPECT_EQ(std::string(list.data()).substr(0, 5), "W+/B,");
}

TEST_F(Boxes, ButtonsSelectedAndNot) {
  call("BDRAW", {Value::integer(1), Value::integer(1), Value::string("OK"), Value::logical(false)});
  call("BDRAW", {Value::integer(1), Value::integer(10), Value::string("Go"), Value::logical(true)});
  call("BDRAW", {Value::integer(4), Value::integer(1), Value::string("")});
  EXPECT_EQ(text({0, 0, 5, 17}), picture(R"(
                  
 < OK >▄  ► Go ◄▄ 
  ▀▀▀▀▀▀   ▀▀▀▀▀▀ 
                  
 <  >▄            
  ▀▀▀▀            
)"));
  EXPECT_EQ(attributes({0, 0, 5, 17}), picture(R"(
..................
.ttttttd..hhhhhhd.
..dddddd...dddddd.
..................
.ttttd............
..dddd............
)"));
}

TEST_F(Boxes, TheButtonShadowIsDarkGreyOnLightGrey) {
  for (const int text_slot : {0x70, 0x74, 0x7F, 0x4C}) {
    Program program;
    program.call("VID_INIT");
    program.call("CUA_TEXT", {Value::integer(text_slot)});
    program.call("BDRAW", {Value::integer(0), Value::integer(0), Value::string("x")});
    EXPECT_EQ(attribute_plane(program.machine(), {0, 0, 1, 5}, legend),
              picture(text_slot == 0x4C ? "\ntttttb\n.bbbbb\n" : "\ntttttD\n.DDDDD\n"))
        << text_slot;
  }
}

TEST_F(Boxes, EveryCallBalancesItsMouseBracket) {
  struct Case {
    const char* routine;
    std::vector<Value> parameters;
    std::uint64_t driver_calls;
  };
  const Case cases[] = {
      {"ABOX", numbers({1, 1, 5, 5}), 2},
      {"ABOX", numbers({1, 1, 5, 5, 0, 7, 7, 3}), 4},  // the shadow brackets again inside
      {"ABOX", numbers({5, 1, 1, 5}), 0},              // inverted: nothing
      {"SHADOW", numbers({1, 1, 5, 5, 3}), 2},
      {"SHADOW", numbers({1, 1, 5, 5, 11}), 0},
      {"ATSAY", {Value::integer(0), Value::integer(0), Value::string("")}, 0},
      {"ATSAY", {Value::integer(0), Value::integer(0), Value::string("x")}, 2},
      {"BDRAW", {Value::integer(0), Value::integer(0), Value::string("x")}, 10},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(driver_calls_during([&] { call(each.routine, each.parameters); }), each.driver_calls)
        << each.routine << " with " << each.parameters.size();
  }
  EXPECT_EQ(machine().mouse_driver()->hide_count(), 1);
}

// Boxes, shadows, strings and buttons given coordinates off the screen write only the cells on
// it: nothing in the rest of video memory (the other pages) and nothing refused.
TEST_F(Boxes, NothingIsWrittenOffTheScreen) {
  struct Case {
    const char* routine;
    std::vector<Value> parameters;
    Rectangle visible;  // where the drawing shows; '-' marks an untouched cell
    const char* attributes;
  };
  const Case cases[] = {
      {"ABOX",
       numbers({22, 76, 30, 90, 0, 0x1F, 0x1F, 3}),
       {21, 75, 24, 79},
       "\n.....\n.####\n.####\n.####\n"},
      {"ABOX", numbers({-3, -3, 1, 1, 0, 0x1F, 0x1F, 1}), {0, 0, 2, 2}, "\n##.\n##.\n...\n"},
      {"ABOX", numbers({-32768, -32768, 32767, 32767}), {0, 0, 1, 1}, "\n##\n##\n"},
      {"ABOX", numbers({24, 79, 24, 79}), {23, 78, 24, 79}, "\n..\n.#\n"},
      {"SHADOW", numbers({10, 70, 200, 75, 4, 0x1F}), {23, 68, 24, 71}, "\n.#..\n.#..\n"},
      {"ATSAY",
       {Value::integer(24), Value::integer(78), Value::string("abcdef")},
       {24, 76, 24, 79},
       "\n..##\n"},
      {"ATSAY",
       {Value::integer(25), Value::integer(0), Value::string("abcdef")},
       {24, 0, 24, 3},
       "\n....\n"},
      {"ATSAY",
       {Value::integer(-1), Value::integer(79), Value::string("abcdef")},
       {0, 0, 0, 3},
       "\n....\n"},
      {"BDRAW",
       {Value::integer(24), Value::integer(75), Value::string("x")},
       {24, 74, 24, 79},
       "\n.ttttt\n"},
  };
  for (const Case& each : cases) {
    Program program;
    program.call("VID_INIT");
    const std::array<Value, 1> colours{Value::string("W+/B")};
    program.host().call_function("SETCOLOR", colours);
    std::vector<std::uint8_t> before(program.machine().video_memory().begin(),
                                     program.machine().video_memory().end());
    program.call(each.routine, each.parameters);
    EXPECT_EQ(attribute_plane(program.machine(), each.visible, legend), picture(each.attributes))
        << each.routine;
    const auto after = program.machine().video_memory();
    for (std::size_t offset = 4000; offset < after.size(); ++offset) {
      ASSERT_EQ(after[offset], before[offset]) << each.routine << " wrote offset " << offset;
    }
    EXPECT_EQ(program.machine().memory_counters().refused_writes, 0u) << each.routine;
  }
}

TEST(BoxesBeforeVidInit, WriteNothing) {
  Program program;
  const std::uint64_t writes = program.machine().memory_counters().video_writes;
  program.call("ABOX");
  program.call("SHADOW", numbers({1, 1, 5, 5, 3}));
  program.call("ATSAY", {Value::integer(0), Value::integer(0), Value::string("x")});
  program.call("BDRAW", {Value::integer(0), Value::integer(0), Value::string("x")});
  EXPECT_EQ(program.machine().memory_counters().video_writes, writes);
  EXPECT_EQ(program.machine().memory_counters().refused_writes, 0u);
}

class MonochromeBoxes : public Boxes {
 protected:
  MonochromeBoxes() : Boxes(pc::MachineConfig{.adapter = pc::AdapterProfile::mda}) {}
};

TEST_F(MonochromeBoxes, TheDefaultBoxFitsTheFourKibibytesOfAnMda) {
  call("AB_SHADOW", numbers({3}));
  call("ABOX");
  call("BDRAW", {Value::integer(24), Value::integer(70), Value::string("OK")});
  EXPECT_EQ(text({24, 68, 24, 79}), picture("\n──< OK >▄──┘\n"));
  EXPECT_EQ(machine().memory_counters().refused_writes, 0u);
}

}  // namespace
}  // namespace doslayer::screen
