// The cursor, page, scroll, cell and teletype services of INT 10h, and the interrupts that the
// machine refuses or turns into the end of the program.
#include <gtest/gtest.h>

#include "pc/bios/video_bios.hpp"
#include "pc/core/bios_data_area.hpp"
#include "pc/machine/machine.hpp"
#include "support/screen_picture.hpp"

namespace doslayer::pc {
namespace {

namespace bda = bios_data_area;
using testing::attribute_plane;
using testing::Legend;
using testing::paint;
using testing::picture;
using testing::Rectangle;
using testing::text_plane;

Registers call(Machine& machine, std::uint8_t number, Registers registers) {
  machine.interrupt(number, registers);
  return registers;
}

const Legend legend{{'.', 0x07}, {'#', 0x1F}, {'r', 0x4E}};

// One service call: the registers going in and those expected back, on a VGA in mode 3 whose
// page 0 cursor sits at row 5, column 10 and page 3 cursor at row 1, column 2.
struct ServiceCase {
  const char* name;
  Registers in;
  Registers out;
};

void PrintTo(const ServiceCase& c, std::ostream* out) {
  *out << c.name;
}

class RegisterServices : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(RegisterServices, AnswerAsTheBiosDoes) {
  Machine machine;
  machine.write_word(bda::segment, bda::cursor_positions, 0x050A);
  machine.write_word(bda::segment, bda::cursor_positions + 6, 0x0102);
  machine.write_word(0xB800, (5 * 80 + 10) * 2, 0x1E41);
  EXPECT_EQ(call(machine, 0x10, GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Int10, RegisterServices,
    ::testing::Values(
        ServiceCase{"get_cursor_page_0",
                    {.ax = 0x0300, .bx = 0x0000, .cx = 0xFFFF, .dx = 0xFFFF},
                    {.ax = 0x0300, .bx = 0x0000, .cx = 0x0607, .dx = 0x050A}},
        ServiceCase{"get_cursor_page_3",
                    {.ax = 0x0300, .bx = 0x0300, .cx = 0xFFFF, .dx = 0},
                    {.ax = 0x0300, .bx = 0x0300, .cx = 0x0607, .dx = 0x0102}},
        ServiceCase{"get_cursor_no_such_page",
                    {.ax = 0x0300, .bx = 0x0800, .cx = 1, .dx = 2},
                    {.ax = 0x0300, .bx = 0x0800, .cx = 1, .dx = 2}},
        ServiceCase{
            "read_cell_at_cursor", {.ax = 0x0800, .bx = 0x0000}, {.ax = 0x1E41, .bx = 0x0000}},
        ServiceCase{
            "read_cell_other_page", {.ax = 0x0800, .bx = 0x0300}, {.ax = 0x0720, .bx = 0x0300}},
        ServiceCase{"get_mode", {.ax = 0x0F00, .bx = 0x1234}, {.ax = 0x5003, .bx = 0x0034}},
        ServiceCase{"unknown_function",
                    {.ax = 0xEE00, .bx = 1, .cx = 2, .dx = 3, .flags = 0x202},
                    {.ax = 0xEE00, .bx = 1, .cx = 2, .dx = 3, .flags = 0x202}}));

TEST(CursorServices, ShapeAndPositionLandInTheBiosDataArea) {
  Machine machine;
  EXPECT_EQ(call(machine, 0x10, {.ax = 0x0100, .cx = 0x2000}).cx, 0x2000);
  EXPECT_EQ(machine.read_word(bda::segment, bda::cursor_shape), 0x2000);

  call(machine, 0x10, {.ax = 0x0200, .bx = 0x0200, .dx = 0x1740});
  EXPECT_EQ(machine.read_word(bda::segment, bda::cursor_positions + 4), 0x1740);
  EXPECT_EQ(machine.read_word(bda::segment, bda::cursor_positions), 0) << "page 0 untouched";
  EXPECT_EQ(call(machine, 0x10, {.ax = 0x0300, .bx = 0x0200}).dx, 0x1740);

  call(machine, 0x10, {.ax = 0x0200, .bx = 0x0900, .dx = 0x0101});
  for (std::uint16_t page = 0; page < 8; ++page) {
    if (page == 2) continue;
    EXPECT_EQ(machine.read_word(bda::segment,
                                static_cast<std::uint16_t>(bda::cursor_positions + page * 2)),
              0)
        << page;
  }
}

// Selecting a page: how many pages each mode offers and where each starts.
struct PageCase {
  AdapterProfile adapter;
  std::uint8_t mode;
  std::uint8_t rows;
  std::uint8_t pages;
  std::uint16_t page_size;
};

void PrintTo(const PageCase& c, std::ostream* out) {
  *out << adapter_name(c.adapter) << " mode " << int{c.mode} << " rows " << int{c.rows};
}

class PageSelection : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageSelection, MovesThePageStartAndRefusesPagesTheAdapterLacks) {
  const PageCase& expected = GetParam();
  Machine machine({.adapter = expected.adapter, .mode = expected.mode, .rows = expected.rows});
  EXPECT_EQ(machine.video_bios().page_count(), expected.pages);
  const std::uint8_t last = static_cast<std::uint8_t>(expected.pages - 1);
  call(machine, 0x10, {.ax = static_cast<std::uint16_t>(0x0500 | last)});
  EXPECT_EQ(machine.read_byte(bda::segment, bda::video_active_page), last);
  EXPECT_EQ(machine.read_word(bda::segment, bda::video_page_start), last * expected.page_size);
  EXPECT_EQ(call(machine, 0x10, {.ax = 0x0F00}).bh(), last);

  call(machine, 0x10, {.ax = static_cast<std::uint16_t>(0x0500 | expected.pages)});
  EXPECT_EQ(machine.read_byte(bda::segment, bda::video_active_page), last);
  call(machine, 0x10, {.ax = 0x0500});
  EXPECT_EQ(machine.read_word(bda::segment, bda::video_page_start), 0);
}

INSTANTIATE_TEST_SUITE_P(Int10, PageSelection,
                         ::testing::Values(PageCase{AdapterProfile::mda, 7, 25, 1, 0x1000},
                                           PageCase{AdapterProfile::cga, 3, 25, 4, 0x1000},
                                           PageCase{AdapterProfile::cga, 1, 25, 8, 0x0800},
                                           PageCase{AdapterProfile::ega, 3, 25, 8, 0x1000},
                                           PageCase{AdapterProfile::vga, 3, 50, 4, 8192},
                                           PageCase{AdapterProfile::vga, 7, 25, 8, 0x1000}));

class ScrollServices : public ::testing::Test {
 protected:
  void SetUp() override {
    paint(machine, 0, 0, picture(R"(
abcdef
ghijkl
mnopqr
stuvwx
yz0123)"),
          picture(R"(
......
......
......
......
......)"),
          legend);
  }
  std::string text() { return text_plane(machine, area); }
  std::string attributes() { return attribute_plane(machine, area, legend); }

  Machine machine;
  Rectangle area{0, 0, 4, 5};
};

TEST_F(ScrollServices, ScrollUpMovesTheWindowAndBlanksTheBottomLines) {
  // Window rows 1-3, columns 1-4, one line up, blanks in white on blue.
  const Registers in{.ax = 0x0601, .bx = 0x1F00, .cx = 0x0101, .dx = 0x0304};
  EXPECT_EQ(call(machine, 0x10, in), in);
  EXPECT_EQ(text(), picture(R"(
abcdef
gnopql
mtuvwr
s    x
yz0123
)"));
  EXPECT_EQ(attributes(), picture(R"(
......
......
......
.####.
......
)"));
}

TEST_F(ScrollServices, ScrollDownMovesTheWindowAndBlanksTheTopLines) {
  call(machine, 0x10, {.ax = 0x0702, .bx = 0x1F00, .cx = 0x0101, .dx = 0x0304});
  EXPECT_EQ(text(), picture(R"(
abcdef
g    l
m    r
shijkx
yz0123
)"));
  EXPECT_EQ(attributes(), picture(R"(
......
.####.
.####.
......
......
)"));
}

TEST_F(ScrollServices, NoLinesOrMoreLinesThanTheWindowHasBlankIt) {
  for (const std::uint16_t function :
       {std::uint16_t{0x0600}, std::uint16_t{0x0603}, std::uint16_t{0x07FF}}) {
    SetUp();
    call(machine, 0x10, {.ax = function, .bx = 0x4E00, .cx = 0x0101, .dx = 0x0304});
    EXPECT_EQ(text(), picture(R"(
abcdef
g    l
m    r
s    x
yz0123
)")) << function;
    EXPECT_EQ(attributes(), picture(R"(
......
.rrrr.
.rrrr.
.rrrr.
......
)")) << function;
  }
}

TEST_F(ScrollServices, TheWindowIsClippedToTheScreenAndAnInvertedOneIsIgnored) {
  call(machine, 0x10, {.ax = 0x0600, .bx = 0x1F00, .cx = 0x0403, .dx = 0x0201});
  EXPECT_EQ(text(), picture(R"(
abcdef
ghijkl
mnopqr
stuvwx
yz0123
)"));
  call(machine, 0x10, {.ax = 0x0600, .bx = 0x1F00, .cx = 0x0000, .dx = 0xFFFF});
  EXPECT_EQ(machine.memory_counters().refused_writes, 0u);
  EXPECT_EQ(machine.read_word(0xB800, (24 * 80 + 79) * 2), 0x1F20);
  EXPECT_EQ(machine.read_word(0xB800, 25 * 80 * 2), 0x0720) << "nothing below the screen";
}

TEST(CellServices, WriteCharacterRunsAlongRowsFromTheCursorWhichStays) {
  Machine machine;
  paint(machine, 0, 76, "wxyz", "rrrr", legend);
  // The end of row 0 and the start of row 1, side by side.
  const auto cells = [&machine] {
    return text_plane(machine, {0, 76, 0, 79}) + text_plane(machine, {1, 0, 1, 3});
  };
  const auto colours = [&machine] {
    return attribute_plane(machine, {0, 76, 0, 79}, legend) +
           attribute_plane(machine, {1, 0, 1, 3}, legend);
  };
  call(machine, 0x10, {.ax = 0x0200, .dx = 0x004E});  // row 0, column 78
  call(machine, 0x10, {.ax = 0x0941, .bx = 0x001F, .cx = 3});
  EXPECT_EQ(cells(), "wxAA\nA   \n");
  EXPECT_EQ(colours(), "rr##\n#...\n");
  call(machine, 0x10, {.ax = 0x0A42, .bx = 0x0000, .cx = 4});  // the character only
  EXPECT_EQ(cells(), "wxBB\nBB  \n");
  EXPECT_EQ(colours(), "rr##\n#...\n");
  EXPECT_EQ(machine.read_word(bda::segment, bda::cursor_positions), 0x004E);
}

TEST(CellServices, WritesStopAtTheEndOfTheirPage) {
  Machine machine;
  call(machine, 0x10, {.ax = 0x0200, .dx = 0x184F});  // the last cell of page 0
  call(machine, 0x10, {.ax = 0x0958, .bx = 0x001F, .cx = 0xFFFF});
  EXPECT_EQ(machine.read_word(0xB800, (24 * 80 + 79) * 2), 0x1F58);
  EXPECT_EQ(machine.read_word(0xB800, 25 * 80 * 2), 0x0720);
  EXPECT_EQ(machine.read_word(0xB800, 0x1000), 0x0720) << "page 1 untouched";
  // On page 1 the same call lands in page 1's memory.
  call(machine, 0x10, {.ax = 0x0200, .bx = 0x0100, .dx = 0x0000});
  call(machine, 0x10, {.ax = 0x0959, .bx = 0x011F, .cx = 1});
  EXPECT_EQ(machine.read_word(0xB800, 0x1000), 0x1F59);
  EXPECT_EQ(machine.read_word(0xB800, 0), 0x0720);
}

class Teletype : public ::testing::Test {
 protected:
  void type(std::string_view text, std::uint8_t page = 0) {
    for (const char character : text) {
      call(machine, 0x10,
           {.ax = make_word(0x0E, static_cast<std::uint8_t>(character)), .bx = make_word(page, 0)});
    }
  }
  std::uint16_t cursor(std::uint8_t page = 0) {
    return machine.read_word(bda::segment,
                             static_cast<std::uint16_t>(bda::cursor_positions + page * 2));
  }
  Machine machine;
};

TEST_F(Teletype, WritesAndHandlesCarriageReturnLineFeedAndBackspace) {
  type("AB\r\nC\bD\r\b");
  EXPECT_EQ(text_plane(machine, {0, 0, 1, 3}), picture(R"(
AB  
D   
)"));
  EXPECT_EQ(cursor(), 0x0100) << "backspace at column 0 stays there";
  EXPECT_EQ(attribute_plane(machine, {0, 0, 1, 3}, legend), picture(R"(
....
....
)")) << "the attribute of each cell is kept";
}

TEST_F(Teletype, WrapsAtTheEndOfARowAndScrollsAtTheBottom) {
  call(machine, 0x10, {.ax = 0x0200, .dx = 0x024F});
  type("X");
  EXPECT_EQ(machine.read_byte(0xB800, (2 * 80 + 79) * 2), 'X');
  EXPECT_EQ(cursor(), 0x0300);

  paint(machine, 23, 0, "above", ".....", legend);
  paint(machine, 24, 0, "bottom", "rrrrrr", legend);
  call(machine, 0x10, {.ax = 0x0200, .dx = 0x1803});  // row 24, column 3: attribute 4Eh
  type("\n");
  EXPECT_EQ(cursor(), 0x1803);
  EXPECT_EQ(text_plane(machine, {22, 0, 24, 7}), picture(R"(
above   
bottom  
        
)"));
  EXPECT_EQ(attribute_plane(machine, {22, 0, 24, 7}, legend), picture(R"(
........
rrrrrr..
rrrrrrrr
)")) << "the new line takes the attribute under the cursor";

  call(machine, 0x10, {.ax = 0x0200, .dx = 0x184F});
  type("Z");
  EXPECT_EQ(cursor(), 0x1800);
  EXPECT_EQ(machine.read_byte(0xB800, (23 * 80 + 79) * 2), 'Z');
}

TEST_F(Teletype, TheBellSoundsForAboutHalfASecondAndWritesNothing) {
  const std::uint64_t before = machine.now_nanoseconds();
  type("\a");
  EXPECT_EQ(machine.now_nanoseconds() - before, 484'375'000u);
  EXPECT_EQ(cursor(), 0);
  EXPECT_EQ(machine.read_word(0xB800, 0), 0x0720);
}

TEST_F(Teletype, WritesIntoThePageItIsGiven) {
  type("P", 1);
  EXPECT_EQ(machine.read_byte(0xB800, 0x1000), 'P');
  EXPECT_EQ(cursor(1), 0x0001);
  EXPECT_EQ(cursor(0), 0);
  EXPECT_EQ(machine.read_word(0xB800, 0), 0x0720);
}

TEST(RefusedInterrupts, AbsoluteDiskReadAndWriteFailWithCarry) {
  Machine machine;
  const std::uint64_t writes_before = machine.memory_counters().conventional_writes;
  for (const std::uint8_t number : {std::uint8_t{0x25}, std::uint8_t{0x26}}) {
    const Registers out =
        call(machine, number, {.ax = 0x0002, .bx = 0x1000, .cx = 1, .dx = 0, .ds = 0x2000});
    EXPECT_TRUE(out.flag(Flag::carry)) << int{number};
    EXPECT_EQ(out.ax, absolute_disk_failure);
    EXPECT_EQ(out.bx, 0x1000);
    EXPECT_EQ(out.ds, 0x2000);
  }
  EXPECT_EQ(machine.memory_counters().conventional_writes, writes_before) << "no sector was read";
}

struct TerminationCase {
  std::uint8_t number;
  std::uint16_t ax;
  int exit_code;
};

void PrintTo(const TerminationCase& c, std::ostream* out) {
  *out << "INT " << std::hex << int{c.number} << " AX " << c.ax;
}

class Termination : public ::testing::TestWithParam<TerminationCase> {};

TEST_P(Termination, EndsTheProgramWithItsExitCode) {
  Machine machine;
  Registers registers{.ax = GetParam().ax};
  try {
    machine.interrupt(GetParam().number, registers);
    ADD_FAILURE() << "the interrupt returned";
  } catch (const ProgramTermination& ended) {
    EXPECT_EQ(ended.exit_code(), GetParam().exit_code);
  }
}

INSTANTIATE_TEST_SUITE_P(Interrupts, Termination,
                         ::testing::Values(TerminationCase{0x20, 0x0000, 0},
                                           TerminationCase{0x19, 0x1234, 0},
                                           TerminationCase{0x21, 0x0000, 0},
                                           TerminationCase{0x21, 0x4C03, 3},
                                           TerminationCase{0x21, 0x4CFF, 255}));

}  // namespace
}  // namespace doslayer::pc
