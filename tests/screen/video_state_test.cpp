#include <gtest/gtest.h>

#include <array>

#include "layer/video/video_state.hpp"
#include "pc/core/bios_data_area.hpp"
#include "program/program.hpp"

namespace doslayer::video {
namespace {

namespace bda = pc::bios_data_area;
using pc::AdapterProfile;

struct VideoCase {
  AdapterProfile adapter;
  std::uint8_t mode;
  std::uint8_t rows_set;
  AdapterClass adapter_class;
  std::uint16_t colour;
  std::uint16_t segment;
  std::uint8_t pages;
  std::uint16_t rows;
  std::uint16_t columns;
  std::uint16_t page_size;
  std::array<std::uint8_t, 4> row_choices;
};

void PrintTo(const VideoCase& c, std::ostream* out) {
  *out << pc::adapter_name(c.adapter) << " mode " << int{c.mode} << " rows " << int{c.rows_set};
}

class VideoInit : public ::testing::TestWithParam<VideoCase> {};

TEST_P(VideoInit, FillsTheVideoStateFromTheBios) {
  const VideoCase& expected = GetParam();
  Program program({.adapter = expected.adapter, .mode = expected.mode, .rows = expected.rows_set});
  EXPECT_TRUE(program.call("VID_INIT").is_nil());
  const VideoState& video = program.state().video;
  EXPECT_EQ(video.adapter_class, expected.adapter_class);
  EXPECT_EQ(video.colour_display, expected.colour);
  EXPECT_EQ(video.base_video_address, (pc::FarAddress{0, expected.segment}));
  EXPECT_EQ(video.current_video_address, video.base_video_address);
  EXPECT_EQ(video.page_count, expected.pages);
  EXPECT_EQ(video.rows, expected.rows);
  EXPECT_EQ(video.columns, expected.columns);
  EXPECT_EQ(video.bytes_per_row, expected.columns * 2);
  EXPECT_EQ(video.page_size, expected.page_size);
  EXPECT_EQ(video.selected_page, 0);
  EXPECT_EQ(video.row_choices, expected.row_choices);
}

constexpr std::array<std::uint8_t, 4> only_25{25, 0, 0, 0};
constexpr std::array<std::uint8_t, 4> ega_rows{25, 43, 0, 0};
constexpr std::array<std::uint8_t, 4> vga_rows{25, 28, 50, 0};
constexpr auto mono = AdapterClass::monochrome_or_none;

INSTANTIATE_TEST_SUITE_P(
    EveryAdapterModeAndRows, VideoInit,
    ::testing::Values(
        // A CGA and an MDA leave 0040:0084 at 0, so their 25 rows come from the default.
        VideoCase{AdapterProfile::mda, 7, 25, mono, 0, 0xB000, 1, 25, 80, 4096, only_25},
        VideoCase{AdapterProfile::cga, 0, 25, AdapterClass::cga, 1, 0xB800, 8, 25, 40, 2048,
                  only_25},
        VideoCase{AdapterProfile::cga, 1, 25, AdapterClass::cga, 1, 0xB800, 8, 25, 40, 2048,
                  only_25},
        VideoCase{AdapterProfile::cga, 2, 25, AdapterClass::cga, 1, 0xB800, 4, 25, 80, 4096,
                  only_25},
        VideoCase{AdapterProfile::cga, 3, 25, AdapterClass::cga, 1, 0xB800, 4, 25, 80, 4096,
                  only_25},
        VideoCase{AdapterProfile::ega, 3, 25, AdapterClass::ega, 1, 0xB800, 8, 25, 80, 4096,
                  ega_rows},
        VideoCase{AdapterProfile::ega, 3, 43, AdapterClass::ega, 1, 0xB800, 5, 43, 80, 6912,
                  ega_rows},
        VideoCase{AdapterProfile::ega, 1, 25, AdapterClass::ega, 1, 0xB800, 8, 25, 40, 2048,
                  ega_rows},
        // An EGA in mode 7 answers BH = 1: a monochrome display.
        VideoCase{AdapterProfile::ega, 7, 25, AdapterClass::ega, 0, 0xB000, 8, 25, 80, 4096,
                  ega_rows},
        VideoCase{AdapterProfile::vga, 3, 25, AdapterClass::vga, 1, 0xB800, 8, 25, 80, 4096,
                  vga_rows},
        VideoCase{AdapterProfile::vga, 3, 28, AdapterClass::vga, 1, 0xB800, 7, 28, 80, 4608,
                  vga_rows},
        VideoCase{AdapterProfile::vga, 3, 43, AdapterClass::vga, 1, 0xB800, 5, 43, 80, 6912,
                  vga_rows},
        VideoCase{AdapterProfile::vga, 3, 50, AdapterClass::vga, 1, 0xB800, 4, 50, 80, 8192,
                  vga_rows},
        VideoCase{AdapterProfile::vga, 0, 25, AdapterClass::vga, 1, 0xB800, 8, 25, 40, 2048,
                  vga_rows},
        VideoCase{AdapterProfile::vga, 7, 25, AdapterClass::vga, 1, 0xB000, 8, 25, 80, 4096,
                  vga_rows},
        VideoCase{AdapterProfile::vga_mono, 7, 25, AdapterClass::vga, 0, 0xB000, 8, 25, 80, 4096,
                  vga_rows},
        VideoCase{AdapterProfile::vga_mono, 3, 50, AdapterClass::vga, 0, 0xB800, 4, 50, 80, 8192,
                  vga_rows},
        VideoCase{AdapterProfile::mcga, 3, 25, AdapterClass::mcga_or_other, 1, 0xB800, 8, 25, 80,
                  4096, only_25},
        VideoCase{AdapterProfile::mcga, 1, 25, AdapterClass::mcga_or_other, 1, 0xB800, 8, 25, 40,
                  2048, only_25}));

TEST(VideoInitBios, RowCountsWithoutAFontOfTheirOwnGiveEightPages) {
  for (const int rows_minus_one : {29, 59, 99}) {
    Program program({.adapter = AdapterProfile::vga});
    program.machine().write_byte(bda::segment, bda::video_rows_minus_one,
                                 static_cast<std::uint8_t>(rows_minus_one));
    program.call("VID_INIT");
    EXPECT_EQ(program.state().video.page_count, 8) << rows_minus_one + 1 << " rows";
  }
}

TEST(VideoInitBios, ColumnsLeftAtZeroDefaultToEighty) {
  Program program({.adapter = AdapterProfile::vga});
  program.machine().write_word(bda::segment, bda::video_columns, 0);
  program.machine().write_word(bda::segment, bda::video_page_size, 0);
  program.call("VID_INIT");
  EXPECT_EQ(program.state().video.columns, 80);
  EXPECT_EQ(program.state().video.bytes_per_row, 160);
  EXPECT_EQ(program.state().video.page_size, 4096);
}

TEST(VideoInitBios, PageTwoShownByTheBiosStillSelectsPageZero) {
  Program program({.adapter = AdapterProfile::vga});
  program.machine().write_byte(bda::segment, bda::video_active_page, 2);
  program.call("VID_INIT");
  EXPECT_EQ(program.state().video.bios_active_page, 2);
  EXPECT_EQ(program.state().video.selected_page, 0);
  EXPECT_EQ(program.state().video.current_video_address, (pc::FarAddress{0, 0xB800}));
}

TEST(VideoInitBios, SelectingAPageAtThePageCountIsRefused) {
  Program program({.adapter = AdapterProfile::vga});
  program.call("VID_INIT");
  VideoState& video = program.state().video;
  const VideoState before = video;
  EXPECT_EQ(vid_select_page(video, video.page_count), 0);
  EXPECT_EQ(video, before);
  EXPECT_EQ(vid_select_page(video, 3), 1);
  EXPECT_EQ(video.current_video_address, (pc::FarAddress{3 * 4096, 0xB800}));
}

TEST(VideoInitBios, AGraphicsModeKeepsThePreviousTextAddress) {
  Program program({.adapter = AdapterProfile::vga});
  program.call("VID_INIT");
  pc::Registers registers{.ax = 0x0012};
  program.machine().interrupt(0x10, registers);
  program.call("VID_INIT");
  EXPECT_EQ(program.state().video.page_count, 1);
  EXPECT_EQ(program.state().video.base_video_address, (pc::FarAddress{0, 0xB800}));

  Program fresh({.adapter = AdapterProfile::vga});
  pc::Registers graphics{.ax = 0x0013};
  fresh.machine().interrupt(0x10, graphics);
  fresh.call("VID_INIT");
  EXPECT_EQ(fresh.state().video.base_video_address, (pc::FarAddress{0, 0}))
      << "never initialised in a text mode";
}

TEST(VideoInitBios, TheTailOfTheRowChoicesSurvivesAnEgaCall) {
  // An EGA writes three entries; the fourth keeps what an earlier VGA-classed call left.
  Program program({.adapter = AdapterProfile::ega});
  program.state().video.row_choices = {1, 2, 3, 77};
  program.call("VID_INIT");
  EXPECT_EQ(program.state().video.row_choices, (std::array<std::uint8_t, 4>{25, 43, 0, 77}));
}

// A routine that asks for the mode and sets no result of its own returns the mode.
void MODEQUERY(Context& context) {
  vid_get_mode(context);
}

TEST(VideoInitBios, ARoutineThatQueriesTheModeReturnsIt) {
  for (const auto& [adapter, mode] :
       {std::pair{AdapterProfile::vga, 3}, std::pair{AdapterProfile::mda, 7},
        std::pair{AdapterProfile::cga, 1}}) {
    pc::Machine machine({.adapter = adapter, .mode = static_cast<std::uint8_t>(mode)});
    LayerState state;
    static constexpr Routine<Context> query{"MODEQUERY", &MODEQUERY, "", ""};
    const std::array<RoutineEntry, 1> entries{layer_routine_entry(query)};
    const host::RoutineTable table(entries);
    host::Host host(machine, state, table);
    EXPECT_EQ(host.call("MODEQUERY"), host::Value::integer(mode));
  }
}

}  // namespace
}  // namespace doslayer::video
