// The window front-end through the C interface, on a private Xvfb display: attached by name
// with its options, it shows the program's screen, and again after a detach and a new attach.
// Skipped without Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "doslayer/doslayer.h"
#include "library/foreign_host.hpp"
#include "window/x_display.hpp"

namespace {

using doslayer::testing::ForeignHost;
using namespace std::chrono_literals;

// How many pixels of the window have the colour 0xRRGGBB.
long count_pixels(const doslayer::testing::WindowPixels& pixels, std::uint32_t rgb) {
  return static_cast<long>(std::count(pixels.rgb.begin(), pixels.rgb.end(), rgb));
}

TEST(CWindow, AttachedByNameItShowsTheScreenEachTimeItIsAttached) {
  doslayer::testing::VirtualDisplay display;
  if (!display.running()) GTEST_SKIP() << display.failure();
  ::setenv("DISPLAY", display.name().c_str(), 1);

  doslayer_machine_options options{};
  options.front_end = "window";
  options.front_end_options = "scale=1,aspect=native";
  options.sound = DOSLAYER_SOUND_OFF;
  char error[256] = "";
  doslayer_program* program = doslayer_program_create(&options, error, sizeof error);
  ASSERT_NE(program, nullptr) << error;
  ForeignHost host;
  ASSERT_EQ(host.call(program, "VID_INIT"), DOSLAYER_OK);
  // A blue band with white text across the top row.
  ASSERT_EQ(host.call(program, "ATSAY", {0, 0, std::string(80, 'W'), 0x1F}), DOSLAYER_OK);

  for (int attachment = 1; attachment <= 2; ++attachment) {
    ASSERT_EQ(doslayer_attach(program), DOSLAYER_OK) << doslayer_last_error(program);
    ASSERT_EQ(doslayer_present(program), DOSLAYER_OK);
    const auto window = doslayer::testing::find_window(display.name(), "doslayer", 10s);
    ASSERT_TRUE(window) << "attachment " << attachment;
    const auto pixels = doslayer::testing::read_window(display.name(), *window);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 720) << "one picture of 720 x 400 at scale 1";
    EXPECT_EQ(pixels->height, 400);
    // The top row's 80 cells of 9 x 16 pixels: blue behind the glyphs, white in them.
    EXPECT_GT(count_pixels(*pixels, 0x0000AA), 720 * 16 / 3);
    EXPECT_GT(count_pixels(*pixels, 0xFFFFFF), 80 * 10);
    ASSERT_EQ(doslayer_detach(program), DOSLAYER_OK);
  }
  doslayer_program_destroy(program);
  ::unsetenv("DISPLAY");
}

TEST(CWindow, RefusesOptionsTheWindowDoesNotTake) {
  doslayer_machine_options options{};
  options.front_end = "window";
  options.front_end_options = "scale=99";
  char error[256] = "";
  EXPECT_EQ(doslayer_program_create(&options, error, sizeof error), nullptr);
  EXPECT_NE(std::string(error).find("99"), std::string::npos) << error;
  options.front_end_options = "colours=16";
  EXPECT_EQ(doslayer_program_create(&options, error, sizeof error), nullptr);
  EXPECT_NE(std::string(error).find("scale"), std::string::npos) << "it names what it takes";
}

}  // namespace
