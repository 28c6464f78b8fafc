#include <gtest/gtest.h>

#include <array>
#include <string>

#include "layer/table/routines.hpp"
#include "pc/bios/keyboard_bios.hpp"
#include "program/program.hpp"

namespace doslayer::keyboard {
namespace {

using host::Value;

// The logical members in the order of the expectation strings below.
constexpr std::array<const char*, 9> logical_members{"KBD_INSERT", "KBD_CAPS",   "KBD_NUM",
                                                     "KBD_SCROLL", "KBD_ALT",    "KBD_CTRL",
                                                     "KBD_LSHIFT", "KBD_RSHIFT", "KBD_SHIFT"};

struct FlagsCase {
  std::uint8_t flags;
  // One letter per logical member: T true, F false.
  //  INSERT CAPS NUM SCROLL ALT CTRL LSHIFT RSHIFT SHIFT
  const char* expected;
};

class ShiftFamily : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(ShiftFamily, EachMemberReportsItsBits) {
  const FlagsCase& c = GetParam();
  Program program;
  program.machine().keyboard().set_shift_flags(c.flags);
  EXPECT_EQ(program.call("KBD_FLAGS"), Value::integer(c.flags));
  std::string results;
  for (const char* member : logical_members) {
    const Value result = program.call(member);
    ASSERT_EQ(result.kind(), host::ValueKind::logical) << member;
    results += result == Value::logical(true) ? 'T' : 'F';
  }
  EXPECT_EQ(results, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    FlagCombinations, ShiftFamily,
    ::testing::Values(FlagsCase{0x00, "FFFFFFFFF"},
                      FlagsCase{0x02, "FFFFFFTFT"},  // left Shift alone is a Shift
                      FlagsCase{0x01, "FFFFFFFTT"},  // right Shift alone is a Shift
                      FlagsCase{0x03, "FFFFFFTTT"},  // both
                      FlagsCase{0xF0, "TTTTFFFFF"},  // every lock on, no Shift
                      FlagsCase{0x10, "FFFTFFFFF"},  // Scroll Lock alone
                      FlagsCase{0x0C, "FFFFTTFFF"},  // Ctrl and Alt are not Shift
                      FlagsCase{0x80, "TFFFFFFFF"}, FlagsCase{0x40, "FTFFFFFFF"},
                      FlagsCase{0x20, "FFTFFFFFF"}, FlagsCase{0x08, "FFFFTFFFF"},
                      FlagsCase{0x04, "FFFFFTFFF"}, FlagsCase{0xFF, "TTTTTTTTT"}));

TEST(ShiftFamily, ScrollFollowsTheLockStateNotTheHeldKey) {
  Program program;
  pc::KeyboardBios& keyboard = program.machine().keyboard();
  keyboard.set_held_keys(static_cast<std::uint8_t>(pc::HeldKey::scroll_lock));
  EXPECT_EQ(program.call("KBD_SCROLL"), Value::logical(false)) << "held, lock still off";
  keyboard.set_shift_flags(static_cast<std::uint8_t>(pc::ShiftFlag::scroll_lock));
  keyboard.set_held_keys(0);
  EXPECT_EQ(program.call("KBD_SCROLL"), Value::logical(true)) << "released, lock on";
}

TEST(ShiftFamily, ReadsAfreshAndIgnoresParameters) {
  Program program;
  pc::KeyboardBios& keyboard = program.machine().keyboard();
  keyboard.set_shift_flags(0x02);
  EXPECT_EQ(program.call("KBD_SHIFT", {Value::logical(false), Value::integer(0)}),
            Value::logical(true));
  keyboard.set_shift_flags(0x00);
  EXPECT_EQ(program.call("KBD_SHIFT", {Value::integer(3)}), Value::logical(false));
  EXPECT_EQ(program.call("KBD_FLAGS", {Value::string("x")}), Value::integer(0));
}

TEST(ShiftFamily, OnlyShiftAndScrollAreBound) {
  for (const char* name : {"KBD_SHIFT", "KBD_SCROLL"}) {
    ASSERT_NE(routine_table().find(name), nullptr) << name;
    EXPECT_TRUE(routine_table().find(name)->bound) << name;
  }
  for (const char* name : logical_members) {
    if (std::string(name) == "KBD_SHIFT" || std::string(name) == "KBD_SCROLL") continue;
    ASSERT_NE(routine_table().find(name), nullptr) << name;
    EXPECT_FALSE(routine_table().find(name)->bound) << name;
  }
  EXPECT_FALSE(routine_table().find("KBD_FLAGS")->bound);
}

}  // namespace
}  // namespace doslayer::keyboard
