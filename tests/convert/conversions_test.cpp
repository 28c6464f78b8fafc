#include <gtest/gtest.h>

#include <string>

#include "layer/convert/conversions.hpp"
#include "program/program.hpp"
#include "runtime/pad.hpp"

namespace doslayer::convert {
namespace {

using host::Value;

struct HexCase {
  const char* text;
  std::int32_t value;
};

TEST(ParseHex, ReadsAtMostFourDigitsOfEitherCase) {
  const HexCase cases[] = {
      {"", 0},     {"1f", 31},      {"1F", 31},      {"1aB", 427}, {"FFFF", 65535},
      {"0000", 0}, {"1000F", 4096}, {"1000G", 4096}, {"12G4", -1}, {"0x1F", -1},
      {" 1", -1},  {"-1", -1},      {"g", -1},       {"Z", -1},    {"9", 9},
  };
  for (const HexCase& c : cases) EXPECT_EQ(parse_hex(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(parse_hex(nullptr), 0);
}

TEST(ParseBits, OnlyOnesCountAndOnlyTheLastSixteenCharacters) {
  EXPECT_EQ(parse_bits("101", 3), 5);
  EXPECT_EQ(parse_bits("1x1", 3), 5);
  EXPECT_EQ(parse_bits("", 0), 0);
  EXPECT_EQ(parse_bits(nullptr, 0), 0);
  const std::string seventeen = "1" + std::string(16, '0');
  EXPECT_EQ(parse_bits(seventeen.c_str(), seventeen.size()), 0);
  // The length counts, not the NUL: a NUL inside the text is one more 0 bit.
  EXPECT_EQ(parse_bits("1\0"
                       "1",
                       3),
            5);
}

TEST(FormatHex, WritesFourZeroPaddedUpperCaseDigits) {
  HexText text = initial_hex_text;
  EXPECT_STREQ(format_hex(text, 0xBEEF), "BEEF");
  EXPECT_STREQ(format_hex(text, 0x00A0), "00A0");
  EXPECT_STREQ(format_hex(text, 0x0C00), "0C00");
  EXPECT_STREQ(format_hex(text, 0), "0000");
  EXPECT_EQ(text[4], '\0');
}

class ConversionRoutines : public ::testing::Test {
 protected:
  Value call(std::string_view routine, std::initializer_list<Value> parameters) {
    return program.call(routine, parameters);
  }
  Program program;
};

TEST_F(ConversionRoutines, Bin2NumReturnsASigned16BitValue) {
  struct {
    std::string text;
    int value;
  } const cases[] = {
      {"101", 5},
      {"00000101", 5},
      {"1x1", 5},
      {std::string(16, '1'), -1},
      {"1" + std::string(15, '0'), -32768},
      {"1" + std::string(16, '0'), 0},
      {"0" + std::string(16, '1'), -1},
      {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call("BIN2NUM", {Value::string(c.text)}), Value::integer(c.value)) << c.text;
  }
  EXPECT_EQ(call("BIN2NUM", {Value::integer(101)}), Value::integer(0));
  EXPECT_EQ(call("BIN2NUM", {}), Value::integer(0));
}

TEST_F(ConversionRoutines, Byte2BinGivesEightBitsAndANul) {
  using namespace std::string_literals;
  EXPECT_EQ(call("BYTE2BIN", {Value::integer(5)}), Value::string("00000101\0"s));
  EXPECT_EQ(call("BYTE2BIN", {Value::integer(256)}), Value::string("00000000\0"s));
  EXPECT_EQ(call("BYTE2BIN", {Value::integer(-1)}), Value::string("11111111\0"s));
  EXPECT_EQ(call("BYTE2BIN", {Value::integer(0x80)}), Value::string("10000000\0"s));
  EXPECT_EQ(call("BYTE2BIN", {Value::real(3.9)}), Value::string("00000011\0"s));
  EXPECT_EQ(call("BYTE2BIN", {}), Value::string("00000000\0"s));
}

TEST_F(ConversionRoutines, Dec2HexGivesFourDigitsAndKeepsTheLastText) {
  const struct {
    std::int32_t number;
    const char* text;
  } cases[] = {{0, "0000"},    {255, "00FF"},          {256, "0100"},   {-1, "FFFF"},
               {4096, "1000"}, {65536 + 0x12, "0012"}, {-32768, "8000"}};
  for (const auto& c : cases) {
    EXPECT_EQ(call("DEC2HEX", {Value::integer(c.number)}), Value::string(c.text)) << c.number;
  }
  EXPECT_EQ(std::string(program.state().convert.hex_text.data()), "8000");
  EXPECT_EQ(call("DEC2HEX", {Value::string("12")}), Value::string("0000"));
}

TEST_F(ConversionRoutines, PadIsPadr) {
  const Value date_2000_01_01 = Value::date(2451545);
  const struct {
    std::vector<Value> parameters;
    const char* result;
  } cases[] = {
      {{Value::string("abc"), Value::integer(6)}, "abc   "},
      {{Value::string("abcdef"), Value::integer(3)}, "abc"},
      {{Value::string("ab"), Value::integer(5), Value::string("*-")}, "ab***"},
      {{Value::string("ab"), Value::integer(4), Value::string("")}, "ab  "},
      {{Value::string("ab"), Value::integer(4), Value::integer(42)}, "ab  "},
      {{Value::integer(42), Value::integer(5)}, "42   "},
      {{Value::integer(-7), Value::integer(4), Value::string(".")}, "-7.."},
      {{Value::real(1.5), Value::integer(6)}, "1.50  "},
      {{Value::real(-0.004), Value::integer(5)}, "0.00 "},
      {{Value::real(0.125), Value::integer(5)}, "0.13 "},
      {{Value::real(-0.125), Value::integer(5)}, "-0.13"},
      {{Value::real(99999999999.995), Value::integer(14)}, "************* "},
      {{Value::integer(-2147483647 - 1), Value::integer(12)}, "**********  "},
      {{date_2000_01_01, Value::integer(10)}, "01/01/00  "},
      {{Value::date(0), Value::integer(8)}, "  /  /  "},
      {{Value::logical(true), Value::integer(3)}, ""},
      {{Value::nil(), Value::integer(2), Value::string("x")}, ""},
      {{Value::string("abc"), Value::integer(0)}, ""},
      {{Value::string("abc"), Value::integer(-3)}, ""},
      {{Value::string("abc")}, ""},
      {{Value::string("abc"), Value::real(2.9)}, "ab"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    const Value result =
        program.call("PAD", std::span<const Value>(c.parameters.data(), c.parameters.size()));
    EXPECT_EQ(result, Value::string(c.result)) << host::describe(result);
    EXPECT_EQ(result, padr(c.parameters)) << "PAD and PADR agree";
  }
}

TEST_F(ConversionRoutines, PadrLengthsAreCutToAHostStringsLength) {
  const Value result = call("PAD", {Value::string("x"), Value::integer(1'000'000)});
  EXPECT_EQ(result.bytes().size(), host::max_string_bytes);
}

TEST(FixedPointText, RoundsHalvesAwayFromZeroAsWritten) {
  const struct {
    double number;
    int decimals;
    const char* text;
  } cases[] = {
      {2.5, 0, "3"},         {-2.5, 0, "-3"},       {3.5, 0, "4"},
      {0.5, 0, "1"},         {-0.4, 0, "0"},        {1234.5, 0, "1235"},
      {0.125, 2, "0.13"},    {-0.125, 2, "-0.13"},  {1.005, 2, "1.01"},
      {2.675, 2, "2.68"},    {0.005, 2, "0.01"},    {0.0049, 2, "0.00"},
      {9.995, 2, "10.00"},   {-9.995, 2, "-10.00"}, {999.5, 0, "1000"},
      {1.5e-10, 2, "0.00"},  {-1e-300, 2, "0.00"},  {0.0, 3, "0.000"},
      {-0.0, 1, "0.0"},      {12.0, 2, "12.00"},    {1e20, 0, "100000000000000000000"},
      {123.456, 1, "123.5"}, {0.1, 4, "0.1000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixed_point_text(c.number, c.decimals), c.text) << c.number << ' ' << c.decimals;
  }
}

}  // namespace
}  // namespace doslayer::convert
