// The host language's screen functions, compared as pictures of the screen.
#include <gtest/gtest.h>

#include "pc/bios/video_bios.hpp"
#include "program/program.hpp"
#include "runtime/screen.hpp"
#include "support/screen_picture.hpp"

namespace doslayer {
namespace {

using host::Value;
using testing::attribute_plane;
using testing::picture;
using testing::text_plane;

const testing::Legend legend{{'.', 0x07}, {'#', 0x1F}, {'r', 0x70}, {'g', 0x4E},
                             {'b', 0x17}, {'c', 0x30}, {'k', 0x00}};

class RuntimeScreen : public ::testing::Test {
 protected:
  explicit RuntimeScreen(pc::MachineConfig config = {}) : program_(config) { call("CLS"); }
  Value call(std::string_view name, std::initializer_list<Value> arguments = {}) {
    return program_.host().call_function(
        name, std::span<const Value>(arguments.begin(), arguments.size()));
  }
  static Value n(int value) { return Value::integer(value); }
  static Value s(const char* text) { return Value::string(text); }
  std::string text(testing::Rectangle area) { return text_plane(program_.machine(), area); }
  std::string attributes(testing::Rectangle area) {
    return attribute_plane(program_.machine(), area, legend);
  }
  int bios_row() { return program_.machine().video_bios().cursor_row(0); }
  int bios_column() { return program_.machine().video_bios().cursor_column(0); }
  Program program_;
};

TEST_F(RuntimeScreen, SayAndDevoutWriteValuesAtTheCursorInTheirColours) {
  call("SETCOLOR", {s("w+/b,n/w")});
  call("SAY", {n(0), n(0), s("Name:")});
  call("DEVOUT", {s(" Ada"), s("gr+/r")});
  call("SAY", {n(1), n(0), n(42)});
  call("SAY", {n(2), n(0), Value::real(3.5), s("n/bg")});
  call("SAY", {n(3), n(0), Value::logical(true)});
  call("DEVOUT", {Value::nil()});
  call("SAY", {n(4), n(0), Value::date(host::julian_day_number(1994, 3, 15))});
  call("COLORSELECT", {n(1)});
  call("DEVPOS", {n(4), n(9)});
  call("DISPOUT", {s("hi")});
  call("COLORSELECT", {n(0)});
  EXPECT_EQ(text({0, 0, 4, 12}), picture(R"(
Name: Ada    
        42   
         3.50
.T.NIL       
03/15/94 hi  
)"));
  EXPECT_EQ(attributes({0, 0, 4, 12}), picture(R"(
#####gggg....
##########...
ccccccccccccc
######.......
########.rr..
)"));
  EXPECT_EQ(call("ROW"), n(4));
  EXPECT_EQ(call("COL"), n(11));
}

TEST_F(RuntimeScreen, NumbersShowAsStrWritesThemWithHalvesRoundedAwayFromZero) {
  const struct {
    double number;
    const char* shown;
  } cases[] = {
      {0.125, "         0.13"}, {-0.125, "        -0.13"}, {2.675, "         2.68"},
      {1.005, "         1.01"}, {-0.004, "         0.00"}, {9999999999.995, "*************"},
  };
  for (const auto& c : cases) {
    call("DEVPOS", {n(0), n(0)});
    call("DEVOUT", {Value::real(c.number)});
    EXPECT_EQ(text({0, 0, 0, 12}), picture(std::string("\n") + c.shown + "\n")) << c.number;
  }
}

TEST_F(RuntimeScreen, TextPastTheRightEdgeIsCutAndTheCursorGoesOn) {
  call("SAY", {n(0), n(76), s("abcdefgh")});
  EXPECT_EQ(text({0, 74, 1, 79}), picture(R"(
  abcd
      
)"));
  EXPECT_EQ(call("COL"), n(84));
  EXPECT_EQ(bios_column(), 79);  // the BIOS cursor stops at the edge
  // A move of the BIOS cursor by other code is taken up.
  pc::Registers registers;
  registers.set_ah(0x02);
  registers.set_dh(7);
  registers.set_dl(9);
  program_.machine().interrupt(0x10, registers);
  EXPECT_EQ(call("ROW"), n(7));
  EXPECT_EQ(call("COL"), n(9));
  call("SETPOS", {n(3), n(4)});
  EXPECT_EQ(bios_row(), 3);
  EXPECT_EQ(bios_column(), 4);
}

TEST_F(RuntimeScreen, QoutWrapsAndScrollsLikeAConsole) {
  call("SETPOS", {n(22), n(0)});
  call("QQOUT", {s("one"), n(2)});
  call("QOUT", {s(std::string(78, 'x').c_str()), s("yz")});
  call("QOUT", {s("a\rb\bc")});
  EXPECT_EQ(text({20, 0, 24, 9}), picture(R"(
          
one       
xxxxxxxxxx
z         
c         
)"));
  EXPECT_EQ(text({22, 76, 22, 79}), "xx y\n");
  EXPECT_EQ(call("ROW"), n(24));
  EXPECT_EQ(call("COL"), n(1));
}

TEST_F(RuntimeScreen, DispboxDrawsTheFramesOfTheLanguage) {
  struct Case {
    Value frame;
    const char* picture;
  };
  const std::vector<Case> cases{
      {Value::nil(), "┌──┐\n│xx│\n└──┘\n"},   {n(2), "╔══╗\n║xx║\n╚══╝\n"},
      {n(7), "┌──┐\n│xx│\n└──┘\n"},           {s("12345678"), "1223\n8xx4\n7665\n"},
      {s("12345678."), "1223\n8..4\n7665\n"}, {s("*"), "****\n*xx*\n****\n"},
      {s("+-+|"), "+--+\n xx|\n    \n"},
  };
  for (const Case& c : cases) {
    call("SAY", {n(1), n(1), s("xx")});
    if (c.frame.is_nil()) {
      call("DISPBOX", {n(0), n(0), n(2), n(3)});
    } else {
      call("DISPBOX", {n(0), n(0), n(2), n(3), c.frame, s("w+/b")});
    }
    EXPECT_EQ(text({0, 0, 2, 3}), c.picture) << host::describe(c.frame);
    EXPECT_EQ(call("ROW"), n(1));
    EXPECT_EQ(call("COL"), n(1));
  }
  EXPECT_EQ(attributes({0, 0, 2, 3}), "####\n#..#\n####\n");
  // A box far larger than the screen draws the part that is on it, and quickly.
  call("CLS");
  call("DISPBOX", {n(23), n(78), n(2000000000), n(2000000000), s("123456789")});
  EXPECT_EQ(text({23, 77, 24, 79}), " 12\n 89\n");
}

TEST_F(RuntimeScreen, SavescreenHoldsRawCellsThatRestscreenPutsBack) {
  call("SAY", {n(0), n(0), s("ab"), s("w+/b")});
  call("SAY", {n(1), n(0), s("cd"), s("n/w")});
  const Value saved = call("SAVESCREEN", {n(0), n(0), n(1), n(1)});
  EXPECT_EQ(saved, Value::string("a\x1F"
                                 "b\x1F"
                                 "c\x70"
                                 "d\x70"));
  EXPECT_EQ(call("SAVESCREEN").bytes().size(), 80u * 25u * 2u);
  call("CLS");
  call("RESTSCREEN", {n(5), n(10), n(6), n(11), saved});
  EXPECT_EQ(text({5, 10, 6, 11}), "ab\ncd\n");
  EXPECT_EQ(attributes({5, 10, 6, 11}), "##\nrr\n");
  // A rectangle that leaves the screen keeps the cells that fit; a short text stops early.
  call("RESTSCREEN", {n(24), n(79), n(25), n(80), saved});
  EXPECT_EQ(text({24, 79, 24, 79}), "a\n");
  call("RESTSCREEN", {n(10), n(0), n(11), n(1), Value::string("z\x1F")});
  EXPECT_EQ(text({10, 0, 11, 1}), "z \n  \n");
}

TEST_F(RuntimeScreen, ARectangleThatLeavesTheScreenIsSavedAndPutBackWhole) {
  // A window partly off the screen, saved and put back with the same coordinates (and moved),
  // comes back cell for cell: the saved text holds every cell of the rectangle as given.
  struct Case {
    int top, left, bottom, right;
  };
  const std::vector<Case> cases{{23, 78, 26, 82}, {-1, -2, 1, 1}, {10, 77, 11, 85}};
  for (const Case& c : cases) {
    call("CLS");
    for (int row = 0; row < 25; ++row) {
      call("SAY", {n(row), n(0), s(std::string(80, static_cast<char>('A' + row % 26)).c_str()),
                   s(row % 2 == 0 ? "w+/b" : "n/w")});
    }
    const Value saved = call("SAVESCREEN", {n(c.top), n(c.left), n(c.bottom), n(c.right)});
    EXPECT_EQ(saved.bytes().size(),
              static_cast<std::size_t>((c.bottom - c.top + 1) * (c.right - c.left + 1) * 2))
        << c.top << "," << c.left;
    call("SCROLL");
    call("RESTSCREEN", {n(c.top), n(c.left), n(c.bottom), n(c.right), saved});
    const std::string top = std::to_string(c.top) + "," + std::to_string(c.left);
    const int visible_top = std::max(c.top, 0);
    const int visible_left = std::max(c.left, 0);
    const int visible_bottom = std::min(c.bottom, 24);
    const int visible_right = std::min(c.right, 79);
    std::string wanted;
    for (int row = visible_top; row <= visible_bottom; ++row) {
      wanted += std::string(static_cast<std::size_t>(visible_right - visible_left + 1),
                            static_cast<char>('A' + row % 26)) +
                "\n";
    }
    EXPECT_EQ(text({visible_top, visible_left, visible_bottom, visible_right}), wanted) << top;
    // Moved wholly onto the screen, the cells that were off it come as blanks.
    call("SCROLL");
    call("RESTSCREEN", {n(5), n(5), n(5 + c.bottom - c.top), n(5 + c.right - c.left), saved});
    const std::string moved = text({5 + visible_top - c.top, 5 + visible_left - c.left,
                                    5 + visible_bottom - c.top, 5 + visible_right - c.left});
    EXPECT_EQ(moved, wanted) << top << " moved";
  }
}

TEST_F(RuntimeScreen, ScrollMovesTheRectangleAndBlanksInTheStandardColour) {
  for (int row = 0; row < 4; ++row) call("SAY", {n(row), n(0), s(std::to_string(row).c_str())});
  call("SETCOLOR", {s("n/w")});
  call("SCROLL", {n(0), n(0), n(3), n(0), n(1)});
  EXPECT_EQ(text({0, 0, 3, 0}), "1\n2\n3\n \n");
  EXPECT_EQ(attributes({0, 0, 3, 0}), ".\n.\n.\nr\n");
  call("SCROLL", {n(0), n(0), n(3), n(0), n(-2)});
  EXPECT_EQ(text({0, 0, 3, 0}), " \n \n1\n2\n");
  call("SCROLL", {n(0), n(0), n(3), n(0)});
  EXPECT_EQ(text({0, 0, 3, 0}), " \n \n \n \n");
}

TEST(RuntimeCursor, ShapesFollowTheCharacterHeight) {
  struct Case {
    pc::AdapterProfile adapter;
    int height;
  };
  const std::vector<Case> adapters{
      {pc::AdapterProfile::cga, 8}, {pc::AdapterProfile::mda, 14}, {pc::AdapterProfile::vga, 16}};
  const std::vector<std::vector<std::uint16_t>> expected{
      // none, normal, insert, full block, upper half
      {0x2000, 0x0607, 0x0407, 0x0007, 0x0003},
      {0x2000, 0x0B0C, 0x070D, 0x000D, 0x0006},
      {0x2000, 0x0D0E, 0x080F, 0x000F, 0x0007},
  };
  for (std::size_t a = 0; a < adapters.size(); ++a) {
    Program program({.adapter = adapters[a].adapter});
    ASSERT_EQ(program.machine().video_bios().character_height(), adapters[a].height);
    for (int shape = 0; shape <= 4; ++shape) {
      const std::array<Value, 1> argument{Value::integer(shape)};
      program.host().call_function("SETCURSOR", argument);
      pc::Registers registers;
      registers.set_ah(0x03);
      program.machine().interrupt(0x10, registers);
      EXPECT_EQ(registers.cx, expected[a][static_cast<std::size_t>(shape)])
          << adapters[a].height << " lines, shape " << shape;
    }
    EXPECT_EQ(program.host().call_function("SETCURSOR"), Value::integer(4));
    const std::array<Value, 1> bad{Value::integer(9)};
    EXPECT_EQ(program.host().call_function("SETCURSOR", bad), Value::integer(4));
  }
}

TEST(RuntimeScreenSize, MaxrowAndMaxcolFollowTheMode) {
  Program program({.rows = 50});
  EXPECT_EQ(program.host().call_function("MAXROW"), Value::integer(49));
  EXPECT_EQ(program.host().call_function("MAXCOL"), Value::integer(79));
  Program narrow({.mode = 1});
  EXPECT_EQ(narrow.host().call_function("MAXCOL"), Value::integer(39));
  EXPECT_EQ(narrow.host().call_function("ISCOLOR"), Value::logical(true));
  Program mono({.adapter = pc::AdapterProfile::mda});
  EXPECT_EQ(mono.host().call_function("ISCOLOR"), Value::logical(false));
}

TEST_F(RuntimeScreen, SetblinkSwitchesAttributeBitSeven) {
  EXPECT_EQ(call("SETBLINK"), Value::logical(true));
  EXPECT_EQ(call("SETBLINK", {Value::logical(false)}), Value::logical(true));
  EXPECT_FALSE(program_.machine().video_bios().blink_enabled());
  EXPECT_EQ(call("SETBLINK", {Value::logical(true)}), Value::logical(false));
  EXPECT_TRUE(program_.machine().video_bios().blink_enabled());
}

class CountingFrontEnd : public pc::FrontEnd {
 public:
  void present(pc::Machine&) override { ++presents; }
  void deliver_input(pc::Machine&) override {}
  int presents = 0;
};

TEST_F(RuntimeScreen, NoFrameIsPresentedInsideDispbeginAndDispend) {
  CountingFrontEnd front_end;
  program_.machine().attach(&front_end);
  call("DISPBEGIN");
  call("DISPBEGIN");
  EXPECT_EQ(call("DISPCOUNT"), n(2));
  program_.call("VID_INIT");                            // a routine's end of call
  program_.machine().advance_nanoseconds(200'000'000);  // frames fall due
  call("DISPEND");
  program_.call("VID_INIT");
  EXPECT_EQ(front_end.presents, 0);
  call("DISPEND");
  call("DISPEND");  // one too many does nothing
  EXPECT_EQ(call("DISPCOUNT"), n(0));
  program_.call("VID_INIT");
  EXPECT_EQ(front_end.presents, 1);
  program_.machine().attach(nullptr);
}

TEST(DisplayText, WritesEveryKindAsTheLanguageShowsIt) {
  DateSettings dates;
  LanguageSettings settings;
  EXPECT_EQ(display_text(Value::integer(-7), dates, settings), "        -7");
  EXPECT_EQ(display_text(Value::real(-0.5), dates, settings), "        -0.50");
  EXPECT_EQ(display_text(Value::date(0), dates, settings), "  /  /  ");
  EXPECT_EQ(display_text(Value::logical(false), dates, settings), ".F.");
  EXPECT_EQ(display_text(Value::array({}), dates, settings), "");
  // Numbers as STR shows them under SET DECIMALS and SET FIXED, halves away from zero.
  EXPECT_EQ(display_text(Value::real(2.125), dates, settings), "         2.13");
  settings.decimals = 4;
  EXPECT_EQ(display_text(Value::real(1.0 / 3.0), dates, settings), "         0.3333");
  EXPECT_EQ(display_text(Value::integer(7), dates, settings), "         7");
  settings.fixed = true;
  EXPECT_EQ(display_text(Value::integer(7), dates, settings), "         7.0000");
}

}  // namespace
}  // namespace doslayer
