// The window front-end on a private X display: its pixels read back with xwd against the PNG
// renderer's, keys and clicks typed with xdotool, and the program's window closed as a window
// manager closes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "frontends/common/screenshot.hpp"
#include "frontends/window/window_front_end.hpp"
#include "pc/bios/keyboard_bios.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "pc/bios/video_bios.hpp"
#include "pc/core/bios_data_area.hpp"
#include "pc/machine/machine.hpp"
#include "window/x_display.hpp"

namespace doslayer::frontends::window {
namespace {

namespace bda = pc::bios_data_area;
using testing::VirtualDisplay;

constexpr auto patience = std::chrono::seconds(5);

class OnDisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared_display = new VirtualDisplay();
    if (shared_display->running()) setenv("DISPLAY", shared_display->name().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete shared_display;
    shared_display = nullptr;
  }
  void SetUp() override {
    if (!shared_display->running())
      GTEST_SKIP() << "no X display for window tests: " << shared_display->failure();
  }
  static const std::string& display() { return shared_display->name(); }

  // A window at scale 1 with square pixels on a machine that is not paced, named after the
  // running test.
  static WindowOptions test_options() {
    WindowOptions options;
    options.scale = 1;
    options.live = false;
    options.title = std::string("doslayer test ") +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& character : options.title) {
      if (character == '/') character = '_';
    }
    return options;
  }

  // Lets the front-end take its events and draw, as the machine's frames do, until `done`
  // holds, for at most `patience`.
  static bool pump_until(WindowFrontEnd& window, pc::Machine& machine,
                         const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      window.deliver_input(machine);
      window.present(machine);
      if (done()) return true;
      window.wait_for_input(machine, std::chrono::milliseconds(20));
    }
    return false;
  }

  static void xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ASSERT_EQ(testing::run_command(command, display()).status, 0) << arguments.front();
  }

 private:
  static VirtualDisplay* shared_display;
};

VirtualDisplay* OnDisplay::shared_display = nullptr;

void hide_cursor(pc::Machine& machine) {
  pc::Registers registers{.ax = 0x0100, .cx = 0x2000};
  machine.interrupt(0x10, registers);
}

// Every byte in every attribute: the cell at index i holds character i and attribute 7i + 3.
void fill_screen(pc::Machine& machine) {
  pc::VideoBios& video = machine.video_bios();
  std::vector<std::uint8_t> cells(static_cast<std::size_t>(video.columns()) * video.rows() * 2);
  for (std::size_t cell = 0; cell < cells.size() / 2; ++cell) {
    cells[cell * 2] = static_cast<std::uint8_t>(cell);
    cells[cell * 2 + 1] = static_cast<std::uint8_t>(cell * 7 + 3);
  }
  machine.write_block(video.display_segment(), video.display_offset(), cells);
}

std::vector<std::uint32_t> as_rgb(const IndexedImage& image) {
  std::vector<std::uint32_t> rgb;
  for (const std::uint8_t index : image.pixels) {
    const std::uint8_t* colour = text_palette()[index & 0x0F];
    rgb.push_back((static_cast<std::uint32_t>(colour[0]) << 16) |
                  (static_cast<std::uint32_t>(colour[1]) << 8) | colour[2]);
  }
  return rgb;
}

// Reads the window back until it shows `expected` (the server may still be drawing), at most
// `patience`; the last picture read when it never does.
testing::WindowPixels picture_when_shown(const std::string& window,
                                         const std::vector<std::uint32_t>& expected) {
  testing::WindowPixels last;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  do {
    if (std::optional<testing::WindowPixels> read =
            testing::read_window(std::getenv("DISPLAY"), window)) {
      last = std::move(*read);
      if (last.rgb == expected) break;
    }
  } while (std::chrono::steady_clock::now() < deadline);
  return last;
}

std::string first_difference(const testing::WindowPixels& shown, const IndexedImage& expected,
                             const std::vector<std::uint32_t>& rgb) {
  if (shown.width != expected.width || shown.height != expected.height) {
    return "the window is " + std::to_string(shown.width) + "x" + std::to_string(shown.height) +
           ", the picture " + std::to_string(expected.width) + "x" +
           std::to_string(expected.height);
  }
  std::size_t differing = 0;
  std::size_t first = 0;
  for (std::size_t at = 0; at < rgb.size(); ++at) {
    if (shown.rgb[at] != rgb[at]) {
      if (differing++ == 0) first = at;
    }
  }
  if (differing == 0) return "";
  return std::to_string(differing) + " pixels differ, the first at (" +
         std::to_string(first % static_cast<std::size_t>(expected.width)) + ", " +
         std::to_string(first / static_cast<std::size_t>(expected.width)) + ")";
}

struct PictureCase {
  const char* name;
  pc::AdapterProfile adapter;
  int width;
  int height;
  int scale = 1;
};

// The picture enlarged `scale` times, each pixel a square of pixels.
IndexedImage enlarged(const IndexedImage& image, int scale) {
  IndexedImage large;
  large.width = image.width * scale;
  large.height = image.height * scale;
  large.pixels.resize(static_cast<std::size_t>(large.width) * large.height);
  for (int y = 0; y < large.height; ++y) {
    for (int x = 0; x < large.width; ++x) {
      large.pixels[static_cast<std::size_t>(y) * large.width + x] =
          image.pixels[static_cast<std::size_t>(y / scale) * image.width + x / scale];
    }
  }
  return large;
}

class WindowPicture : public OnDisplay, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(WindowPicture, HasThePixelsOfThePngRenderer) {
  pc::MachineConfig config;
  config.adapter = GetParam().adapter;
  pc::Machine machine(config);
  fill_screen(machine);
  hide_cursor(machine);
  WindowOptions options = test_options();
  options.scale = GetParam().scale;
  WindowFrontEnd window(options);
  window.open(machine);
  const std::optional<std::string> id = testing::find_window(display(), options.title, patience);
  ASSERT_TRUE(id) << "the window never appeared";
  const DisplayedScreen screen = capture_screen(machine);
  const IndexedImage native = render_screen(screen, screen_font_for(screen.character_height));
  ASSERT_EQ(native.width, GetParam().width);
  ASSERT_EQ(native.height, GetParam().height);
  const IndexedImage expected = enlarged(native, GetParam().scale);
  const std::vector<std::uint32_t> rgb = as_rgb(expected);
  const testing::WindowPixels shown = picture_when_shown(*id, rgb);
  EXPECT_EQ(first_difference(shown, expected, rgb), "");
  window.close(machine);
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, WindowPicture,
    ::testing::Values(PictureCase{"vga", pc::AdapterProfile::vga, 720, 400},
                      PictureCase{"mda", pc::AdapterProfile::mda, 720, 350},
                      PictureCase{"cga", pc::AdapterProfile::cga, 640, 200},
                      PictureCase{"vga_twice", pc::AdapterProfile::vga, 720, 400, 2},
                      PictureCase{"cga_twice", pc::AdapterProfile::cga, 640, 200, 2}),
    [](const auto& test) { return std::string(test.param.name); });

// Idle costs nothing but the looks: a screen with nothing blinking is drawn once however long
// the clock runs; a change is drawn at the next frame.
TEST_F(OnDisplay, DrawsOnlyWhatChangedAndWithinAFrame) {
  pc::Machine machine;
  hide_cursor(machine);
  WindowFrontEnd window(test_options());
  window.open(machine);
  ASSERT_TRUE(testing::find_window(display(), test_options().title, patience));
  // The first frame is drawn at open; the server then exposes the new window, which draws it
  // again. After that, five looks in a row bring no new frame.
  std::uint64_t settled = window.frames_drawn();
  int quiet_looks = 0;
  ASSERT_TRUE(pump_until(window, machine, [&] {
    quiet_looks = window.frames_drawn() == settled ? quiet_looks + 1 : 0;
    settled = window.frames_drawn();
    return settled >= 2 && quiet_looks >= 5;
  }));
  const std::uint64_t first = window.frames_drawn();
  for (int frame = 0; frame < 200; ++frame) {
    machine.advance_picoseconds(pc::Machine::frame_interval_picoseconds);
  }
  EXPECT_EQ(window.frames_drawn(), first) << "200 frames of a still screen";
  machine.write_word(machine.video_bios().display_segment(), 0, 0x1F41);
  machine.advance_picoseconds(pc::Machine::frame_interval_picoseconds);
  EXPECT_EQ(window.frames_drawn(), first + 1) << "the changed cell, at the next frame";
  window.close(machine);
}

// 4:3 stretches the CGA's 640x200 to 640x480; Alt+Enter switches full screen on and off and
// gives the program no Enter.
TEST_F(OnDisplay, AspectAndFullScreen) {
  pc::MachineConfig config;
  config.adapter = pc::AdapterProfile::cga;
  pc::Machine machine(config);
  WindowOptions options = test_options();
  options.aspect = Aspect::four_by_three;
  WindowFrontEnd window(options);
  window.open(machine);
  const std::optional<std::string> id = testing::find_window(display(), options.title, patience);
  ASSERT_TRUE(id);
  const auto size = [&] {
    const std::optional<testing::WindowPixels> pixels = testing::read_window(display(), *id);
    return pixels ? std::pair{pixels->width, pixels->height} : std::pair{0, 0};
  };
  EXPECT_EQ(size(), (std::pair{640, 480}));
  xdotool({"windowfocus", *id});
  ASSERT_TRUE(pump_until(window, machine, [&] { return window.has_keyboard_focus(); }));
  // Alt+Enter twice: full screen and back (the server has no window manager to resize the
  // window, so the switch is read from the window's state).
  for (const bool full : {true, false}) {
    xdotool({"keydown", "64"});  // left Alt
    xdotool({"key", "36"});      // Enter
    xdotool({"keyup", "64"});
    EXPECT_TRUE(pump_until(window, machine, [&] { return window.full_screen() == full; }))
        << (full ? "to full screen" : "back to the window");
  }
  EXPECT_FALSE(machine.keyboard().take()) << "Alt+Enter is the window's, not the program's";
  window.close(machine);
}

struct PhaseCase {
  const char* name;
  double frames;  // virtual time in frames of 1/60 s
  bool characters_shown;
  bool cursor_shown;
};

class WindowBlink : public OnDisplay, public ::testing::WithParamInterface<PhaseCase> {};

// Attribute bit 7 blinks at 1.875 Hz and the cursor (lines 13-14 of the 16-line cell for the
// BIOS's 0607h) at 3.75 Hz, by the virtual clock.
TEST_P(WindowBlink, FollowsTheVirtualClock) {
  pc::Machine machine;
  fill_screen(machine);
  pc::Registers position{.ax = 0x0200, .bx = 0, .dx = 0x050A};  // row 5, column 10
  machine.interrupt(0x10, position);
  WindowFrontEnd window(test_options());
  window.open(machine);
  const std::optional<std::string> id =
      testing::find_window(display(), test_options().title, patience);
  ASSERT_TRUE(id);
  machine.advance_picoseconds(static_cast<std::uint64_t>(
      GetParam().frames * static_cast<double>(pc::Machine::frame_interval_picoseconds)));
  window.present(machine);
  DisplayPhase phase;
  phase.blinking_characters_shown = GetParam().characters_shown;
  if (GetParam().cursor_shown) phase.cursor = DrawnCursor{5, 10, 13, 14};
  const DisplayedScreen screen = capture_screen(machine);
  const IndexedImage expected = render_screen(screen, screen_font_for(16), phase);
  const std::vector<std::uint32_t> rgb = as_rgb(expected);
  EXPECT_EQ(first_difference(picture_when_shown(*id, rgb), expected, rgb), "");
  window.close(machine);
}

INSTANTIATE_TEST_SUITE_P(Phases, WindowBlink,
                         ::testing::Values(PhaseCase{"start", 0.5, true, true},
                                           PhaseCase{"cursor_off", 8.5, true, false},
                                           PhaseCase{"characters_off", 16.5, false, true},
                                           PhaseCase{"both_off", 24.5, false, false}),
                         [](const auto& test) { return std::string(test.param.name); });

struct KeyCase {
  const char* name;
  std::vector<std::vector<std::string>> press;    // xdotool commands, in order
  std::vector<std::vector<std::string>> release;  // what undoes them
  std::uint8_t flags;                             // 0040:0017 after `press`
  std::uint8_t held;                              // 0040:0018
  std::uint8_t right;                             // 0040:0096 bits 2 and 3
  std::vector<std::uint16_t> keystrokes;
};

class WindowKeys : public OnDisplay, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(WindowKeys, ArriveAsScanCodesWithTheirShiftFlags) {
  pc::Machine machine;
  WindowFrontEnd window(test_options());
  window.open(machine);
  const std::optional<std::string> id =
      testing::find_window(display(), test_options().title, patience);
  ASSERT_TRUE(id);
  xdotool({"windowfocus", *id});
  ASSERT_TRUE(pump_until(window, machine, [&] { return window.has_keyboard_focus(); }));
  for (const auto& command : GetParam().press) xdotool(command);
  pc::KeyboardBios& keyboard = machine.keyboard();
  const auto arrived = [&] {
    return keyboard.shift_flags() == GetParam().flags && keyboard.held_keys() == GetParam().held &&
           (machine.read_byte(bda::segment, bda::keyboard_status_3) & 0x0C) == GetParam().right &&
           keyboard.buffered() >= GetParam().keystrokes.size();
  };
  const bool done = pump_until(window, machine, arrived);
  std::vector<std::uint16_t> words;
  while (const std::optional<pc::Keystroke> key = keyboard.take()) words.push_back(key->word());
  for (const auto& command : GetParam().release) xdotool(command);
  EXPECT_TRUE(done) << "flags " << int{keyboard.shift_flags()} << ", held "
                    << int{keyboard.held_keys()};
  EXPECT_EQ(words, GetParam().keystrokes);
  // The releases clear what the presses set (Caps Lock is toggled back).
  EXPECT_TRUE(pump_until(window, machine,
                         [&] { return keyboard.shift_flags() == 0 && keyboard.held_keys() == 0; }));
  window.close(machine);
}

// Keys are pressed by their X key codes in Xvfb's keymap: by the names of their symbols,
// xdotool would press whatever modifiers it thinks those symbols need.
namespace x_key {
inline const std::string left_shift = "50";
inline const std::string right_shift = "62";
inline const std::string left_control = "37";
inline const std::string right_control = "105";
inline const std::string left_alt = "64";
inline const std::string caps_lock = "66";
inline const std::string num_lock = "77";
inline const std::string a = "38";
inline const std::string c = "54";
inline const std::string keypad_7 = "79";
inline const std::string up = "111";
inline const std::string home = "110";
inline const std::string f1 = "67";
}  // namespace x_key

INSTANTIATE_TEST_SUITE_P(
    Typed, WindowKeys,
    ::testing::Values(KeyCase{"left_shift_a",
                              {{"keydown", x_key::left_shift}, {"key", x_key::a}},
                              {{"keyup", x_key::left_shift}},
                              0x02,
                              0x00,
                              0x00,
                              {0x1E41}},
                      KeyCase{"right_shift_a",
                              {{"keydown", x_key::right_shift}, {"key", x_key::a}},
                              {{"keyup", x_key::right_shift}},
                              0x01,
                              0x00,
                              0x00,
                              {0x1E41}},
                      KeyCase{"ctrl_alt",
                              {{"keydown", x_key::left_control}, {"keydown", x_key::left_alt}},
                              {{"keyup", x_key::left_alt}, {"keyup", x_key::left_control}},
                              0x0C,
                              0x03,
                              0x00,
                              {}},
                      KeyCase{"right_ctrl_c",
                              {{"keydown", x_key::right_control}, {"key", x_key::c}},
                              {{"keyup", x_key::right_control}},
                              0x04,
                              0x00,
                              0x04,
                              {0x2E03}},
                      KeyCase{"caps_lock_toggled",
                              {{"key", x_key::caps_lock}, {"key", x_key::a}},
                              {{"key", x_key::caps_lock}},
                              0x40,
                              0x00,
                              0x00,
                              {0x1E41}},
                      KeyCase{"gray_keys_and_f1",
                              {{"key", x_key::up}, {"key", x_key::home}, {"key", x_key::f1}},
                              {},
                              0x00,
                              0x00,
                              0x00,
                              {0x48E0, 0x47E0, 0x3B00}},
                      KeyCase{"keypad_digit_with_num_lock",
                              {{"key", x_key::num_lock}, {"key", x_key::keypad_7}},
                              {{"key", x_key::num_lock}},
                              0x20,
                              0x00,
                              0x00,
                              {0x4737}}),
    [](const auto& test) { return std::string(test.param.name); });

// Caps Lock toggled while another window has the keyboard counts once the window gets it.
TEST_F(OnDisplay, TakesTheLockStatesFromTheSystemWhenFocused) {
  pc::Machine machine;
  WindowFrontEnd window(test_options());
  window.open(machine);
  const std::optional<std::string> id =
      testing::find_window(display(), test_options().title, patience);
  ASSERT_TRUE(id);
  // The keyboard elsewhere: Caps Lock goes to the root window.
  ASSERT_TRUE(testing::focus_root_window(display()));
  ASSERT_TRUE(pump_until(window, machine, [&] { return !window.has_keyboard_focus(); }));
  xdotool({"key", x_key::caps_lock});
  EXPECT_EQ(machine.keyboard().shift_flags() & 0x40, 0) << "no key reached the window";
  xdotool({"windowfocus", *id});
  EXPECT_TRUE(pump_until(window, machine, [&] {
    return (machine.keyboard().shift_flags() & 0x40) != 0;
  })) << "Caps Lock is on in the system";
  EXPECT_FALSE(machine.keyboard().take());
  xdotool({"key", x_key::caps_lock});  // back off, through the window
  EXPECT_TRUE(pump_until(window, machine, [&] { return machine.keyboard().shift_flags() == 0; }));
  window.close(machine);
}

struct ClickCase {
  const char* name;
  int row;
  int column;
};

class WindowClick : public OnDisplay, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(WindowClick, LandsOnTheCellUnderThePointer) {
  pc::Machine machine;
  WindowFrontEnd window(test_options());
  window.open(machine);
  const std::optional<std::string> id =
      testing::find_window(display(), test_options().title, patience);
  ASSERT_TRUE(id);
  // The middle of the cell, in window pixels (9 x 16 cells).
  const int x = GetParam().column * 9 + 4;
  const int y = GetParam().row * 16 + 8;
  // The window has the keyboard first: a click that only brings the focus is not passed on.
  xdotool({"windowfocus", *id});
  ASSERT_TRUE(pump_until(window, machine, [&] { return window.has_keyboard_focus(); }));
  xdotool({"mousemove", "--window", *id, std::to_string(x), std::to_string(y)});
  xdotool({"click", "1"});
  pc::Registers presses{};
  const bool clicked = pump_until(window, machine, [&] {
    presses = {.ax = 0x0006, .bx = 0};  // releases of the left button
    machine.interrupt(0x33, presses);
    return presses.bx > 0;
  });
  ASSERT_TRUE(clicked) << "no click arrived";
  EXPECT_EQ(presses.cx, GetParam().column * 8) << "the column, in virtual pixels";
  EXPECT_EQ(presses.dx, GetParam().row * 8) << "the row, in virtual pixels";
  window.close(machine);
}

INSTANTIATE_TEST_SUITE_P(Cells, WindowClick,
                         ::testing::Values(ClickCase{"top_left", 0, 0}, ClickCase{"middle", 12, 40},
                                           ClickCase{"bottom_right", 24, 79}),
                         [](const auto& test) { return std::string(test.param.name); });

// X's wheel buttons (4 up, 5 down) reach the driver as notches, towards the user positive.
TEST_F(OnDisplay, WheelTurnsTheDriversWheel) {
  pc::Machine machine;
  WindowFrontEnd window(test_options());
  window.open(machine);
  const std::optional<std::string> id =
      testing::find_window(display(), test_options().title, patience);
  ASSERT_TRUE(id);
  pc::Registers query{.ax = 0x0011};
  machine.interrupt(0x33, query);
  xdotool({"windowfocus", *id});
  ASSERT_TRUE(pump_until(window, machine, [&] { return window.has_keyboard_focus(); }));
  xdotool({"mousemove", "--window", *id, "40", "40"});
  const auto turned = [&](int expected) {
    int notches = 0;
    return pump_until(window, machine, [&] {
      pc::Registers position{.ax = 0x0003};
      machine.interrupt(0x33, position);
      notches += static_cast<std::int8_t>(position.bx >> 8);
      return notches == expected;
    });
  };
  xdotool({"click", "--repeat", "3", "5"});
  EXPECT_TRUE(turned(3)) << "three notches down";
  xdotool({"click", "4"});
  EXPECT_TRUE(turned(-1)) << "one notch up";
  window.close(machine);
}

}  // namespace
}  // namespace doslayer::frontends::window
