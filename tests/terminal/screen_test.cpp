#include <gtest/gtest.h>

#include "frontends/terminal/terminal_front_end.hpp"
#include "pc/bios/video_bios.hpp"
#include "pc/core/code_page_437.hpp"
#include "pc/machine/machine.hpp"
#include "support/screen_picture.hpp"
#include "terminal/fake_terminal.hpp"

namespace doslayer::frontends::terminal {
namespace {

using pc::Machine;
using pc::MachineConfig;
using pc::Registers;
using testing::FakeTerminal;
using testing::ShownCell;
using testing::VirtualTerminal;

// The ANSI index (red = 1) of a PC colour (blue = 1), written out here apart from the code.
constexpr std::uint8_t ansi_of_pc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
constexpr std::uint32_t cga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

bool colour_is(const VTermColor& colour, std::uint8_t pc, ColourDepth depth) {
  if (depth == ColourDepth::sixteen) {
    return VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx == ansi_of_pc[pc];
  }
  return VTERM_COLOR_IS_RGB(&colour) &&
         static_cast<std::uint32_t>((colour.rgb.red << 16) | (colour.rgb.green << 8) |
                                    colour.rgb.blue) == cga[pc];
}

// A front-end on a fake terminal, with a libvterm screen fed everything it sends.
struct Rig {
  explicit Rig(ColourDepth colour_depth, MachineConfig config = {}, TerminalSize size = {25, 80})
      : machine(config), shown(size.rows, size.columns), depth(colour_depth) {
    auto device = std::make_unique<FakeTerminal>();
    terminal = device.get();
    terminal->terminal_size = size;
    TerminalOptions options;
    options.colour_depth = colour_depth;
    options.live = false;
    front_end = std::make_unique<TerminalFrontEnd>(std::move(device), options);
    front_end->open(machine);
  }
  // Presents a frame; returns the bytes it sent.
  std::string present() {
    terminal->output.clear();
    front_end->present(machine);
    shown.feed(terminal->output);
    return terminal->output;
  }
  void resize(int rows, int columns) {
    terminal->terminal_size = {rows, columns};
    shown.resize(rows, columns);
  }
  Machine machine;
  FakeTerminal* terminal = nullptr;
  std::unique_ptr<TerminalFrontEnd> front_end;
  VirtualTerminal shown;
  ColourDepth depth;
};

// Every cell of the displayed page (rows x columns from the top left) against the terminal:
// the glyph, the background, and for cells that are not blank the foreground and blink.
void expect_terminal_shows_video_memory(Rig& rig, int rows, int columns) {
  pc::VideoBios& bios = rig.machine.video_bios();
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const auto offset =
          static_cast<std::uint16_t>(bios.display_offset() + (row * bios.columns() + column) * 2);
      const std::uint8_t character = rig.machine.read_byte(bios.display_segment(), offset);
      const std::uint8_t attribute =
          rig.machine.read_byte(bios.display_segment(), static_cast<std::uint16_t>(offset + 1));
      const ShownCell cell = rig.shown.cell(row, column);
      const char32_t glyph = pc::code_page_437_code_point(character);
      const bool blink_enabled = bios.blink_enabled();
      const std::uint8_t background =
          blink_enabled ? (attribute >> 4) & 7 : static_cast<std::uint8_t>(attribute >> 4);
      SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column << " cell "
                                        << std::hex << int{attribute} << ":" << int{character});
      ASSERT_EQ(cell.glyph, glyph);
      ASSERT_TRUE(colour_is(cell.background, background, rig.depth));
      if (glyph != U' ') {
        ASSERT_TRUE(colour_is(cell.foreground, attribute & 0x0F, rig.depth));
        ASSERT_EQ(cell.blink, blink_enabled && (attribute & 0x80) != 0);
      }
    }
  }
}

// Every byte with a spread of attributes, so that neighbouring cells differ in colour.
void fill_with_every_glyph_and_attribute(Machine& machine) {
  for (int cell = 0; cell < 80 * 25; ++cell) {
    machine.write_byte(0xB800, static_cast<std::uint16_t>(cell * 2),
                       static_cast<std::uint8_t>(cell));
    machine.write_byte(0xB800, static_cast<std::uint16_t>(cell * 2 + 1),
                       static_cast<std::uint8_t>(cell * 7 + cell / 256));
  }
}

class ColourDepths : public ::testing::TestWithParam<ColourDepth> {};
INSTANTIATE_TEST_SUITE_P(Terminal, ColourDepths,
                         ::testing::Values(ColourDepth::sixteen, ColourDepth::true_colour));

TEST_P(ColourDepths, FullRepaintShowsEveryGlyphColourAndBlink) {
  Rig rig(GetParam());
  fill_with_every_glyph_and_attribute(rig.machine);
  rig.present();
  expect_terminal_shows_video_memory(rig, 25, 80);
}

TEST_P(ColourDepths, BrightBackgroundsWhenBlinkIsOff) {
  Rig rig(GetParam());
  fill_with_every_glyph_and_attribute(rig.machine);
  rig.present();
  Registers registers;
  registers.ax = 0x1003;  // BL = 0: bit 7 brightens the background
  rig.machine.interrupt(0x10, registers);
  ASSERT_FALSE(rig.machine.video_bios().blink_enabled());
  rig.present();
  expect_terminal_shows_video_memory(rig, 25, 80);
}

TEST_P(ColourDepths, SmallChangesSendOnlyWhatChanged) {
  Rig rig(GetParam());
  fill_with_every_glyph_and_attribute(rig.machine);
  rig.present();
  EXPECT_EQ(rig.present(), "");  // nothing changed: nothing sent

  doslayer::testing::paint(rig.machine, 10, 30, doslayer::testing::picture(R"(
┌──────┐
│ Hi ☺ │
└──────┘)"),
                           doslayer::testing::picture(R"(
########
#..xx.##
########)"),
                           {{'#', 0x1F}, {'.', 0x17}, {'x', 0xCE}});
  const std::string sent = rig.present();
  expect_terminal_shows_video_memory(rig, 25, 80);
  const bool sixteen = GetParam() == ColourDepth::sixteen;
  EXPECT_LT(sent.size(), sixteen ? 150u : 300u);

  rig.machine.write_byte(0xB800, (24 * 80 + 79) * 2, 'Z');  // the last cell
  const std::string last = rig.present();
  expect_terminal_shows_video_memory(rig, 25, 80);
  EXPECT_LE(last.size(), sixteen ? 24u : 48u);
}

TEST(TerminalScreen, BlankScreenRepaintsWithOneErase) {
  Rig rig(ColourDepth::sixteen);
  for (int cell = 0; cell < 80 * 25; ++cell) {
    rig.machine.write_word(0xB800, static_cast<std::uint16_t>(cell * 2), 0x1720);
  }
  const std::string sent = rig.present();
  expect_terminal_shows_video_memory(rig, 25, 80);
  EXPECT_LT(sent.size(), 30u);
}

TEST(TerminalScreen, ShowsTheDisplayedPage) {
  Rig rig(ColourDepth::sixteen);
  Registers registers;
  registers.ax = 0x0501;  // page 1
  rig.machine.interrupt(0x10, registers);
  const std::uint16_t page_start = rig.machine.video_bios().display_offset();
  ASSERT_EQ(page_start, 0x1000);
  rig.machine.write_word(0xB800, page_start, 0x4E50);  // 'P', yellow on red
  rig.present();
  EXPECT_EQ(rig.shown.cell(0, 0).glyph, U'P');
  expect_terminal_shows_video_memory(rig, 25, 80);
}

TEST(TerminalScreen, CursorFollowsTheBiosCursorAndItsShape) {
  Rig rig(ColourDepth::sixteen);
  Registers registers;
  registers.ax = 0x0200;  // set the cursor of page 0 to row 7, column 12
  registers.dx = 0x070C;
  rig.machine.interrupt(0x10, registers);
  rig.present();
  EXPECT_TRUE(rig.shown.cursor_visible());
  EXPECT_EQ(rig.shown.cursor().row, 7);
  EXPECT_EQ(rig.shown.cursor().col, 12);

  registers = {};
  registers.ax = 0x0100;  // cursor shape CH = 20h: hidden
  registers.cx = 0x2000;
  rig.machine.interrupt(0x10, registers);
  rig.present();
  EXPECT_FALSE(rig.shown.cursor_visible());
}

TEST(TerminalScreen, SmallerTerminalShowsWhatFitsAndANoticeThenRecovers) {
  Rig rig(ColourDepth::sixteen);
  fill_with_every_glyph_and_attribute(rig.machine);
  rig.present();
  rig.resize(20, 60);
  rig.present();
  expect_terminal_shows_video_memory(rig, 19, 60);
  std::u32string notice_row;
  for (int column = 0; column < 60; ++column) notice_row += rig.shown.cell(19, column).glyph;
  EXPECT_EQ(notice_row.substr(0, 40), U"Terminal 60x20 is smaller than the 80x25");

  rig.resize(25, 80);
  rig.present();
  expect_terminal_shows_video_memory(rig, 25, 80);
}

TEST(TerminalScreen, FortyColumnModeOnAWideTerminal) {
  MachineConfig config;
  config.mode = 1;
  Rig rig(ColourDepth::sixteen, config, {30, 100});
  for (int cell = 0; cell < 40 * 25; ++cell) {
    rig.machine.write_word(0xB800, static_cast<std::uint16_t>(cell * 2),
                           static_cast<std::uint16_t>(0x2F00 | ('A' + cell % 26)));
  }
  rig.present();
  expect_terminal_shows_video_memory(rig, 25, 40);
}

TEST(TerminalScreen, MonochromeAttributes) {
  struct Case {
    std::uint8_t attribute;
    bool blink_enabled;
    CellStyle style;
  };
  const Case cases[] = {
      {0x07, true, {7, 0, false, false}},   {0x0F, true, {15, 0, false, false}},
      {0x01, true, {7, 0, false, true}},    {0x09, true, {15, 0, false, true}},
      {0x70, true, {0, 7, false, false}},   {0x00, true, {0, 0, false, false}},
      {0x87, true, {7, 0, true, false}},    {0x87, false, {7, 8, false, false}},
      {0xF0, false, {0, 15, false, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(style_for_attribute(c.attribute, c.blink_enabled, true), c.style)
        << std::hex << int{c.attribute};
  }
}

TEST(TerminalScreen, MonochromeModeShowsUnderlineOnTheTerminal) {
  MachineConfig config;
  config.adapter = pc::AdapterProfile::mda;
  Rig rig(ColourDepth::sixteen, config);
  rig.machine.write_word(0xB000, 0, 0x0141);  // 'A' underlined
  rig.machine.write_word(0xB000, 2, 0x7042);  // 'B' reverse
  rig.present();
  EXPECT_TRUE(rig.shown.cell(0, 0).underline);
  EXPECT_TRUE(colour_is(rig.shown.cell(0, 1).background, 7, ColourDepth::sixteen));
  EXPECT_TRUE(colour_is(rig.shown.cell(0, 1).foreground, 0, ColourDepth::sixteen));
}

TEST(TerminalSession, TakesTheTerminalOverAndGivesItBackOnce) {
  Machine machine;
  auto device = std::make_unique<FakeTerminal>();
  FakeTerminal* terminal = device.get();
  terminal->restores_seen = std::make_shared<int>(0);
  const std::shared_ptr<int> restores = terminal->restores_seen;
  {
    TerminalOptions options;
    options.live = false;
    TerminalFrontEnd front_end(std::move(device), options);
    front_end.open(machine);
    EXPECT_EQ(machine.front_end(), &front_end);
    EXPECT_EQ(terminal->output, TerminalFrontEnd::enter_sequence);
    // The terminal answers the keyboard protocol query: the protocol is pushed, and giving the
    // terminal back pops it first.
    terminal->typed.push_back("\x1B[?0u");
    front_end.deliver_input(machine);
    EXPECT_TRUE(front_end.keyboard_protocol_enabled());
    EXPECT_NE(terminal->output.find("\x1B[>27u"), std::string::npos);
    EXPECT_EQ(terminal->restore_bytes.rfind("\x1B[<u", 0), 0u);
    for (const char* mode :
         {"\x1B[?1049l", "\x1B[?25h", "\x1B[?1003l", "\x1B[?1006l", "\x1B[?7h"}) {
      EXPECT_NE(terminal->restore_bytes.find(mode), std::string::npos) << mode + 1;
    }
    front_end.close(machine);
    EXPECT_EQ(machine.front_end(), nullptr);
    EXPECT_EQ(*restores, 1);
  }
  EXPECT_EQ(*restores, 1);  // the destructor of a closed front-end gives nothing back twice
}

TEST(TerminalSession, AfterAStopTheWholeScreenIsDrawnAgain) {
  Rig rig(ColourDepth::sixteen);
  fill_with_every_glyph_and_attribute(rig.machine);
  rig.present();
  // While the program was stopped the shell used the terminal; taken over again, it shows
  // nothing of the program's screen.
  rig.shown.feed("\x1B[0m\x1B[2J");
  EXPECT_EQ(rig.present(), "") << "nothing changed as far as the front-end knows";
  rig.terminal->resumed = true;
  rig.present();
  expect_terminal_shows_video_memory(rig, 25, 80);
  // Input delivered first (a program that computes and shows nothing) draws it too.
  rig.shown.feed("\x1B[0m\x1B[2J");
  rig.terminal->output.clear();
  rig.terminal->resumed = true;
  rig.front_end->deliver_input(rig.machine);
  rig.shown.feed(rig.terminal->output);
  expect_terminal_shows_video_memory(rig, 25, 80);
}

TEST(TerminalSession, TheTakeoverAfterAStopRestoresTheKeyboardProtocol) {
  Machine machine;
  auto device = std::make_unique<FakeTerminal>();
  FakeTerminal* terminal = device.get();
  TerminalOptions options;
  options.live = false;
  TerminalFrontEnd front_end(std::move(device), options);
  front_end.open(machine);
  EXPECT_EQ(terminal->takeover_bytes, TerminalFrontEnd::enter_sequence);
  terminal->typed.push_back("\x1B[?0u");
  front_end.deliver_input(machine);
  EXPECT_EQ(terminal->takeover_bytes, std::string(TerminalFrontEnd::enter_sequence) + "\x1B[>27u");
}

TEST(TerminalSession, DestructorGivesTheTerminalBack) {
  Machine machine;
  auto device = std::make_unique<FakeTerminal>();
  device->restores_seen = std::make_shared<int>(0);
  const std::shared_ptr<int> restores = device->restores_seen;
  {
    TerminalOptions options;
    options.live = false;
    TerminalFrontEnd front_end(std::move(device), options);
    front_end.open(machine);
    EXPECT_EQ(*restores, 0);
  }
  EXPECT_EQ(*restores, 1);
  EXPECT_EQ(machine.front_end(), nullptr);
}

TEST(TerminalSession, ColourDepthFromTheEnvironment) {
  EXPECT_EQ(colour_depth_from_environment("truecolor"), ColourDepth::true_colour);
  EXPECT_EQ(colour_depth_from_environment("24bit"), ColourDepth::true_colour);
  EXPECT_EQ(colour_depth_from_environment(""), ColourDepth::sixteen);
  EXPECT_EQ(colour_depth_from_environment(nullptr), ColourDepth::sixteen);
}

}  // namespace
}  // namespace doslayer::frontends::terminal
