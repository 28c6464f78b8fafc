#include <gtest/gtest.h>

#include "platform/bios_data_area.hpp"
#include "platform/machine.hpp"
#include "platform/video_bios.hpp"

namespace doslayer::platform {
namespace {

namespace bda = bios_data_area;

Registers call(Machine& machine, std::uint8_t number, Registers registers) {
  machine.interrupt(number, registers);
  return registers;
}

// What each adapter's BIOS answers to the display combination and EGA information queries, and
// the video bits of its equipment word.
struct AdapterAnswers {
  AdapterProfile adapter;
  std::uint8_t mode;
  bool display_combination_supported;
  std::uint8_t display_code;
  bool ega_information_supported;
  std::uint8_t ega_bh;
  std::uint16_t equipment_video_bits;
  std::uint32_t window_start;
  std::size_t window_bytes;
};

void PrintTo(const AdapterAnswers& c, std::ostream* out) {
  *out << adapter_name(c.adapter) << " mode " << int{c.mode};
}

class AdapterProfiles : public ::testing::TestWithParam<AdapterAnswers> {};

TEST_P(AdapterProfiles, AnswerTheBiosQueriesAsThatHardwareDoes) {
  const AdapterAnswers& expected = GetParam();
  Machine machine({.adapter = expected.adapter, .mode = expected.mode});

  Registers combination = call(machine, 0x10, {.ax = 0x1A00, .bx = 0x5555});
  if (expected.display_combination_supported) {
    EXPECT_EQ(combination.al(), 0x1A);
    EXPECT_EQ(combination.bl(), expected.display_code);
  } else {
    EXPECT_EQ(combination.ax, 0x1A00) << "AL comes back unchanged";
    EXPECT_EQ(combination.bx, 0x5555);
  }

  Registers ega = call(machine, 0x10, {.ax = 0x1200, .bx = 0x0010, .cx = 0});
  if (expected.ega_information_supported) {
    EXPECT_EQ(ega.cx, 0x0009);
    EXPECT_EQ(ega.bl(), 0x03);
    EXPECT_EQ(ega.bh(), expected.ega_bh);
  } else {
    EXPECT_EQ(ega.cx, 0x0000);
    EXPECT_EQ(ega.bl(), 0x10);
  }

  EXPECT_EQ(call(machine, 0x11, {}).ax & 0x30, expected.equipment_video_bits);
  EXPECT_EQ(call(machine, 0x12, {}).ax, 640);
  EXPECT_EQ(machine.video_window_start(), expected.window_start);
  EXPECT_EQ(machine.video_memory().size(), expected.window_bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Bios, AdapterProfiles,
    ::testing::Values(
        AdapterAnswers{AdapterProfile::mda, 7, false, 0, false, 0, 0x30, 0xB0000, 4096},
        AdapterAnswers{AdapterProfile::cga, 3, false, 0, false, 0, 0x20, 0xB8000, 16384},
        AdapterAnswers{AdapterProfile::ega, 3, false, 0, true, 0, 0x20, 0xB8000, 32768},
        AdapterAnswers{AdapterProfile::ega, 7, false, 0, true, 1, 0x30, 0xB0000, 32768},
        AdapterAnswers{AdapterProfile::vga, 3, true, 0x08, true, 0, 0x20, 0xB8000, 32768},
        AdapterAnswers{AdapterProfile::vga_mono, 7, true, 0x07, true, 1, 0x30, 0xB0000, 32768},
        AdapterAnswers{AdapterProfile::mcga, 3, true, 0x0C, false, 0, 0x20, 0xB8000, 32768}));

// The BIOS data area after a mode set and font load, per adapter, mode and row count.
struct ModeLayout {
  AdapterProfile adapter;
  std::uint8_t mode;
  std::uint8_t rows;
  std::uint16_t columns;
  std::uint16_t page_size;
  std::uint8_t rows_minus_one;  // 0 where the BIOS never writes it
  std::uint16_t character_height;
  std::uint16_t crtc_port;
};

void PrintTo(const ModeLayout& c, std::ostream* out) {
  *out << adapter_name(c.adapter) << " mode " << int{c.mode};
}

class ModeLayouts : public ::testing::TestWithParam<ModeLayout> {};

TEST_P(ModeLayouts, SetTheBiosDataArea) {
  const ModeLayout& expected = GetParam();
  Machine machine({.adapter = expected.adapter, .mode = expected.mode, .rows = expected.rows});
  EXPECT_EQ(machine.read_byte(bda::segment, bda::video_mode), expected.mode);
  EXPECT_EQ(machine.read_word(bda::segment, bda::video_columns), expected.columns);
  EXPECT_EQ(machine.read_word(bda::segment, bda::video_page_size), expected.page_size);
  EXPECT_EQ(machine.read_byte(bda::segment, bda::video_rows_minus_one), expected.rows_minus_one);
  EXPECT_EQ(machine.read_word(bda::segment, bda::video_char_height), expected.character_height);
  EXPECT_EQ(machine.read_word(bda::segment, bda::crtc_base_port), expected.crtc_port);
  EXPECT_EQ(machine.read_byte(bda::segment, bda::video_active_page), 0);
  EXPECT_EQ(machine.video_bios().rows(), expected.rows);

  Registers mode = call(machine, 0x10, {.ax = 0x0F00});
  EXPECT_EQ(mode.al(), expected.mode);
  EXPECT_EQ(mode.ah(), expected.columns);
  EXPECT_EQ(mode.bh(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Bios, ModeLayouts,
    ::testing::Values(ModeLayout{AdapterProfile::mda, 7, 25, 80, 0x1000, 0, 0, 0x3B4},
                      ModeLayout{AdapterProfile::cga, 1, 25, 40, 0x0800, 0, 0, 0x3D4},
                      ModeLayout{AdapterProfile::cga, 3, 25, 80, 0x1000, 0, 0, 0x3D4},
                      ModeLayout{AdapterProfile::ega, 3, 25, 80, 0x1000, 24, 14, 0x3D4},
                      ModeLayout{AdapterProfile::ega, 3, 43, 80, 6912, 42, 8, 0x3D4},
                      ModeLayout{AdapterProfile::ega, 7, 25, 80, 0x1000, 24, 14, 0x3B4},
                      ModeLayout{AdapterProfile::vga, 0, 25, 40, 0x0800, 24, 16, 0x3D4},
                      ModeLayout{AdapterProfile::vga, 3, 25, 80, 0x1000, 24, 16, 0x3D4},
                      ModeLayout{AdapterProfile::vga, 3, 28, 80, 4608, 27, 14, 0x3D4},
                      ModeLayout{AdapterProfile::vga, 3, 43, 80, 6912, 42, 8, 0x3D4},
                      ModeLayout{AdapterProfile::vga, 3, 50, 80, 8192, 49, 8, 0x3D4},
                      ModeLayout{AdapterProfile::vga, 7, 25, 80, 0x1000, 24, 16, 0x3B4},
                      ModeLayout{AdapterProfile::vga_mono, 7, 50, 80, 8192, 49, 8, 0x3B4},
                      ModeLayout{AdapterProfile::mcga, 3, 25, 80, 0x1000, 24, 16, 0x3D4}));

TEST(VideoBios, RefusesRowsAndModesTheAdapterLacks) {
  EXPECT_THROW(Machine({.adapter = AdapterProfile::cga, .rows = 43}), std::invalid_argument);
  EXPECT_THROW(Machine({.adapter = AdapterProfile::ega, .rows = 50}), std::invalid_argument);
  EXPECT_THROW(Machine({.adapter = AdapterProfile::mda, .mode = 3}), std::invalid_argument);
  EXPECT_THROW(Machine({.adapter = AdapterProfile::mcga, .mode = 7}), std::invalid_argument);
}

TEST(VideoBios, ModeSetClearsTextMemoryUnlessBitSevenIsSet) {
  Machine machine;
  machine.write_word(0xB800, 0, 0x1E41);
  call(machine, 0x10, {.ax = 0x0083});
  EXPECT_EQ(machine.read_word(0xB800, 0), 0x1E41);
  call(machine, 0x10, {.ax = 0x0003});
  EXPECT_EQ(machine.read_word(0xB800, 0), 0x0720);
}

TEST(VideoBios, GraphicsModesOnlySetTheModeByte) {
  Machine machine;
  machine.write_word(0xB800, 0, 0x1E41);
  call(machine, 0x10, {.ax = 0x0013});
  EXPECT_EQ(machine.read_byte(bda::segment, bda::video_mode), 0x13);
  EXPECT_EQ(machine.read_word(bda::segment, bda::video_columns), 80);
  EXPECT_EQ(machine.read_word(0xB800, 0), 0x1E41);
  EXPECT_FALSE(machine.video_bios().in_text_mode());
}

TEST(VideoBios, ModeSevenMovesTheWindowOfAnEgaOrVga) {
  Machine machine({.adapter = AdapterProfile::vga});
  EXPECT_TRUE(machine.is_video_memory(0xB800, 0));
  EXPECT_FALSE(machine.is_video_memory(0xB000, 0));
  call(machine, 0x10, {.ax = 0x0007});
  EXPECT_TRUE(machine.is_video_memory(0xB000, 0));
  EXPECT_FALSE(machine.is_video_memory(0xB800, 0));
  EXPECT_EQ(call(machine, 0x11, {}).ax & 0x30, 0x30);
}

TEST(VideoBios, BlinkOrBrightBackground) {
  Machine machine;
  EXPECT_TRUE(machine.video_bios().blink_enabled());
  call(machine, 0x10, {.ax = 0x1003, .bx = 0x0000});
  EXPECT_FALSE(machine.video_bios().blink_enabled());
  call(machine, 0x10, {.ax = 0x0003});
  EXPECT_TRUE(machine.video_bios().blink_enabled()) << "a mode set brings blink back";
  Machine cga({.adapter = AdapterProfile::cga});
  call(cga, 0x10, {.ax = 0x1003, .bx = 0x0000});
  EXPECT_TRUE(cga.video_bios().blink_enabled()) << "a CGA BIOS has no such function";
}

}  // namespace
}  // namespace doslayer::platform
