#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "pc/bios/mouse_driver.hpp"
#include "pc/bios/video_bios.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::pc {
namespace {

Registers mouse(Machine& machine, Registers registers) {
  machine.interrupt(0x33, registers);
  return registers;
}

std::uint16_t cell_at(Machine& machine, int row, int column) {
  return machine.read_word(0xB800, static_cast<std::uint16_t>((row * 80 + column) * 2));
}

// The driver's state after a reset in each text mode: the virtual screen, the centre, and the
// low bits that reported coordinates lose.
struct ModeCase {
  AdapterProfile adapter;
  std::uint8_t mode;
  std::uint8_t rows;
  std::int16_t y_maximum;
  std::uint16_t reported_x;  // of the centre
  std::uint16_t reported_y;
  std::uint16_t x_mask;
};

void PrintTo(const ModeCase& c, std::ostream* out) {
  *out << adapter_name(c.adapter) << " mode " << int{c.mode} << " rows " << int{c.rows};
}

class MouseReset : public ::testing::TestWithParam<ModeCase> {};

TEST_P(MouseReset, CentresHidesAndSpansTheVirtualScreen) {
  const ModeCase& expected = GetParam();
  Machine machine({.adapter = expected.adapter, .mode = expected.mode, .rows = expected.rows});
  const Registers reset = mouse(machine, {.ax = 0});
  EXPECT_EQ(reset.ax, 0xFFFF);
  EXPECT_EQ(reset.bx, 2);
  MouseDriver& driver = *machine.mouse_driver();
  EXPECT_EQ(driver.hide_count(), 1);
  EXPECT_EQ(driver.horizontal_range(), (PixelRange{0, 639}));
  EXPECT_EQ(driver.vertical_range(), (PixelRange{0, expected.y_maximum}));
  EXPECT_EQ(driver.masks(), (TextCursorMasks{0x77FF, 0x7700}));

  const Registers centre = mouse(machine, {.ax = 3});
  EXPECT_EQ(centre.cx, expected.reported_x);
  EXPECT_EQ(centre.dx, expected.reported_y);
  EXPECT_EQ(driver.x_granularity_mask(), expected.x_mask);

  // Within one cell, every pixel reports the cell's corner.
  driver.set_position(expected.reported_x + (expected.x_mask == 0xFFF0 ? 15 : 7),
                      expected.reported_y + 7);
  const Registers inside = mouse(machine, {.ax = 3});
  EXPECT_EQ(inside.cx, expected.reported_x);
  EXPECT_EQ(inside.dx, expected.reported_y);
}

INSTANTIATE_TEST_SUITE_P(
    TextModes, MouseReset,
    ::testing::Values(ModeCase{AdapterProfile::vga, 3, 25, 199, 320, 96, 0xFFF8},
                      ModeCase{AdapterProfile::vga, 3, 28, 223, 320, 112, 0xFFF8},
                      ModeCase{AdapterProfile::vga, 3, 50, 399, 320, 200, 0xFFF8},
                      ModeCase{AdapterProfile::ega, 3, 43, 343, 320, 168, 0xFFF8},
                      ModeCase{AdapterProfile::cga, 1, 25, 199, 320, 96, 0xFFF0},
                      ModeCase{AdapterProfile::mda, 7, 25, 199, 320, 96, 0xFFF8}));

TEST(MouseDriver, ReportsItsButtonCount) {
  Machine machine({.mouse_buttons = 3});
  EXPECT_EQ(mouse(machine, {.ax = 0}).bx, 3);
  EXPECT_THROW(Machine({.mouse_buttons = 1}), std::invalid_argument);
}

TEST(MouseDriver, DrawsTheTextCursorOnlyAtHideCountZero) {
  Machine machine;
  MouseDriver& driver = *machine.mouse_driver();
  machine.write_word(0xB800, (12 * 80 + 40) * 2, 0x1F41);  // 'A', bright white on blue
  driver.set_position(320, 100);

  struct Step {
    std::uint16_t function;
    int hide_count;
    std::uint16_t cell;
  };
  // With the default masks the cell keeps its character, swaps its colours and loses
  // intensity and blink: (1F41 AND 77FF) XOR 7700 = 6041.
  const Step steps[] = {
      {1, 0, 0x6041}, {1, 0, 0x6041}, {2, 1, 0x1F41}, {2, 2, 0x1F41},
      {1, 1, 0x1F41}, {1, 0, 0x6041}, {0, 1, 0x1F41},
  };
  for (const Step& step : steps) {
    mouse(machine, {.ax = step.function});
    EXPECT_EQ(driver.hide_count(), step.hide_count) << "after function " << step.function;
    EXPECT_EQ(cell_at(machine, 12, 40), step.cell) << "after function " << step.function;
  }
}

TEST(MouseDriver, RestoresTheCellWhenTheCursorMoves) {
  Machine machine;
  MouseDriver& driver = *machine.mouse_driver();
  machine.write_word(0xB800, 0, 0x0741);
  mouse(machine, {.ax = 4, .cx = 0, .dx = 0});
  mouse(machine, {.ax = 1});
  EXPECT_EQ(cell_at(machine, 0, 0), 0x7041);
  driver.set_position(8, 8);  // the input side moves the pointer one cell down and right
  EXPECT_EQ(cell_at(machine, 0, 0), 0x0741);
  EXPECT_EQ(cell_at(machine, 1, 1), 0x7020);  // a blank cell under the cursor

  // New masks redraw the cursor at once.
  mouse(machine, {.ax = 0x0A, .bx = 0, .cx = 0x00FF, .dx = 0x4E00});
  EXPECT_EQ(cell_at(machine, 1, 1), 0x4E20);
  mouse(machine, {.ax = 2});
  EXPECT_EQ(cell_at(machine, 1, 1), 0x0720);
}

TEST(MouseDriver, ClipsThePositionToTheRange) {
  Machine machine;
  MouseDriver& driver = *machine.mouse_driver();
  mouse(machine, {.ax = 4, .cx = 700, .dx = 0xFFFF});  // DX is -1: signed, below the range
  EXPECT_EQ(driver.x(), 639);
  EXPECT_EQ(driver.y(), 0);
  // A range given backwards is taken the right way round; the pointer moves into it.
  mouse(machine, {.ax = 7, .cx = 400, .dx = 80});
  mouse(machine, {.ax = 8, .cx = 16, .dx = 40});
  EXPECT_EQ(driver.horizontal_range(), (PixelRange{80, 400}));
  EXPECT_EQ(driver.vertical_range(), (PixelRange{16, 40}));
  EXPECT_EQ(driver.x(), 400);
  EXPECT_EQ(driver.y(), 16);
  driver.set_position(-5, 1000);
  const Registers position = mouse(machine, {.ax = 3});
  EXPECT_EQ(position.cx, 80);
  EXPECT_EQ(position.dx, 40);
  // A reset gives the full range back.
  mouse(machine, {.ax = 0});
  EXPECT_EQ(driver.horizontal_range(), (PixelRange{0, 639}));
}

// Positions and ranges are signed words: what a program passes in CX and DX as FFFFh is -1.
TEST(MouseDriver, PositionsAndRangesAreSignedWords) {
  struct Case {
    const char* what;
    std::uint16_t x_range_low, x_range_high, y_range_low, y_range_high;
    std::uint16_t x, y;  // function 4
    std::uint16_t reported_x, reported_y;
  };
  const auto word = [](int value) { return static_cast<std::uint16_t>(value); };
  for (const Case& c : {
           Case{"-1,-1 in the full range", 0, 639, 0, 199, word(-1), word(-1), 0, 0},
           Case{"a range -16..100", word(-16), 100, word(-16), 100, word(-100), word(-100),
                word(-16), word(-16)},
           Case{"inside a range -16..100", word(-16), 100, word(-16), 100, word(-9), 50, word(-16),
                48},
           Case{"backwards and negative", 100, word(-16), 100, word(-16), 200, 200, 96, 96},
           Case{"32767 is the top", 0, 32767, 0, 32767, 32767, 32767, 32760, 32760},
       }) {
    Machine machine;
    MouseDriver& driver = *machine.mouse_driver();
    mouse(machine, {.ax = 7, .cx = c.x_range_low, .dx = c.x_range_high});
    mouse(machine, {.ax = 8, .cx = c.y_range_low, .dx = c.y_range_high});
    EXPECT_EQ(driver.horizontal_range(),
              (PixelRange{std::min(static_cast<std::int16_t>(c.x_range_low),
                                   static_cast<std::int16_t>(c.x_range_high)),
                          std::max(static_cast<std::int16_t>(c.x_range_low),
                                   static_cast<std::int16_t>(c.x_range_high))}))
        << c.what;
    mouse(machine, {.ax = 4, .cx = c.x, .dx = c.y});
    const Registers position = mouse(machine, {.ax = 3});
    EXPECT_EQ(position.cx, c.reported_x) << c.what;
    EXPECT_EQ(position.dx, c.reported_y) << c.what;
    // Shown off the screen, the cursor is not drawn and no memory outside it is written.
    const auto refused = machine.memory_counters().refused_writes;
    mouse(machine, {.ax = 1});
    mouse(machine, {.ax = 2});
    EXPECT_EQ(machine.memory_counters().refused_writes, refused) << c.what;
  }
}

// Function 0Bh: mickeys moved since the last call (8 per 8 pixels across, 16 per 8 pixels
// down), signed, counted as the mouse moved even where the range stops the pointer.
TEST(MouseDriver, MotionCountersCountMickeysSinceTheLastCall) {
  Machine machine;
  MouseDriver& driver = *machine.mouse_driver();
  struct Step {
    int x, y;
    std::int16_t mickeys_x, mickeys_y;  // function 0Bh after the move
  };
  driver.set_position(320, 100);
  mouse(machine, {.ax = 0x0B});
  for (const Step& step : {Step{330, 100, 10, 0}, Step{320, 90, -10, -20}, Step{320, 90, 0, 0},
                           Step{-80, 100, -400, 20}, Step{800, 100, 800, 0}}) {
    driver.set_position(step.x, step.y);
    const Registers counters = mouse(machine, {.ax = 0x0B});
    EXPECT_EQ(static_cast<std::int16_t>(counters.cx), step.mickeys_x) << step.x << "," << step.y;
    EXPECT_EQ(static_cast<std::int16_t>(counters.dx), step.mickeys_y) << step.x << "," << step.y;
  }
  // Function 4 places the pointer without the mouse moving: nothing is counted.
  mouse(machine, {.ax = 4, .cx = 10, .dx = 10});
  EXPECT_EQ(mouse(machine, {.ax = 0x0B}).cx, 0);
}

TEST(MouseDriver, SensitivitySoftwareResetAndVersion) {
  Machine machine;
  MouseDriver& driver = *machine.mouse_driver();
  Registers sensitivity = mouse(machine, {.ax = 0x1B});
  EXPECT_EQ(sensitivity.bx, 50);
  EXPECT_EQ(sensitivity.cx, 50);
  EXPECT_EQ(sensitivity.dx, 50);
  mouse(machine, {.ax = 0x1A, .bx = 20, .cx = 70, .dx = 90});
  sensitivity = mouse(machine, {.ax = 0x1B});
  EXPECT_EQ(sensitivity.bx, 20);
  EXPECT_EQ(sensitivity.cx, 70);
  EXPECT_EQ(sensitivity.dx, 90);

  const Registers version = mouse(machine, {.ax = 0x24, .si = 0x1234, .di = 0x5678});
  EXPECT_EQ(version.bx, 0x0805);
  EXPECT_EQ(version.ch(), 4) << "a PS/2 mouse";
  EXPECT_EQ(version.cl(), 0) << "no IRQ of its own";
  EXPECT_EQ(version.si, 0x1234);
  EXPECT_EQ(version.di, 0x5678);

  // 21h: the driver's state as a reset leaves it; nothing else in the registers changes.
  mouse(machine, {.ax = 1});
  mouse(machine, {.ax = 7, .cx = 8, .dx = 16});
  driver.set_position(100, 100);
  const Registers reset = mouse(machine, {.ax = 0x21, .cx = 0x1111, .dx = 0x2222, .si = 0x3333});
  EXPECT_EQ(reset.ax, 0xFFFF);
  EXPECT_EQ(reset.bx, 2);
  EXPECT_EQ(reset.cx, 0x1111);
  EXPECT_EQ(reset.dx, 0x2222);
  EXPECT_EQ(reset.si, 0x3333);
  EXPECT_EQ(driver.hide_count(), 1);
  EXPECT_EQ(driver.horizontal_range(), (PixelRange{0, 639}));
  EXPECT_EQ(driver.sensitivity(), MouseSensitivity{});
  EXPECT_EQ(mouse(machine, {.ax = 0x0B}).cx, 0);
}

TEST(MouseDriver, CountsPressesAndReleasesPerButton) {
  Machine machine({.mouse_buttons = 2});
  MouseDriver& driver = *machine.mouse_driver();
  driver.set_position(100, 50);
  driver.set_buttons(0x01);  // left down at (100, 50)
  driver.set_position(205, 77);
  driver.set_buttons(0x00);  // left up at (205, 77)
  driver.set_buttons(0x03);  // left and right down there
  driver.set_buttons(0x07);  // a middle button the mouse lacks is dropped
  EXPECT_EQ(driver.buttons(), 0x03);

  const Registers left_presses = mouse(machine, {.ax = 5, .bx = 0});
  EXPECT_EQ(left_presses.ax, 0x03);  // the buttons down now
  EXPECT_EQ(left_presses.bx, 2);
  EXPECT_EQ(left_presses.cx, 200);  // the last press, with the granularity applied
  EXPECT_EQ(left_presses.dx, 72);
  EXPECT_EQ(mouse(machine, {.ax = 5, .bx = 0}).bx, 0) << "the counter is cleared by reading";
  EXPECT_EQ(mouse(machine, {.ax = 5, .bx = 1}).bx, 1);

  const Registers left_releases = mouse(machine, {.ax = 6, .bx = 0});
  EXPECT_EQ(left_releases.bx, 1);
  EXPECT_EQ(left_releases.cx, 200);
  EXPECT_EQ(left_releases.dx, 72);
  EXPECT_EQ(mouse(machine, {.ax = 6, .bx = 1}).bx, 0);
  // A button the mouse does not have: nothing counted.
  EXPECT_EQ(mouse(machine, {.ax = 5, .bx = 2}).bx, 0);

  driver.set_buttons(0x00);
  mouse(machine, {.ax = 0});
  EXPECT_EQ(mouse(machine, {.ax = 6, .bx = 0}).bx, 0) << "a reset clears the counters";
}

TEST(MouseDriver, AModeSetHidesTheCursorAndRecomputesTheRange) {
  Machine machine({.adapter = AdapterProfile::ega});
  MouseDriver& driver = *machine.mouse_driver();
  driver.set_position(600, 190);
  mouse(machine, {.ax = 1});
  ASSERT_TRUE(driver.cursor_drawn());

  // An 8x8 font: 43 rows, so the virtual screen grows and the cursor is hidden.
  Registers font{.ax = 0x1112};
  machine.interrupt(0x10, font);
  EXPECT_EQ(driver.hide_count(), 1);
  EXPECT_FALSE(driver.cursor_drawn());
  EXPECT_EQ(cell_at(machine, 23, 75), 0x0720) << "the cell under the cursor is restored";
  EXPECT_EQ(driver.vertical_range(), (PixelRange{0, 343}));

  driver.set_position(600, 340);
  Registers mode{.ax = 0x0003};
  machine.interrupt(0x10, mode);
  EXPECT_EQ(driver.vertical_range(), (PixelRange{0, 199}));
  EXPECT_EQ(driver.y(), 199) << "the pointer is clipped into the new range";

  // A mode set that clears the screen does not put the old cell back over the cleared one.
  machine.write_word(0xB800, (24 * 80 + 75) * 2, 0x1F41);
  mouse(machine, {.ax = 1});
  machine.interrupt(0x10, mode);
  EXPECT_EQ(cell_at(machine, 24, 75), 0x0720);
}

TEST(MouseDriver, EveryCallChargesTheClockSoScheduledInputArrives) {
  Machine machine;
  MouseDriver& driver = *machine.mouse_driver();
  const std::uint64_t cost = machine.cpu().cost_picoseconds(BusyLoop::mouse_driver_call);
  const std::uint64_t before = machine.now_picoseconds();
  mouse(machine, {.ax = 3});
  EXPECT_EQ(machine.now_picoseconds() - before, cost);

  // A program polls for the left button; the input side presses it 10 ms from now.
  driver.schedule_buttons(machine.now_nanoseconds() + 10'000'000, 0x01);
  driver.schedule_position(machine.now_nanoseconds() + 5'000'000, 16, 8);
  int polls = 0;
  while ((mouse(machine, {.ax = 3}).bx & 0x01) == 0 && polls < 100'000) ++polls;
  EXPECT_GT(polls, 0);
  EXPECT_LT(polls, 100'000);
  EXPECT_GE(machine.now_nanoseconds(), 10'000'000u);
  EXPECT_EQ(mouse(machine, {.ax = 5, .bx = 0}).cx, 16) << "pressed where the pointer was moved";
}

TEST(MouseDriver, WithoutADriverInterrupt33hIsUnserved) {
  Machine machine({.mouse_buttons = 0});
  EXPECT_EQ(machine.mouse_driver(), nullptr);
  const std::uint64_t before = machine.now_picoseconds();
  const Registers function_3{.ax = 3, .bx = 0, .cx = 0, .dx = 0};
  EXPECT_EQ(mouse(machine, {.ax = 0}).ax, 0);
  EXPECT_EQ(mouse(machine, function_3), function_3);
  EXPECT_EQ(mouse(machine, {.ax = 5}).ax, 5);
  EXPECT_EQ(machine.now_picoseconds(), before);
}

// The wheel: notches turned reach function 3's BH (signed, down positive) only after function
// 11h asked for them; each read clears the count, a reset clears it and keeps the wheel on.
TEST(MouseDriver, WheelCountsOnlyOnceAskedForAndClearsOnRead) {
  struct Step {
    const char* what;
    int turn_before_query;  // notches turned, then function 11h if `query`
    bool query;
    int turn;                // notches turned before the call
    std::uint16_t function;  // then this call
    std::uint16_t expected_bx;
  };
  const Step steps[] = {
      {"before 11h the wheel is ignored", 0, false, 3, 3, 0x0000},
      {"nor counted for later", 0, false, 0, 3, 0x0000},
      {"down after 11h", 5, true, 2, 3, 0x0200},
      {"read once", 0, false, 0, 3, 0x0000},
      {"up is negative", 0, false, -1, 3, 0xFF00},
      {"saturates at 127", 0, false, 500, 3, 0x7F00},
      {"saturates at -128", 0, false, -500, 3, 0x8000},
      {"a reset clears the count", 0, false, 4, 0, 0x0002},
      {"and keeps the wheel on", 0, false, 1, 3, 0x0100},
      {"11h again clears it", 5, true, 0, 3, 0x0000},
  };
  Machine machine({.mouse_buttons = 2});
  MouseDriver& driver = *machine.mouse_driver();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    driver.wheel(step.turn_before_query);
    if (step.query) {
      const Registers query = mouse(machine, {.ax = 0x11, .bx = 7, .cx = 0, .dx = 9});
      EXPECT_EQ(query.ax, wheel_extension_signature);
      EXPECT_EQ(query.bx, 0);
      EXPECT_EQ(query.cx & wheel_capability_present, 1);
      EXPECT_EQ(query.dx, 9) << "DX is kept";
      EXPECT_TRUE(driver.wheel_enabled());
    }
    driver.wheel(step.turn);
    EXPECT_EQ(mouse(machine, {.ax = step.function}).bx, step.expected_bx);
  }
}

TEST(MouseDriver, WheelLeavesTheButtonsInBl) {
  Machine machine({.mouse_buttons = 3});
  MouseDriver& driver = *machine.mouse_driver();
  mouse(machine, {.ax = 0x11});
  driver.set_buttons(static_cast<std::uint8_t>(MouseButton::left) |
                     static_cast<std::uint8_t>(MouseButton::middle));
  driver.wheel(-2);
  EXPECT_EQ(mouse(machine, {.ax = 3}).bx, 0xFE05);
  EXPECT_EQ(mouse(machine, {.ax = 3}).bx, 0x0005);
}

}  // namespace
}  // namespace doslayer::pc
