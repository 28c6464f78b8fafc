#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "layer/video/cells.hpp"
#include "layer/video/video_run.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "pc/core/cpu_profile.hpp"
#include "program/program.hpp"
#include "support/screen_picture.hpp"

namespace doslayer::video {
namespace {

using host::Value;
using testing::attribute_plane;
using testing::picture;
using testing::text_plane;

const testing::Legend legend{{'.', 0x07}, {'#', 0x1F}, {'r', 0x70}, {'g', 0x2E}, {'0', 0x00}};

// A program with VID_INIT done, and a context for calling the primitives directly.
class Cells : public ::testing::Test {
 protected:
  explicit Cells(const pc::MachineConfig& config = {}) : program_(config) {
    program_.call("VID_INIT");
  }
  Context context() { return context_of<Context>(frame_, program_.machine(), program_.state()); }
  pc::Machine& machine() { return program_.machine(); }
  std::uint64_t driver_calls_since(std::uint64_t picoseconds) {
    return (machine().now_picoseconds() - picoseconds) /
           machine().cpu().cost_picoseconds(pc::BusyLoop::mouse_driver_call);
  }

  Program program_;
  host::HostFrame frame_{program_.host(), "TEST", {}};
};

TEST_F(Cells, ARunPastTheRightEdgeGoesOnAtTheNextRow) {
  Context c = context();
  scr_fill(c, 2, 78, 0xB1, 4, 0x1F);
  EXPECT_EQ(text_plane(machine(), {2, 76, 2, 79}) + text_plane(machine(), {3, 0, 3, 3}), picture(R"(
  ▒▒
▒▒  
)"));
  EXPECT_EQ(attribute_plane(machine(), {2, 76, 2, 79}, legend) +
                attribute_plane(machine(), {3, 0, 3, 3}, legend),
            picture(R"(
..##
##..
)"));
  EXPECT_EQ(text_plane(machine(), {3, 76, 3, 79}), picture("    \n"));
}

TEST_F(Cells, EveryByteOfAStringIsAGlyph) {
  Context c = context();
  scr_put_string(c, 0, 0, "a\r\a\x01\xDB", 0x2E);
  scr_put_cell(c, 1, 2, 0x00, 0x70);
  EXPECT_EQ(text_plane(machine(), {0, 0, 1, 5}), picture(R"(
a♪•☺█ 
      
)"));
  EXPECT_EQ(attribute_plane(machine(), {0, 0, 1, 5}, legend), picture(R"(
ggggg.
..r...
)"));
}

TEST_F(Cells, TheRectangleSetsAttributesAndKeepsCharacters) {
  testing::paint(machine(), 0, 0, "abcd\nefgh\nijkl", "....\n....\n....", legend);
  Context c = context();
  scr_set_attr_rect(c, 0, 1, 1, 2, 0x1F);
  scr_set_attr_rect(c, 2, 3, 2, 3, 0x70);  // one cell
  EXPECT_EQ(text_plane(machine(), {0, 0, 2, 3}), picture(R"(
abcd
efgh
ijkl
)"));
  EXPECT_EQ(attribute_plane(machine(), {0, 0, 2, 3}, legend), picture(R"(
.##.
.##.
...r
)"));
}

TEST_F(Cells, EachCallMakesOneHideShowPairAndAnEmptyOneNone) {
  Context c = context();
  struct Case {
    const char* what;
    std::function<void()> write;
    std::uint64_t driver_calls;
  };
  const Case cases[] = {
      {"fill of 0", [&] { scr_fill(c, 0, 0, 'x', 0, 7); }, 0},
      {"empty string", [&] { scr_put_string(c, 0, 0, "", 7); }, 0},
      {"null string", [&] { scr_put_string(c, 0, 0, nullptr, 7); }, 0},
      {"inverted rectangle", [&] { scr_set_attr_rect(c, 5, 0, 4, 79, 0x70); }, 0},
      {"rectangle inverted left to right", [&] { scr_set_attr_rect(c, 0, 9, 24, 8, 0x70); }, 0},
      {"fill of 2000", [&] { scr_fill(c, 0, 0, 'x', 2000, 7); }, 2},
      {"one cell", [&] { scr_put_cell(c, 0, 0, 'x', 7); }, 2},
      {"string", [&] { scr_put_string(c, 0, 0, "hello", 7); }, 2},
      {"full screen rectangle", [&] { scr_set_attr_rect(c, 0, 0, 24, 79, 0x70); }, 2},
  };
  for (const Case& each : cases) {
    const std::uint64_t writes = machine().memory_counters().video_writes;
    const std::uint64_t start = machine().now_picoseconds();
    each.write();
    EXPECT_EQ(driver_calls_since(start), each.driver_calls) << each.what;
    if (each.driver_calls == 0) {
      EXPECT_EQ(machine().memory_counters().video_writes, writes) << each.what;
    }
  }
  EXPECT_EQ(machine().mouse_driver()->hide_count(), 1) << "every pair is balanced";
}

// The pointer over cell (0, 1), its cursor shown: a write that is not bracketed lands under the
// drawn cursor and is undone when the driver restores the cell it saved; the bracketed write
// survives.
TEST_F(Cells, TheHideShowBracketKeepsWritesUnderThePointer) {
  testing::paint(machine(), 0, 0, "abc", "...", legend);
  pc::MouseDriver& driver = *machine().mouse_driver();
  driver.set_position(8, 0);
  pc::Registers show{.ax = 1};
  machine().interrupt(0x33, show);
  ASSERT_EQ(attribute_plane(machine(), {0, 0, 0, 2}, legend), picture(".r.\n"));

  // Without the bracket: the writer stores its cell straight into video memory.
  machine().write_word(0xB800, 2, 0x1F58);  // 'X' bright white on blue
  driver.set_position(200, 100);            // the pointer moves away
  EXPECT_EQ(text_plane(machine(), {0, 0, 0, 2}), picture("abc\n"));
  EXPECT_EQ(attribute_plane(machine(), {0, 0, 0, 2}, legend), picture("...\n"));

  // With it: the same write through scr_put_cell.
  driver.set_position(8, 0);
  Context c = context();
  scr_put_cell(c, 0, 1, 'X', 0x1F);
  EXPECT_EQ(attribute_plane(machine(), {0, 0, 0, 2}, legend), picture(".?.\n"))
      << "the cursor is drawn again over the new cell";
  driver.set_position(200, 100);
  EXPECT_EQ(text_plane(machine(), {0, 0, 0, 2}), picture("aXc\n"));
  EXPECT_EQ(attribute_plane(machine(), {0, 0, 0, 2}, legend), picture(".#.\n"));
}

TEST_F(Cells, SetattReadsFiveNumbersUnchecked) {
  testing::paint(machine(), 0, 0, "ab\ncd", "##\n##", legend);
  EXPECT_TRUE(program_.call("SCR_SETATT").is_nil());
  EXPECT_TRUE(program_
                  .call("SCR_SETATT", {Value::real(1.9), Value::integer(1), Value::integer(1),
                                       Value::integer(1), Value::integer(0x170)})
                  .is_nil());
  EXPECT_EQ(attribute_plane(machine(), {0, 0, 1, 1}, legend), picture(R"(
0#
#r
)"));
}

TEST_F(Cells, CellsOutsideVideoMemoryAreSkipped) {
  Context c = context();
  const pc::MemoryCounters before = machine().memory_counters();
  // Row -1, column 79 is offset FFFE of the segment, off the 32 KiB window; the run wraps to
  // offset 0 and goes on in video memory.
  scr_fill(c, -1, 79, 'w', 3, 0x1F);
  EXPECT_EQ(text_plane(machine(), {0, 0, 0, 2}), picture("ww \n"));
  scr_fill(c, 205, 0, 'z', 200, 0x1F);  // past the 32 KiB of the adapter: nothing
  scr_set_attr_rect(c, 300, 0, 400, 79, 0x70);
  scr_put_string(c, 250, 0, "never", 0x70);
  EXPECT_EQ(machine().memory_counters().refused_writes, before.refused_writes);
  EXPECT_EQ(machine().memory_counters().video_writes, before.video_writes + 4);
}

TEST(CellsBeforeVidInit, WriteNothingAnywhere) {
  Program program;
  host::HostFrame frame(program.host(), "TEST", {});
  Context c = context_of<Context>(frame, program.machine(), program.state());
  const pc::MemoryCounters before = program.machine().memory_counters();
  scr_fill(c, 0, 0, 'x', 2000, 0x1F);  // the current video address is still 0000:0000
  scr_put_string(c, 3, 3, "text", 0x1F);
  scr_set_attr_rect(c, 0, 0, 24, 79, 0x1F);
  EXPECT_EQ(program.machine().memory_counters().conventional_writes, before.conventional_writes);
  EXPECT_EQ(program.machine().memory_counters().video_writes, before.video_writes);
  EXPECT_EQ(program.machine().memory_counters().refused_writes, 0u);
}

class SmallWindow : public Cells {
 protected:
  SmallWindow() : Cells({.adapter = pc::AdapterProfile::mda, .mode = 7}) {}
};

// The largest rectangle the host can ask for sets every attribute of the 4 KiB window once
// per distinct offset and finishes at once.
TEST_F(SmallWindow, AHugeRectangleCoversTheWindowAndNothingElse) {
  testing::paint(machine(), 0, 0, "ab", "..", legend);
  Context c = context();
  scr_set_attr_rect(c, -32768, -32768, 32767, 32767, 0x70);
  // From the last cell of the screen to the end of the segment, and one cell past its wrap.
  scr_fill(c, 24, 79, '!', 30770, 0x1F);
  const auto memory = machine().video_memory();
  ASSERT_EQ(memory.size(), 4096u);
  for (std::size_t index = 1; index < memory.size(); index += 2) {
    ASSERT_EQ(memory[index], index >= 3999 || index == 1 ? 0x1F : 0x70) << index;
  }
  EXPECT_EQ(text_plane(machine(), {0, 0, 0, 1}), picture("!b\n")) << "the run wrapped around";
  EXPECT_EQ(machine().memory_counters().refused_writes, 0u);
}

// copy_cells moves what std::memcpy moves, at every length around its wide-move steps and with
// either side misaligned, and touches nothing past the end.
TEST(CopyCells, CopiesAsMemcpyAtEveryLengthAndAlignment) {
  constexpr std::size_t guard = 64;
  for (const std::size_t length : {0u, 1u, 2u, 31u, 32u, 127u, 128u, 129u, 255u, 256u, 4000u}) {
    for (const std::size_t shift : {0u, 1u, 10u, 31u}) {
      std::vector<std::uint8_t> from(length + 2 * guard);
      for (std::size_t index = 0; index < from.size(); ++index) {
        from[index] = static_cast<std::uint8_t>(index * 7 + 3);
      }
      std::vector<std::uint8_t> to(length + 2 * guard, 0xEE);
      std::vector<std::uint8_t> expected = to;
      std::memcpy(expected.data() + guard, from.data() + shift, length);
      copy_cells(to.data() + guard, from.data() + shift, length);
      EXPECT_EQ(to, expected) << length << " bytes from offset " << shift;
    }
  }
}

// store_cells writes its cell, character then attribute, into every cell of the run and
// nothing past either end, at lengths on both sides of where it starts copying the cells it has
// stored onto the rest and with the run starting at every alignment, odd addresses too.
TEST(StoreCells, StoresTheCellAtEveryLengthAndAlignment) {
  constexpr std::size_t guard = 64;
  for (const std::size_t cells :
       {0u, 1u, 15u, 16u, 63u, 64u, 65u, 66u, 79u, 80u, 81u, 1840u, 2000u}) {
    for (const std::size_t shift : {0u, 1u, 2u, 10u, 17u, 30u}) {
      std::vector<std::uint8_t> memory(cells * 2 + 2 * guard + 32, 0xEE);
      std::vector<std::uint8_t> expected = memory;
      for (std::size_t cell = 0; cell < cells; ++cell) {
        expected[guard + shift + cell * 2] = 'x';
        expected[guard + shift + cell * 2 + 1] = 0x4F;
      }
      store_cells({memory.data() + guard + shift, cells * 2}, 'x', 0x4F);
      EXPECT_EQ(memory, expected) << cells << " cells from offset " << shift;
    }
  }
}

}  // namespace
}  // namespace doslayer::video
