// Calls every routine of the table with no parameters, with NIL parameters and with parameters
// of every wrong kind. None may crash or raise a host error, and each returns what it returns
// for missing parameters. A routine added to the table without an expectation here fails the
// test, so the sweep grows with the table.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "layer/screen/regions.hpp"
#include "layer/table/routines.hpp"
#include "program/program.hpp"

namespace doslayer {
namespace {

using host::Value;

// What a routine returns when it is given nothing (every parameter missing).
using Expectation = std::function<bool(const Value&)>;

Expectation is(Value expected) {
  return [expected](const Value& result) { return result == expected; };
}

const std::map<std::string, Expectation>& expectations() {
  static const std::map<std::string, Expectation> table{
      {"VID_INIT", is(Value::nil())},
      {"REG_AX", is(Value::integer(0))},
      {"REG_BX", is(Value::integer(0))},
      {"REG_CX", is(Value::integer(0))},
      {"REG_DX", is(Value::integer(0))},
      {"REG_SI", is(Value::integer(0))},
      {"REG_DI", is(Value::integer(0))},
      {"REG_DS", is(Value::integer(0))},
      {"REG_ES", is(Value::integer(0))},
      {"REG_FLAGS", is(Value::integer(0))},
      {"REG_AH", is(Value::integer(0))},
      {"REG_AL", is(Value::integer(0))},
      {"REG_BH", is(Value::integer(0))},
      {"REG_BL", is(Value::integer(0))},
      {"REG_CH", is(Value::integer(0))},
      {"REG_CL", is(Value::integer(0))},
      {"REG_DH", is(Value::integer(0))},
      {"REG_DL", is(Value::integer(0))},
      {"REG_CARRY", is(Value::logical(false))},
      {"INTERRUPT", is(Value::integer(-1))},
      {"BIN2NUM", is(Value::integer(0))},
      {"BYTE2BIN", is(Value::string(std::string("00000000\0", 9)))},
      {"DEC2HEX", is(Value::string("0000"))},
      {"PAD", is(Value::string(""))},
      {"SCR_SETATT", is(Value::nil())},
      // A freshly loaded driver has the pointer at (320, 100), reported as (320, 96).
      {"MBUTTON", is(Value::logical(false))},
      {"MROW", is(Value::integer(12))},
      {"MCOL", is(Value::integer(40))},
      // An empty hot-area table; MT_SET adds the area (0, 0, 0, 0) with code 0 and keeps its
      // block, and the pointer at (12, 40) is outside the rectangle of MT_INAREAD.
      {"MT_SET", is(Value::logical(true))},
      {"ME_EVENT", is(Value::integer(0))},
      {"ME_MESSAGE", is(Value::integer(0))},
      {"MT_NEXTMSG", is(Value::integer(1))},
      {"MT_INAREAD", is(Value::logical(false))},
      {"MT_SAVE", is(Value::string(std::string("\0\0\0\0\0\0\x01", 7)))},
      {"MT_RESTORE", is(Value::logical(false))},
      // The host's default colour setting starts with W/N.
      {"COLOR2ATT", is(Value::integer(0))},
      {"STANDARD", is(Value::integer(0x07))},
      {"__SETCOL", is(Value::nil())},
      {"CUA_TEXT", is(Value::integer(0x39))},
      {"CUA_SCROLL", is(Value::integer(0xF0))},
      {"CUA_TITLEB", is(Value::integer(0x89))},
      {"CUA_TITLE", is(Value::integer(0x0F))},
      {"CUA_HILITE", is(Value::integer(0x1E))},
      {"KBD_SHIFT", is(Value::logical(false))},
      {"KBD_SCROLL", is(Value::logical(false))},
      {"KBD_FLAGS", is(Value::integer(0))},
      {"KBD_INSERT", is(Value::logical(false))},
      {"KBD_CAPS", is(Value::logical(false))},
      {"KBD_NUM", is(Value::logical(false))},
      {"KBD_ALT", is(Value::logical(false))},
      {"KBD_CTRL", is(Value::logical(false))},
      {"KBD_LSHIFT", is(Value::logical(false))},
      {"KBD_RSHIFT", is(Value::logical(false))},
      {"CLOCKH", is(Value::integer(2'880'000))},  // the headless machine starts at 08:00
      {"DELAY", is(Value::nil())},
      {"NOISE", is(Value::nil())},
      {"CUR_DRIVE", is(Value::string("C:"))},
      {"CHDIR", is(Value::logical(false))},
      {"MKDIR", is(Value::logical(false))},
      {"RMDIR", is(Value::logical(false))},
      {"ISDIR", is(Value::logical(false))},
      // Handle 0 is the standard input device: position 0 of size 0 is at the end.
      {"F_EOF", is(Value::logical(true))},
      {"F_SETDATE", is(Value::logical(false))},
      {"F_SETTIME", is(Value::logical(false))},
      // Handle 0 is a device, which cannot be locked: invalid function.
      {"DOSLOCK", is(Value::integer(1))},
      {"DOS_ERROR", is(Value::integer(0))},
      {"NG_DISP", is(Value::nil())},
      // Before VID_INIT the screen has no rows, so there is no rectangle to save.
      {"SAVE_SCRN", is(Value::string(""))},
      {"REST_SCRN", is(Value::nil())},
      {"INTRO", is(Value::string(std::string(screen::intro_screen_image.begin(),
                                             screen::intro_screen_image.end())))},
      {"GOODBYE", is(Value::string(std::string(screen::goodbye_screen_image.begin(),
                                               screen::goodbye_screen_image.end())))},
      {"ABOX", is(Value::nil())},
      {"AB_SHADOW", is(Value::integer(0))},
      {"AB_SHADOWA", is(Value::integer(8))},
      {"SHADOW", is(Value::nil())},
      {"ATSAY", is(Value::nil())},
      {"BDRAW", is(Value::nil())},
      // The default machine is a VGA in mode 3.
      {"XBXX", is(Value::integer(3))},
  };
  return table;
}

std::vector<std::vector<Value>> parameter_sets() {
  std::vector<std::vector<Value>> sets;
  sets.push_back({});
  sets.push_back(std::vector<Value>(6, Value::nil()));
  const std::vector<Value> wrong_kinds{
      Value::array({Value::integer(1), Value::string("x")}),
      Value::unclassified(),
      Value::date(0),
      Value::date(2451545),
      Value::logical(true),
      Value::integer(1).by_reference(),
      Value::string(""),
      Value::string(std::string("\0\xFF\x80", 3)),
      Value::real(1e300),
      Value::real(-1.5),
      Value::integer(-32768),
      Value::integer(2147483647),
  };
  for (const Value& value : wrong_kinds) sets.push_back(std::vector<Value>(12, value));
  sets.push_back(wrong_kinds);
  return sets;
}

TEST(RoutineSweep, EveryRoutineHasAnExpectation) {
  for (const RoutineEntry& entry : routine_table().entries()) {
    EXPECT_TRUE(expectations().count(std::string(entry.name)))
        << entry.name << " has no expectation in the sweep";
  }
}

TEST(RoutineSweep, NoParametersGiveTheDocumentedResult) {
  for (const RoutineEntry& entry : routine_table().entries()) {
    Program program;
    const auto found = expectations().find(std::string(entry.name));
    if (found == expectations().end()) continue;
    const Value result = program.call(entry.name);
    EXPECT_TRUE(found->second(result)) << entry.name << " returned " << host::describe(result);
  }
}

TEST(RoutineSweep, NilAndMistypedParametersAreHandledSafely) {
  for (const RoutineEntry& entry : routine_table().entries()) {
    for (const auto& parameters : parameter_sets()) {
      Program program;
      program.call("VID_INIT");
      const std::size_t blocks_before = program.host().live_blocks();
      EXPECT_NO_THROW(program.call(entry.name, parameters)) << entry.name;
      EXPECT_EQ(program.machine().memory_counters().refused_writes, 0u) << entry.name;
      // Only the hot-area table keeps a block across calls (MT_SET grows it, MT_RESTORE
      // rebuilds it); every other routine gives back what it takes.
      const bool keeps_a_block = entry.name == "MT_SET" || entry.name == "MT_RESTORE";
      if (keeps_a_block) {
        EXPECT_LE(program.host().live_blocks(), blocks_before + 1) << entry.name;
      } else {
        EXPECT_EQ(program.host().live_blocks(), blocks_before) << entry.name;
      }
    }
  }
}

}  // namespace
}  // namespace doslayer
