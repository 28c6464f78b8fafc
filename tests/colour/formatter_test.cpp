#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer/colour/formatter.hpp"
#include "pc/core/cpu_profile.hpp"
#include "program/program.hpp"
#include "support/screen_picture.hpp"

namespace doslayer::colour {
namespace {

using host::Value;
using testing::attribute_plane;
using testing::picture;
using testing::text_plane;

// '.' is the screen as a mode set leaves it; the rest are the colour set of the formatter.
const testing::Legend legend{
    {'.', 0x07}, {'n', 0x1B}, {'b', 0x1E}, {'u', 0x1D}, {'r', 0x30},
    {'R', 0x4F}, {'i', 0x70}, {'z', 0x73}, {'x', 0x00},
};

class Formatter : public ::testing::Test {
 protected:
  explicit Formatter(const pc::MachineConfig& config = {}) : program_(config) {
    program_.call("VID_INIT");
  }
  void show(const std::string& text, int top, int left, int bottom, int right) {
    program_.call("NG_DISP", {Value::string(text), Value::integer(top), Value::integer(left),
                              Value::integer(bottom), Value::integer(right)});
  }
  pc::Machine& machine() { return program_.machine(); }
  std::uint64_t driver_calls_since(std::uint64_t picoseconds) {
    return (machine().now_picoseconds() - picoseconds) /
           machine().cpu().cost_picoseconds(pc::BusyLoop::mouse_driver_call);
  }

  Program program_;
};

TEST_F(Formatter, EveryCodeInOneWindow) {
  show(
      "ab^Bcd^Bef^B^Ugh\r\n"  // bold on and off, bold then straight to underline
      "^Rrv^^^Nyz\r"          // reverse, "^^", any other letter back to normal
      "^A4Fhi^C41^c42\x8D"    // attribute and character in hexadecimal, soft CR
      "^C00^C0D^a70q",        // character 0 and 0Dh as glyphs; the end keeps 70h
      1, 2, 4, 13);
  EXPECT_EQ(text_plane(machine(), {0, 1, 5, 14}), picture(R"(
              
 abcdefgh     
 rv^yz        
 hiAB         
  ♪q          
              
)"));
  EXPECT_EQ(attribute_plane(machine(), {0, 1, 5, 14}, legend), picture(R"(
..............
.nnbbnnuunnnn.
.rrrnnnnnnnnn.
.RRRRnnnnnnnn.
.nniiiiiiiiii.
..............
)"));
}

TEST_F(Formatter, LinesAreCutFilledAndEndedByCarriageReturnsOnly) {
  testing::paint(machine(), 0, 0, "######\n######\n######\n######\n######\n######",
                 "......\n......\n......\n......\n......\n......", legend);
  show(
      "abcde\r\n"     // exactly the width: no blank
      "abcd\r"        // one short: one blank
      "abcdefgh\r\n"  // cut at the right column
      "a\nb\r"        // a lone LF is ignored
      "last"          // no line end: the rest is blanks
      ,
      0, 0, 3, 4);
  show("more\rlines\rbeyond", 4, 0, 4, 4);  // only the first line fits
  EXPECT_EQ(text_plane(machine(), {0, 0, 5, 5}), picture(R"(
abcde#
abcd #
abcde#
ab   #
more #
######
)"));
  EXPECT_EQ(attribute_plane(machine(), {0, 0, 5, 5}, legend), picture(R"(
nnnnn.
nnnnn.
nnnnn.
nnnnn.
nnnnn.
......
)"));
}

TEST_F(Formatter, OnlyTheBlankRunsMakeMouseCalls) {
  std::uint64_t start = machine().now_picoseconds();
  show("abc", 0, 0, 0, 2);  // the line fills the window: no blank run
  EXPECT_EQ(driver_calls_since(start), 0u);
  start = machine().now_picoseconds();
  show("a\rb", 0, 0, 1, 2);  // two rows with blanks
  EXPECT_EQ(driver_calls_since(start), 4u);
}

TEST_F(Formatter, TheSixthParameterCountsOnlyWithExactlySix) {
  struct Case {
    const char* what;
    std::vector<Value> extra;
    const char* attributes;
  };
  const std::vector<Case> cases{
      {"six", {Value::integer(0x70)}, "ibiii\niiiii"},
      {"seven", {Value::integer(0x70), Value::nil()}, "nbnnn\nnnnnn"},
      {"five", {}, "nbnnn\nnnnnn"},
      {"low byte 0", {Value::integer(0x100)}, "nbnnn\nnnnnn"},
      {"NIL", {Value::nil()}, "nbnnn\nnnnnn"},
  };
  for (const Case& each : cases) {
    std::vector<Value> parameters{Value::string("a^Bb\rc"), Value::integer(0), Value::integer(0),
                                  Value::integer(1), Value::integer(4)};
    parameters.insert(parameters.end(), each.extra.begin(), each.extra.end());
    program_.call("NG_DISP", parameters);
    EXPECT_EQ(attribute_plane(machine(), {0, 0, 1, 4}, legend), std::string(each.attributes) + "\n")
        << each.what;
  }
}

// A "^" followed by a byte that is no code returns to normal and consumes the byte; a NUL inside
// a code ends the text, leaving the blanks in the attribute in force.
TEST_F(Formatter, MalformedCodesAndCodesCutByTheEnd) {
  struct Case {
    std::string text;
    const char* glyphs;
    const char* attributes;
  };
  const std::vector<Case> cases{
      {"^Bx^!y", "xy      ", "bnnnnnnn"},
      {"^B1^7z", "1z      ", "bnnnnnnn"},
      {"^Bq^Qw", "qw      ", "bnnnnnnn"},
      {"^B^~x", "x       ", "nnnnnnnn"},    // only 5Eh itself is "^^"
      {"^Bk^\rm", "km      ", "bnnnnnnn"},  // the CR is the code byte: no line end
      {"^Bk^\x8Dm", "km      ", "bnnnnnnn"},
      {"^Ba^", "a       ", "bbbbbbbb"},
      {"^Ba^A", "a       ", "bbbbbbbb"},
      {"^Ba^A4", "a       ", "bbbbbbbb"},
      {"^Ba^C", "a       ", "bbbbbbbb"},
      {"^Ba^c4", "a       ", "bbbbbbbb"},
      {"^Azzk", "k       ", "zzzzzzzz"},    // hex_pair of "zz" is 73h
      {"^A\r\nk", "k       ", "zzzzzzzz"},  // so is that of CR LF
      {"^\xC1"
       "4Fk^\xE2m",
       "km      ", "Rbbbbbbb"},  // C1h is A, E2h is B with bits 5, 7 cleared
      {std::string("ab\0cd", 5), "ab      ", "nnnnnnnn"},
  };
  for (const Case& each : cases) {
    show(each.text, 0, 0, 0, 7);
    EXPECT_EQ(text_plane(machine(), {0, 0, 0, 7}), std::string(each.glyphs) + "\n") << each.text;
    EXPECT_EQ(attribute_plane(machine(), {0, 0, 0, 7}, legend), std::string(each.attributes) + "\n")
        << each.text;
  }
}

TEST(HexPair, DigitsOfEitherCaseAndTheArithmeticOfAnyOtherByte) {
  struct Case {
    char first;
    char second;
    int value;
  };
  const std::vector<Case> cases{
      {'0', '0', 0x00}, {'4', 'F', 0x4F}, {'f', 'f', 0xFF}, {'1', 'e', 0x1E},
      {'A', '9', 0xA9}, {'G', 'Z', 0x03}, {'!', '!', 0xEA}, {'z', 'z', 0x73},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(
        hex_pair(static_cast<std::uint8_t>(each.first), static_cast<std::uint8_t>(each.second)),
        each.value)
        << each.first << each.second;
  }
}

TEST_F(Formatter, ATextThatIsNoStringFillsTheWindow) {
  program_.call("NG_DISP", {Value::integer(5), Value::integer(0), Value::integer(0),
                            Value::integer(1), Value::integer(2)});
  EXPECT_EQ(attribute_plane(machine(), {0, 0, 2, 3}, legend), picture("nnn.\nnnn.\n....\n"));
}

TEST_F(Formatter, TheFirstLineIsWrittenEvenWithTheBottomAboveTheTop) {
  show("ab\rcd", 3, 0, 1, 3);
  EXPECT_EQ(text_plane(machine(), {3, 0, 4, 3}), picture("ab  \n    \n"));
  EXPECT_EQ(attribute_plane(machine(), {3, 0, 4, 3}, legend), picture("nnnn\n....\n"));
}

// A window reaching row or column 255 ends there rather than wrapping back to 0, and whatever
// the window, only video memory is written.
TEST_F(Formatter, WindowsOffTheScreenEndAndTouchOnlyVideoMemory) {
  // One line longer than 256 columns, then more lines than 256 rows.
  std::string text = std::string(300, 'x') + "\r";
  for (int line = 0; line < 280; ++line) text += std::string(200, 'x') + "\r";
  const std::vector<std::vector<int>> windows{
      {0, 0, 255, 255}, {0, 0, -1, -1}, {250, 250, 255, 255}, {-5, -5, 300, 300}, {100, 0, 40, 79},
  };
  for (const auto& window : windows) {
    show(text, window[0], window[1], window[2], window[3]);
    EXPECT_EQ(machine().memory_counters().refused_writes, 0u);
  }
}

// Top 255 (or -1): the text starts on row 255, which lies past the screen, and the window ends
// after it whatever the bottom, so nothing on the screen changes and the call ends at once.
TEST_F(Formatter, ATopRowOf255EndsAfterARowPastTheScreen) {
  const std::vector<std::vector<int>> windows{
      {255, 0, 5, 10}, {-1, 0, 5, 10}, {255, 0, 255, 10}, {-1, -1, -1, -1}, {255, 0, 0, 79}};
  for (const auto& window : windows) {
    const std::string text_before = text_plane(machine(), {0, 0, 24, 79});
    const std::string attributes_before = attribute_plane(machine(), {0, 0, 24, 79}, legend);
    const std::uint64_t started = machine().now_picoseconds();
    show("first line\rsecond line\rthird line", window[0], window[1], window[2], window[3]);
    EXPECT_EQ(text_plane(machine(), {0, 0, 24, 79}), text_before) << window[0] << "," << window[2];
    EXPECT_EQ(attribute_plane(machine(), {0, 0, 24, 79}, legend), attributes_before);
    EXPECT_EQ(machine().memory_counters().refused_writes, 0u);
    EXPECT_LT(machine().now_picoseconds() - started, 1'000'000'000u) << "well under a millisecond";
  }
}

class MonochromeFormatter : public Formatter {
 protected:
  MonochromeFormatter() : Formatter({.adapter = pc::AdapterProfile::mda, .mode = 7}) {}
};

TEST_F(MonochromeFormatter, HighlightsAreExclusiveOrMasks) {
  show("^Rab^Rcd^R^Bef\r^Bb^Uu^Uv", 0, 0, 1, 7);
  const testing::Legend mono{{'.', 0x07}, {'r', 0x70}, {'B', 0x78}, {'o', 0x0F}, {'9', 0x09}};
  EXPECT_EQ(attribute_plane(machine(), {0, 0, 1, 7}, mono), picture(R"(
rr..BB..
o9oooooo
)"));
}

}  // namespace
}  // namespace doslayer::colour
