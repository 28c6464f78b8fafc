#include <gtest/gtest.h>

#include <string>

#include "layer/interrupt/interrupt.hpp"
#include "pc/core/clock.hpp"
#include "pc/core/program_termination.hpp"
#include "pc/dos/dos_kernel.hpp"
#include "pc/machine/machine.hpp"
#include "program/program.hpp"

namespace doslayer::interrupt {
namespace {

using host::Value;

bool operator==(const RegisterSlots& a, const RegisterSlots& b) {
  return a.ax == b.ax && a.bx == b.bx && a.cx == b.cx && a.dx == b.dx && a.di == b.di &&
         a.si == b.si && a.es == b.es && a.ds == b.ds && a.flags == b.flags;
}

class RegisterSlotTest : public ::testing::Test {
 protected:
  Value call(std::string_view routine) { return program.call(routine); }
  Value call(std::string_view routine, Value parameter) {
    return program.call(routine, {std::move(parameter)});
  }
  RegisterSlots& slots() { return program.state().registers; }
  Program program;
};

constexpr const char* word_accessors[] = {"REG_AX", "REG_BX", "REG_CX", "REG_DX",   "REG_SI",
                                          "REG_DI", "REG_DS", "REG_ES", "REG_FLAGS"};
constexpr const char* byte_accessors[] = {"REG_AH", "REG_AL", "REG_BH", "REG_BL",
                                          "REG_CH", "REG_CL", "REG_DH", "REG_DL"};

TEST_F(RegisterSlotTest, EverySlotIsZeroAtProgramStart) {
  for (const char* name : word_accessors) EXPECT_EQ(call(name), Value::integer(0)) << name;
  for (const char* name : byte_accessors) EXPECT_EQ(call(name), Value::integer(0)) << name;
  EXPECT_EQ(call("REG_CARRY"), Value::logical(false));
}

TEST_F(RegisterSlotTest, EachAccessorReachesItsOwnSlot) {
  const struct {
    const char* name;
    std::uint16_t RegisterSlots::*slot;
    std::uint16_t stored;  // what the slot holds after the accessor is given A1B2h
  } cases[] = {
      {"REG_AX", &RegisterSlots::ax, 0xA1B2},       {"REG_BX", &RegisterSlots::bx, 0xA1B2},
      {"REG_CX", &RegisterSlots::cx, 0xA1B2},       {"REG_DX", &RegisterSlots::dx, 0xA1B2},
      {"REG_SI", &RegisterSlots::si, 0xA1B2},       {"REG_DI", &RegisterSlots::di, 0xA1B2},
      {"REG_DS", &RegisterSlots::ds, 0xA1B2},       {"REG_ES", &RegisterSlots::es, 0xA1B2},
      {"REG_FLAGS", &RegisterSlots::flags, 0xA1B2}, {"REG_CARRY", &RegisterSlots::flags, 0xA1B2},
      {"REG_AH", &RegisterSlots::ax, 0xB2FF},       {"REG_AL", &RegisterSlots::ax, 0xFFB2},
      {"REG_BH", &RegisterSlots::bx, 0xB2FF},       {"REG_BL", &RegisterSlots::bx, 0xFFB2},
      {"REG_CH", &RegisterSlots::cx, 0xB2FF},       {"REG_CL", &RegisterSlots::cx, 0xFFB2},
      {"REG_DH", &RegisterSlots::dx, 0xB2FF},       {"REG_DL", &RegisterSlots::dx, 0xFFB2},
  };
  for (const auto& c : cases) {
    Program fresh;
    RegisterSlots& state = fresh.state().registers;
    state = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    fresh.call(c.name, {Value::integer(0xA1B2)});
    RegisterSlots expected{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    expected.*c.slot = c.stored;
    EXPECT_TRUE(state == expected) << c.name;
  }
}

TEST_F(RegisterSlotTest, TheResultIsTheValueBeforeTheCall) {
  EXPECT_EQ(call("REG_AX", Value::integer(258)), Value::integer(0));
  EXPECT_EQ(call("REG_AX"), Value::integer(258));
  EXPECT_EQ(call("REG_AH"), Value::integer(1));
  EXPECT_EQ(call("REG_AL"), Value::integer(2));
  EXPECT_EQ(call("REG_AX", Value::integer(-1)), Value::integer(258));
  EXPECT_EQ(call("REG_AX"), Value::integer(65535)) << "a word slot never reads negative";
  EXPECT_EQ(call("REG_AH"), Value::integer(255)) << "nor does a byte slot";
}

TEST_F(RegisterSlotTest, ByteSlotsStoreTheLowEightBitsAndLeaveTheOtherHalf) {
  call("REG_AX", Value::integer(0x1234));
  EXPECT_EQ(call("REG_AL", Value::integer(300)), Value::integer(0x34));
  EXPECT_EQ(call("REG_AX"), Value::integer(0x122C));
  call("REG_DH", Value::string("1ab"));
  EXPECT_EQ(slots().dx, 0xAB00);
}

TEST_F(RegisterSlotTest, HexadecimalTextOfUpToFourDigits) {
  call("REG_AX", Value::string("1aB"));
  EXPECT_EQ(call("REG_AX"), Value::integer(427));
  call("REG_AX", Value::string("1000F"));
  EXPECT_EQ(call("REG_AX"), Value::integer(4096));
  call("REG_AX", Value::string(""));
  EXPECT_EQ(call("REG_AX"), Value::integer(0)) << "empty text is the number 0";
}

TEST_F(RegisterSlotTest, RejectedTextAndOtherKindsLeaveTheSlotAlone) {
  call("REG_BX", Value::integer(0x4321));
  call("REG_FLAGS", Value::integer(0x0246));
  const Value unchanged_kinds[] = {
      Value::string("12G4"),
      Value::string("0x1F"),
      Value::logical(true),
      Value::date(2451545),
      Value::nil(),
      Value::array({Value::integer(1)}),
      Value::integer(7).by_reference(),
      Value::string("12").by_reference(),
  };
  for (const Value& parameter : unchanged_kinds) {
    EXPECT_EQ(call("REG_BX", parameter), Value::integer(0x4321)) << host::describe(parameter);
    EXPECT_EQ(call("REG_BL", parameter), Value::integer(0x21)) << host::describe(parameter);
    EXPECT_EQ(call("REG_CARRY", parameter), Value::logical(false)) << host::describe(parameter);
    EXPECT_EQ(slots().bx, 0x4321);
    EXPECT_EQ(slots().flags, 0x0246);
  }
}

TEST_F(RegisterSlotTest, CarryStoresTheWholeFlagsWord) {
  call("REG_FLAGS", Value::integer(0x0246));
  EXPECT_EQ(call("REG_CARRY", Value::integer(1)), Value::logical(false));
  EXPECT_EQ(call("REG_CARRY"), Value::logical(true));
  EXPECT_EQ(call("REG_FLAGS"), Value::integer(1));
  call("REG_CARRY", Value::string("FFFE"));
  EXPECT_EQ(call("REG_CARRY"), Value::logical(false));
  EXPECT_EQ(call("REG_FLAGS"), Value::integer(0xFFFE));
}

TEST_F(RegisterSlotTest, NumbersAreReadAsTheHostsSixteenBitInt) {
  call("REG_CX", Value::integer(65536 + 5));
  EXPECT_EQ(slots().cx, 5);
  call("REG_CX", Value::real(-3.99));
  EXPECT_EQ(slots().cx, 0xFFFD);
}

TEST_F(RegisterSlotTest, DosVersionThroughInterrupt21) {
  call("REG_AH", Value::integer(48));
  EXPECT_EQ(call("INTERRUPT", Value::integer(33)), Value::integer(1));
  EXPECT_EQ(call("REG_AL"), Value::integer(5));
  EXPECT_EQ(call("REG_AH"), Value::integer(0));
  EXPECT_EQ(call("REG_CARRY"), Value::logical(false));

  program.machine().dos().set_version(3, 30);
  call("REG_AX", Value::string("3000"));
  call("INTERRUPT", Value::integer(0x21));
  EXPECT_EQ(call("REG_AL"), Value::integer(3));
  EXPECT_EQ(call("REG_AH"), Value::integer(30));
}

TEST_F(RegisterSlotTest, NumbersOutOfRangeAreRefusedAndChangeNothing) {
  slots() = {0x3000, 2, 3, 4, 5, 6, 7, 8, 9};
  const RegisterSlots before = slots();
  for (const Value& number : {Value::integer(0), Value::integer(256), Value::integer(-1),
                              Value::integer(65535), Value::string("21"), Value::nil()}) {
    EXPECT_EQ(call("INTERRUPT", number), Value::integer(-1)) << host::describe(number);
    EXPECT_TRUE(slots() == before) << host::describe(number);
  }
  EXPECT_EQ(call("INTERRUPT"), Value::integer(-1));
  EXPECT_TRUE(slots() == before);
  // The number is the host's 16-bit int: 65536 + 33 reads as 33 and is issued.
  EXPECT_EQ(call("INTERRUPT", Value::integer(65536 + 33)), Value::integer(1));
  EXPECT_EQ(slots().ax, 0x0005);
}

TEST_F(RegisterSlotTest, AllEightRegistersGoInAndComeBackAndFlagsAreNotLoaded) {
  slots() = {.ax = 0x1111,
             .bx = 0x2222,
             .cx = 0x3333,
             .dx = 0x4444,
             .di = 0x5555,
             .si = 0x6666,
             .es = 0x7777,
             .ds = 0x8888,
             .flags = 0xFFFF};
  EXPECT_EQ(call("INTERRUPT", Value::integer(0x60)), Value::integer(1));
  const RegisterSlots expected{.ax = 0x1111,
                               .bx = 0x2222,
                               .cx = 0x3333,
                               .dx = 0x4444,
                               .di = 0x5555,
                               .si = 0x6666,
                               .es = 0x7777,
                               .ds = 0x8888,
                               .flags = flags_at_interrupt};
  EXPECT_TRUE(slots() == expected) << "FLAGS = " << slots().flags;
}

// Services reached through the pass-through, with the slots going in and coming out.
struct PassThroughCase {
  const char* name;
  std::uint8_t number;
  RegisterSlots in;
  RegisterSlots out;
};

void PrintTo(const PassThroughCase& c, std::ostream* out) {
  *out << c.name;
}

class PassThrough : public ::testing::TestWithParam<PassThroughCase> {};

constexpr std::uint16_t f = flags_at_interrupt;
constexpr std::uint16_t carry = flags_at_interrupt | 0x0001;

TEST_P(PassThrough, ReachesTheServiceAndStoresWhatItGaveBack) {
  Program program;
  program.machine().clock().set_date({1994, 7, 15});
  program.machine().clock().set_time({13, 45, 30, 0});
  program.machine().write_word(0x0040, 0x0050, 0x0C28);  // page 0 cursor: row 12, column 40
  program.state().registers = GetParam().in;
  EXPECT_EQ(program.call("INTERRUPT", {Value::integer(GetParam().number)}), Value::integer(1));
  const RegisterSlots& got = program.state().registers;
  const RegisterSlots& want = GetParam().out;
  EXPECT_TRUE(got == want) << std::hex << "AX " << got.ax << " BX " << got.bx << " CX " << got.cx
                           << " DX " << got.dx << " FLAGS " << got.flags;
}

INSTANTIATE_TEST_SUITE_P(
    Services, PassThrough,
    ::testing::Values(
        PassThroughCase{"video_get_cursor",
                        0x10,
                        {.ax = 0x0300},
                        {.ax = 0x0300, .cx = 0x0607, .dx = 0x0C28, .flags = f}},
        PassThroughCase{"video_get_mode", 0x10, {.ax = 0x0F00}, {.ax = 0x5003, .flags = f}},
        PassThroughCase{
            "display_combination", 0x10, {.ax = 0x1A00}, {.ax = 0x1A1A, .bx = 0x0008, .flags = f}},
        PassThroughCase{"equipment", 0x11, {}, {.ax = 0xC221, .flags = f}},
        PassThroughCase{"memory_size", 0x12, {}, {.ax = 640, .flags = f}},
        PassThroughCase{"shift_flags", 0x16, {.ax = 0x0200}, {.ax = 0x0200, .flags = f}},
        PassThroughCase{"rtc_time",
                        0x1A,
                        {.ax = 0x0200},
                        {.ax = 0x0200, .cx = 0x1345, .dx = 0x3000, .flags = f}},
        PassThroughCase{"rtc_date",
                        0x1A,
                        {.ax = 0x0400},
                        {.ax = 0x0400, .cx = 0x1994, .dx = 0x0715, .flags = f}},
        PassThroughCase{
            "dos_date", 0x21, {.ax = 0x2A00}, {.ax = 0x2A05, .cx = 1994, .dx = 0x070F, .flags = f}},
        PassThroughCase{"dos_time",
                        0x21,
                        {.ax = 0x2C00},
                        {.ax = 0x2C00, .cx = 0x0D2D, .dx = 0x1E00, .flags = f}},
        PassThroughCase{"dos_beyond_its_table",
                        0x21,
                        {.ax = 0xFA37, .bx = 9},
                        {.ax = 0xFA00, .bx = 9, .flags = f}},
        PassThroughCase{"absolute_disk_read",
                        0x25,
                        {.ax = 0x0002, .cx = 1, .ds = 0x2000},
                        {.ax = 0x8002, .cx = 1, .ds = 0x2000, .flags = carry}},
        PassThroughCase{"absolute_disk_write",
                        0x26,
                        {.ax = 0x0002, .cx = 1, .ds = 0x2000},
                        {.ax = 0x8002, .cx = 1, .ds = 0x2000, .flags = carry}},
        PassThroughCase{
            "no_service",
            0xF1,
            {.ax = 1, .bx = 2, .cx = 3, .dx = 4, .di = 5, .si = 6, .es = 7, .ds = 8},
            {.ax = 1, .bx = 2, .cx = 3, .dx = 4, .di = 5, .si = 6, .es = 7, .ds = 8, .flags = f}}));

TEST_F(RegisterSlotTest, TeletypeThroughThePassThroughWritesTheScreen) {
  call("REG_AX", Value::string("0E41"));
  call("REG_BX", Value::integer(0));
  call("INTERRUPT", Value::integer(0x10));
  EXPECT_EQ(program.machine().read_byte(0xB800, 0), 'A');
  EXPECT_EQ(program.machine().read_word(0x0040, 0x0050), 0x0001);
}

TEST_F(RegisterSlotTest, TerminatingInterruptsEndTheProgramThroughTheHost) {
  const struct {
    std::uint8_t number;
    std::uint16_t ax;
    int exit_code;
  } cases[] = {{0x20, 0, 0}, {0x21, 0x4C07, 7}, {0x21, 0x0000, 0}, {0x19, 0, 0}};
  for (const auto& c : cases) {
    Program ending;
    ending.state().registers.ax = c.ax;
    try {
      ending.call("INTERRUPT", {Value::integer(c.number)});
      ADD_FAILURE() << "INT " << int{c.number} << " returned";
    } catch (const pc::ProgramTermination& ended) {
      EXPECT_EQ(ended.exit_code(), c.exit_code);
    }
    EXPECT_EQ(ending.host().call_depth(), 0u) << "the host unwound its frame";
    EXPECT_EQ(ending.state().registers.ax, c.ax) << "the slots were not stored";
  }
}

}  // namespace
}  // namespace doslayer::interrupt
