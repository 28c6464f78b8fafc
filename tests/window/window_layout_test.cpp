// The window's arithmetic: fitting the picture, the pointer's cell, blink phases, cursor lines.
#include <gtest/gtest.h>

#include "frontends/window/window_layout.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::frontends::window {
namespace {

using pc::AdapterProfile;

struct FitCase {
  const char* what;
  int window_width;
  int window_height;
  int picture_width;
  int picture_height;
  int columns;
  Aspect aspect;
  Rectangle placed;
};

class PictureFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(PictureFit, TakesTheLargestIntegerScaleCentred) {
  const FitCase& fit = GetParam();
  EXPECT_EQ(picture_rectangle(fit.window_width, fit.window_height, fit.picture_width,
                              fit.picture_height, fit.columns, fit.aspect),
            fit.placed)
      << fit.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PictureFit,
    ::testing::Values(
        FitCase{"exact", 720, 400, 720, 400, 80, Aspect::native, {0, 0, 720, 400}},
        FitCase{"twice with margins", 1500, 900, 720, 400, 80, Aspect::native, {30, 50, 1440, 800}},
        FitCase{"not yet twice", 1439, 900, 720, 400, 80, Aspect::native, {359, 250, 720, 400}},
        FitCase{"4:3", 720, 540, 720, 400, 80, Aspect::four_by_three, {0, 0, 720, 540}},
        FitCase{"4:3 twice", 1920, 1080, 720, 400, 80, Aspect::four_by_three, {240, 0, 1440, 1080}},
        FitCase{"CGA 4:3", 640, 480, 640, 200, 80, Aspect::four_by_three, {0, 0, 640, 480}},
        FitCase{"40 columns have wide pixels",
                720,
                400,
                360,
                400,
                40,
                Aspect::native,
                {0, 0, 720, 400}},
        FitCase{"too small: shrunk in shape",
                360,
                400,
                720,
                400,
                80,
                Aspect::native,
                {0, 100, 360, 200}}));

TEST(VirtualPixel, NamesTheCellAndThePlaceWithinIt) {
  const Rectangle picture{30, 50, 1440, 800};  // 80 x 25 at scale 2
  EXPECT_EQ(virtual_pixel(30, 50, picture, 80, 25), (VirtualPixel{0, 0}));
  // Column 40 starts at 30 + 40 * 18; half a cell in is virtual pixel 4 of the cell.
  EXPECT_EQ(virtual_pixel(30 + 40 * 18 + 9, 50 + 12 * 32 + 16, picture, 80, 25),
            (VirtualPixel{40 * 8 + 4, 12 * 8 + 4}));
  EXPECT_EQ(virtual_pixel(5000, 5000, picture, 80, 25), (VirtualPixel{639, 199}))
      << "the margins clamp to the screen";
  EXPECT_EQ(virtual_pixel(0, 0, picture, 80, 25), (VirtualPixel{0, 0}));
  EXPECT_EQ(virtual_pixel(30 + 20 * 36, 50, picture, 40, 25), (VirtualPixel{20 * 16, 0}))
      << "16 virtual pixels a cell in 40 columns";
}

TEST(BlinkPhases, CharactersAtOnePointEightSevenFiveHertzTheCursorAtTwiceThat) {
  constexpr std::uint64_t frame = pc::Machine::frame_interval_picoseconds;
  EXPECT_TRUE(blinking_characters_shown(0));
  EXPECT_TRUE(blinking_characters_shown(16 * frame - 1));
  EXPECT_FALSE(blinking_characters_shown(16 * frame));
  EXPECT_TRUE(blinking_characters_shown(32 * frame));
  EXPECT_TRUE(blinking_cursor_shown(7 * frame));
  EXPECT_FALSE(blinking_cursor_shown(8 * frame));
  EXPECT_TRUE(blinking_cursor_shown(16 * frame));
  EXPECT_EQ(next_blink_change(0), 8 * frame);
  EXPECT_EQ(next_blink_change(8 * frame), 16 * frame);
}

struct CursorCase {
  const char* what;
  std::uint16_t shape;
  int height;
  AdapterProfile adapter;
  std::optional<CursorLines> lines;
};

class CursorShape : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorShape, CoversTheLinesTheBiosGives) {
  EXPECT_EQ(cursor_lines(GetParam().shape, GetParam().height, GetParam().adapter), GetParam().lines)
      << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CursorShape,
    ::testing::Values(
        CursorCase{"VGA underline", 0x0607, 16, AdapterProfile::vga, CursorLines{13, 14}},
        CursorCase{"EGA underline", 0x0607, 14, AdapterProfile::ega, CursorLines{11, 12}},
        CursorCase{"CGA underline", 0x0607, 8, AdapterProfile::cga, CursorLines{6, 7}},
        CursorCase{"MDA underline", 0x0B0C, 14, AdapterProfile::mda, CursorLines{11, 12}},
        CursorCase{"VGA block", 0x0007, 16, AdapterProfile::vga, CursorLines{0, 14}},
        CursorCase{"VGA lines for its own cell", 0x000F, 16, AdapterProfile::vga,
                   CursorLines{0, 15}},
        CursorCase{"hidden by bit 5", 0x2607, 16, AdapterProfile::vga, std::nullopt},
        CursorCase{"start below end", 0x0706, 16, AdapterProfile::vga, std::nullopt},
        CursorCase{"below the cell", 0x0A0B, 8, AdapterProfile::cga, std::nullopt},
        CursorCase{"clipped to the cell", 0x061F, 8, AdapterProfile::cga, CursorLines{6, 7}}));

TEST(PcKeys, SdlPositionsMapToSetOneCodes) {
  EXPECT_EQ(pc_key(SDL_SCANCODE_A), (pc::Key{0x1E, false}));
  EXPECT_EQ(pc_key(SDL_SCANCODE_0), (pc::Key{0x0B, false}));
  EXPECT_EQ(pc_key(SDL_SCANCODE_F10), (pc::Key{0x44, false}));
  EXPECT_EQ(pc_key(SDL_SCANCODE_F11), (pc::Key{0x57, false}));
  EXPECT_EQ(pc_key(SDL_SCANCODE_RCTRL), (pc::Key{0x1D, true}));
  EXPECT_EQ(pc_key(SDL_SCANCODE_RALT), (pc::Key{0x38, true}));
  EXPECT_EQ(pc_key(SDL_SCANCODE_RSHIFT), (pc::Key{0x36, false}));
  EXPECT_EQ(pc_key(SDL_SCANCODE_KP_ENTER), (pc::Key{0x1C, true}));
  EXPECT_EQ(pc_key(SDL_SCANCODE_KP_7), (pc::Key{0x47, false}));
  EXPECT_EQ(pc_key(SDL_SCANCODE_HOME), (pc::Key{0x47, true}));
  EXPECT_EQ(pc_key(SDL_SCANCODE_F13), std::nullopt);
}

}  // namespace
}  // namespace doslayer::frontends::window
