#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "layer/mouse/mouse.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "program/program.hpp"

namespace doslayer::mouse {
namespace {

using host::Value;

struct ButtonCase {
  std::uint8_t down;
  std::optional<int> mask;  // none: MBUTTON() without a parameter
  bool held;
};

void PrintTo(const ButtonCase& c, std::ostream* out) {
  *out << "down " << int{c.down} << " mask " << (c.mask ? std::to_string(*c.mask) : "none");
}

class Mbutton : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(Mbutton, TestsThatEveryButtonOfTheMaskIsDown) {
  const ButtonCase& c = GetParam();
  Program program({.mouse_buttons = 3});
  program.machine().mouse_driver()->set_buttons(c.down);
  const Value result =
      c.mask ? program.call("MBUTTON", {Value::integer(*c.mask)}) : program.call("MBUTTON");
  EXPECT_EQ(result, Value::logical(c.held));
}

INSTANTIATE_TEST_SUITE_P(
    Masks, Mbutton,
    ::testing::Values(ButtonCase{0x07, 0, false}, ButtonCase{0x07, std::nullopt, false},
                      ButtonCase{0x03, 1, true},  // extra buttons beside the mask do not matter
                      ButtonCase{0x01, 3, false}, ButtonCase{0x07, 3, true},
                      ButtonCase{0x04, 4, true}, ButtonCase{0x00, 1, false},
                      ButtonCase{0x02, 0x10002, true}));  // the mask's low 16 bits

TEST(MousePresence, TheFirstTestResetsTheDriverAndLaterOnesDoNot) {
  Program program;
  pc::MouseDriver& driver = *program.machine().mouse_driver();
  driver.set_position(8, 8);
  pc::Registers show{.ax = 1};
  program.machine().interrupt(0x33, show);
  ASSERT_EQ(driver.hide_count(), 0);

  EXPECT_EQ(program.call("MBUTTON", {Value::integer(1)}), Value::logical(false));
  EXPECT_EQ(program.state().mouse_present.found, 1);
  EXPECT_EQ(driver.hide_count(), 1) << "the reset hides the cursor";
  EXPECT_EQ(driver.x(), 320) << "and centres the pointer";

  driver.set_position(8, 8);
  driver.set_buttons(0x01);
  EXPECT_EQ(program.call("MBUTTON", {Value::integer(1)}), Value::logical(true));
  EXPECT_EQ(driver.x(), 8) << "a known mouse is not reset again";
}

TEST(MousePresence, AnAbsentDriverIsAskedAgainEveryTime) {
  Program program({.mouse_buttons = 0});
  host::HostFrame frame(program.host(), "TEST", {});
  Context context = context_of<Context>(frame, program.machine(), program.state());
  EXPECT_EQ(mouse_present(context), 0);
  EXPECT_EQ(program.call("MBUTTON", {Value::integer(1)}), Value::logical(false));
  EXPECT_EQ(program.state().mouse_present.found, 0) << "only a success is remembered";
}

struct PositionCase {
  std::uint8_t mode;
  int x;
  int y;
  int row;
  int column;
};

class TextCell : public ::testing::TestWithParam<PositionCase> {};

TEST_P(TextCell, IsThePixelPositionDividedByEight) {
  const PositionCase& c = GetParam();
  Program program({.adapter = pc::AdapterProfile::vga, .mode = c.mode});
  program.machine().mouse_driver()->set_position(c.x, c.y);
  EXPECT_EQ(program.call("MROW"), Value::integer(c.row));
  EXPECT_EQ(program.call("MCOL"), Value::integer(c.column));
}

INSTANTIATE_TEST_SUITE_P(Positions, TextCell,
                         ::testing::Values(PositionCase{3, 639, 199, 24, 79},
                                           PositionCase{3, 7, 7, 0, 0},
                                           PositionCase{3, 8, 15, 1, 1},
                                           // 40 columns: the driver clears 4 low bits, and the
                                           // layer still divides by 8 (no correction)
                                           PositionCase{1, 639, 199, 24, 78},
                                           PositionCase{1, 24, 0, 0, 2}));

TEST(MouseWithoutDriver, PositionIsTheTopLeftCellAndNoButtonTestPasses) {
  Program program({.mouse_buttons = 0});
  host::HostFrame frame(program.host(), "TEST", {});
  Context context = context_of<Context>(frame, program.machine(), program.state());
  EXPECT_EQ(program.call("MROW"), Value::integer(0));
  EXPECT_EQ(program.call("MCOL"), Value::integer(0));
  // Function 5 comes back unserved with AX still 5; the presence test keeps it from counting.
  EXPECT_EQ(mouse_button_state(context), 5);
  EXPECT_EQ(mouse_buttons_held(context, 5), 0);
}

}  // namespace
}  // namespace doslayer::mouse
