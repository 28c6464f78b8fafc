#include <gtest/gtest.h>

#include <vector>

#include "pc/bios/video_bios.hpp"
#include "pc/core/bios_data_area.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::pc {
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
  std::uint8_t palette = 0x30;  // 0040:0066, the colour select register: 30h in every text mode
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
  EXPECT_EQ(machine.read_byte(bda::segment, bda::crtc_palette), expected.palette);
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

// What each adapter's BIOS keeps at 0040:0087-0089 after a mode set, what AH=0Fh reports after
// a mode set that kept video memory, and what AX=1130h and AH=1Bh answer.
struct ModeSetRecord {
  AdapterProfile adapter;
  std::uint8_t mode;
  std::uint8_t rows;
  bool has_video_rom;         // EGA, VGA, MCGA
  std::uint8_t ega_info;      // 87h after a clearing mode set
  std::uint8_t switches;      // 88h
  std::uint8_t vga_flags;     // 89h (0: not kept)
  std::uint16_t height;       // 1130h CX after a mode set
  bool has_state_buffer;      // 1Bh
  std::uint8_t display_code;  // state buffer byte 25h
};

void PrintTo(const ModeSetRecord& c, std::ostream* out) {
  *out << adapter_name(c.adapter) << " mode " << int{c.mode} << " rows " << int{c.rows};
}

class ModeSetRecords : public ::testing::TestWithParam<ModeSetRecord> {};

TEST_P(ModeSetRecords, KeepTheDataAreaFontsAndStateAsTheBiosDoes) {
  const ModeSetRecord& expected = GetParam();
  Machine machine({.adapter = expected.adapter, .mode = expected.mode, .rows = expected.rows});
  const auto bda_byte = [&](std::uint16_t offset) {
    return machine.read_byte(bda::segment, offset);
  };
  EXPECT_EQ(bda_byte(bda::video_ega_info), expected.ega_info);
  EXPECT_EQ(bda_byte(bda::video_ega_switches), expected.switches);
  EXPECT_EQ(bda_byte(bda::video_vga_flags), expected.vga_flags);
  EXPECT_EQ(call(machine, 0x10, {.ax = 0x0F00}).al(), expected.mode);
  if (expected.has_video_rom) {
    const Registers start = call(machine, 0x10, {.ax = 0x1130, .bx = 0x0000});
    EXPECT_EQ(start.dl(), expected.rows - 1) << "the rows of the loaded font";
    EXPECT_EQ(start.cx, machine.read_word(bda::segment, bda::video_char_height));
  }

  // A mode set with bit 7 keeps video memory; 87h bit 7 and AH=0Fh's AL bit 7 say so until the
  // next mode set that clears.
  machine.write_word(machine.video_bios().display_segment(), 0, 0x1E41);
  call(machine, 0x10, {.ax = static_cast<std::uint16_t>(0x80 | expected.mode)});
  EXPECT_EQ(machine.read_word(machine.video_bios().display_segment(), 0), 0x1E41);
  const std::uint8_t kept_bit = expected.has_video_rom ? 0x80 : 0x00;
  EXPECT_EQ(bda_byte(bda::video_ega_info), expected.ega_info | kept_bit);
  EXPECT_EQ(call(machine, 0x10, {.ax = 0x0F00}).al(), expected.mode | kept_bit);
  call(machine, 0x10, {.ax = expected.mode});
  EXPECT_EQ(call(machine, 0x10, {.ax = 0x0F00}).al(), expected.mode);

  // Font information: CX the character height, DL rows - 1, ES:BP into the ROM at C000h.
  const Registers fonts =
      call(machine, 0x10, {.ax = 0x1130, .bx = 0x0200, .cx = 0x5555, .dx = 0x6666, .es = 0x7777});
  if (expected.has_video_rom) {
    EXPECT_EQ(fonts.cx, expected.height);
    EXPECT_EQ(fonts.dl(), 24);
    EXPECT_EQ(fonts.es, 0xC000);
    EXPECT_EQ(fonts.bp, 0x1800) << "the 8x14 font";
    EXPECT_EQ(call(machine, 0x10, {.ax = 0x1130, .bx = 0x0300}).bp, 0x1000) << "8x8";
    // BH = 1: the INT 43h vector, which points into the same ROM.
    const Registers vector = call(machine, 0x10, {.ax = 0x1130, .bx = 0x0100});
    EXPECT_EQ(vector.es, 0xC000);
    EXPECT_EQ(vector.bp, machine.read_word(0, 0x43 * 4));
    EXPECT_EQ(machine.read_word(0xC000, 0), 0xAA55) << "an option ROM's signature";
    // It is a ROM: writes are refused.
    machine.write_byte(0xC000, 0x1800, 0xFF);
    EXPECT_EQ(machine.read_byte(0xC000, 0x1800), 0x00);
  } else {
    EXPECT_EQ(fonts.cx, 0x5555) << "no such function";
    EXPECT_EQ(fonts.es, 0x7777);
    EXPECT_EQ(machine.read_byte(0xC000, 0), 0xFF) << "no ROM there";
  }

  // The state buffer: 64 bytes at ES:DI, AL = 1Bh.
  for (std::uint16_t offset = 0; offset < 64; ++offset) machine.write_byte(0x2000, offset, 0xEE);
  const Registers state = call(machine, 0x10, {.ax = 0x1B00, .bx = 0, .di = 0, .es = 0x2000});
  if (!expected.has_state_buffer) {
    EXPECT_EQ(state.al(), 0x00);
    EXPECT_EQ(machine.read_byte(0x2000, 0), 0xEE) << "nothing written";
    return;
  }
  EXPECT_EQ(state.al(), 0x1B);
  const auto byte = [&](std::uint16_t offset) { return machine.read_byte(0x2000, offset); };
  const auto word = [&](std::uint16_t offset) { return machine.read_word(0x2000, offset); };
  EXPECT_EQ(word(0x02), 0xC000) << "the static functionality table lies in the ROM";
  const std::uint16_t table = word(0x00);
  EXPECT_EQ(machine.read_byte(0xC000, table) & (1u << expected.mode), 1u << expected.mode)
      << "the table lists the mode";
  EXPECT_EQ(byte(0x04), expected.mode);
  EXPECT_EQ(word(0x05), 80);
  EXPECT_EQ(word(0x07), machine.read_word(bda::segment, bda::video_page_size));
  EXPECT_EQ(word(0x1E), expected.mode == 7 ? 0x3B4 : 0x3D4);
  EXPECT_EQ(byte(0x22), 25) << "the mode set loaded the 25-row font";
  EXPECT_EQ(word(0x23), expected.height);
  EXPECT_EQ(byte(0x25), expected.display_code);
  EXPECT_EQ(byte(0x29), machine.video_bios().page_count());
  EXPECT_EQ(byte(0x2D) & 0x20, 0x20) << "blink";
  EXPECT_EQ(byte(0x3F), 0x00) << "all 64 bytes are written";
}

// The ROM holds the fonts whoever has them installs; 1130h's pointers reach them.
TEST(VideoBios, InstalledFontsAreWhereFontInformationPoints) {
  struct Case {
    int height;
    std::uint8_t selector;  // BH of 1130h
  };
  for (const Case& c : {Case{8, 3}, Case{14, 2}, Case{16, 6}}) {
    Machine machine({.adapter = AdapterProfile::vga});
    std::vector<std::uint8_t> glyphs(256u * static_cast<std::size_t>(c.height));
    for (std::size_t index = 0; index < glyphs.size(); ++index) {
      glyphs[index] = static_cast<std::uint8_t>(index * 7 + static_cast<std::size_t>(c.height));
    }
    ASSERT_TRUE(machine.video_bios().install_rom_font(c.height, glyphs));
    const Registers font =
        call(machine, 0x10, {.ax = 0x1130, .bx = static_cast<std::uint16_t>(c.selector << 8)});
    for (const std::size_t index :
         {std::size_t{0}, std::size_t{65} * c.height + 3, glyphs.size() - 1}) {
      EXPECT_EQ(machine.read_byte(font.es, static_cast<std::uint16_t>(font.bp + index)),
                glyphs[index])
          << c.height << " byte " << index;
    }
    EXPECT_FALSE(machine.video_bios().install_rom_font(c.height, std::span(glyphs).first(100)));
  }
  Machine vga;
  EXPECT_FALSE(vga.video_bios().install_rom_font(9, std::vector<std::uint8_t>(256 * 9)));
  Machine cga({.adapter = AdapterProfile::cga});
  EXPECT_FALSE(cga.video_bios().install_rom_font(8, std::vector<std::uint8_t>(256 * 8)))
      << "a CGA has no video ROM of its own";
}

INSTANTIATE_TEST_SUITE_P(
    Int10, ModeSetRecords,
    ::testing::Values(
        ModeSetRecord{AdapterProfile::vga, 3, 25, true, 0x60, 0x09, 0x51, 16, true, 0x08},
        ModeSetRecord{AdapterProfile::vga, 3, 43, true, 0x60, 0x09, 0x41, 14, true, 0x08},
        ModeSetRecord{AdapterProfile::vga_mono, 7, 25, true, 0x62, 0x0B, 0x53, 16, true, 0x07},
        ModeSetRecord{AdapterProfile::mcga, 3, 25, true, 0x60, 0x09, 0x51, 16, true, 0x0C},
        ModeSetRecord{AdapterProfile::ega, 3, 25, true, 0x60, 0x09, 0x00, 14, false, 0},
        ModeSetRecord{AdapterProfile::cga, 3, 25, false, 0x00, 0x00, 0x00, 0, false, 0},
        ModeSetRecord{AdapterProfile::mda, 7, 25, false, 0x00, 0x00, 0x00, 0, false, 0}));

}  // namespace
}  // namespace doslayer::pc
