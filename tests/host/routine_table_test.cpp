#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <set>
#include <string>
#include <string_view>

#include "host/host_error.hpp"
#include "host/parameter_list.hpp"
#include "host/routine_table.hpp"
#include "layer/table/routines.hpp"

namespace doslayer::host {
namespace {

void BODY(RoutineCall&) {}

TEST(RoutineTable, LookupIsCaseInsensitiveWithTenSignificantCharacters) {
  static constexpr std::array<Routine<RoutineCall>, 2> entries_routines{{
      {"SCR_SETATT", &BODY, "", ""},
      {"__SETCOL", &BODY, "", ""},
  }};
  const RoutineTable table(routine_entries(entries_routines));
  EXPECT_EQ(table.find("scr_setatt"), &table.entries()[0]);
  EXPECT_EQ(table.find("Scr_SetAttribute"), &table.entries()[0])
      << "the host compiler keeps only ten characters of a name";
  EXPECT_EQ(table.find("__setcol"), &table.entries()[1]);
  EXPECT_EQ(table.find("SCR_SETAT"), nullptr);
  EXPECT_EQ(table.find(""), nullptr);
  try {
    table.lookup("NO_SUCH");
    FAIL();
  } catch (const HostError& error) {
    EXPECT_NE(std::string(error.what()).find("NO_SUCH"), std::string::npos);
  }
}

TEST(RoutineTable, EveryRoutineOfTheLayerIsFoundByItsNameAndNoNearMiss) {
  const RoutineTable& table = routine_table();
  for (const RoutineEntry& entry : table.entries()) {
    const std::string name(entry.name);
    EXPECT_EQ(table.find(name), &entry) << name;
    std::string lower = name;
    for (char& character : lower) character = static_cast<char>(std::tolower(character));
    EXPECT_EQ(table.find(lower), &entry) << lower;
    EXPECT_NE(table.find(name.substr(0, name.size() - 1)), &entry) << name << " cut";
    if (name.size() < 10) {
      // A longer name, and the name with a NUL after it, are other names.
      EXPECT_EQ(table.find(name + "X"), nullptr) << name << "X";
      EXPECT_EQ(table.find(std::string_view(name.c_str(), name.size() + 1)), nullptr)
          << name << " and a NUL";
    } else {
      EXPECT_EQ(table.find(name + "X"), &entry) << "only ten characters count";
    }
  }
}

TEST(RoutineTable, RefusesBadOrDuplicateNames) {
  static constexpr std::array<Routine<RoutineCall>, 1> lower_routines{
      {{"vid_init", &BODY, "", ""}}};
  static constexpr std::array<Routine<RoutineCall>, 1> longer_routines{
      {{"ELEVEN_CHAR", &BODY, "", ""}}};
  static constexpr std::array<Routine<RoutineCall>, 1> empty_body_routines{
      {{"NOBODY", nullptr, "", ""}}};
  static constexpr std::array<Routine<RoutineCall>, 1> once_routines{{{"ONCE", &BODY, "", ""}}};
  RoutineTable table;
  EXPECT_THROW(table.add(routine_entries(lower_routines)), std::logic_error);
  EXPECT_THROW(table.add(routine_entries(longer_routines)), std::logic_error);
  EXPECT_THROW(table.add(routine_entries(empty_body_routines)), std::logic_error);
  table.add(routine_entries(once_routines));
  EXPECT_THROW(table.add(routine_entries(once_routines)), std::logic_error);
}

TEST(RoutineTable, EveryEntryOfTheLayerIsComplete) {
  for (const RoutineEntry& entry : routine_table().entries()) {
    EXPECT_FALSE(entry.parameters.empty()) << entry.name;
    EXPECT_FALSE(entry.result.empty()) << entry.name;
    EXPECT_EQ(routine_table().find(entry.name), &entry);
  }
}

TEST(RoutineTable, BindsExactlyTheHostNamesOfTheOriginal) {
  // The fifty-three routines that the application's host code calls by name; every other entry
  // is a family member of our own naming and is marked unbound.
  const std::set<std::string_view> bound_names{
      "VID_INIT",   "SCR_SETATT", "SAVE_SCRN",  "REST_SCRN",  "INTRO",      "GOODBYE",
      "ABOX",       "AB_SHADOW",  "AB_SHADOWA", "SHADOW",     "ATSAY",      "BDRAW",
      "XBXX",       "COLOR2ATT",  "STANDARD",   "__SETCOL",   "CUA_TEXT",   "CUA_SCROLL",
      "CUA_TITLEB", "CUA_TITLE",  "CUA_HILITE", "NG_DISP",    "MBUTTON",    "MROW",
      "MCOL",       "ME_EVENT",   "ME_MESSAGE", "MT_SET",     "MT_INAREAD", "MT_NEXTMSG",
      "MT_SAVE",    "MT_RESTORE", "KBD_SHIFT",  "KBD_SCROLL", "CLOCKH",     "DELAY",
      "NOISE",      "CUR_DRIVE",  "CHDIR",      "MKDIR",      "RMDIR",      "ISDIR",
      "F_EOF",      "F_SETDATE",  "F_SETTIME",  "DOSLOCK",    "REG_AH",     "REG_AL",
      "INTERRUPT",  "BIN2NUM",    "BYTE2BIN",   "DEC2HEX",    "PAD"};
  ASSERT_EQ(bound_names.size(), 53u);
  std::set<std::string_view> bound_in_table;
  for (const RoutineEntry& entry : routine_table().entries()) {
    if (entry.bound) bound_in_table.insert(entry.name);
  }
  EXPECT_EQ(bound_in_table, bound_names);
}

// The parameter descriptions of the routine table read as lists: how many must be given, how
// many there are, and the names the strict mode reports.
TEST(ParameterList, TheTablesDescriptionsReadAsLists) {
  struct Case {
    std::string_view routine;
    std::size_t required;
    std::size_t total;
    std::string_view first;
    std::string_view last;
  };
  const Case cases[] = {
      {"VID_INIT", 0, 0, "", ""},
      {"SCR_SETATT", 5, 5, "top", "attribute"},
      {"ABOX", 0, 9, "top", "shadow attribute"},
      {"SHADOW", 4, 6, "top", "shadow attribute"},
      {"ATSAY", 3, 4, "row", "attribute"},
      {"SAVE_SCRN", 0, 5, "top", "saved region to cut from"},
      {"REST_SCRN", 1, 3, "saved region", "column"},
      {"NG_DISP", 5, 6, "text", "attribute"},
      {"DOSLOCK", 4, 4, "file handle", "length (long)"},
      {"REG_AH", 0, 1, "new value", "new value"},
      {"NOISE", 0, 5, "start Hz", "further sweeps"},
      {"DELAY", 0, 1, "units (unsigned 16-bit)", "units (unsigned 16-bit)"},
      {"XBXX", 9, 9, "top", "delay"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    const ParameterList list = parse_parameter_list(routine_table().lookup(c.routine).parameters);
    EXPECT_FALSE(list.any_count);
    EXPECT_EQ(list.required(), c.required);
    ASSERT_EQ(list.parameters.size(), c.total);
    EXPECT_EQ(list.name(1), c.first);
    EXPECT_EQ(list.name(c.total), c.last);
    EXPECT_EQ(list.name(c.total + 1), "");
  }
  EXPECT_TRUE(parse_parameter_list(routine_table().lookup("STANDARD").parameters).any_count);
  EXPECT_TRUE(parse_parameter_list(routine_table().lookup("PAD").parameters).any_count);
  // "mode (0 lock, 1 unlock)" is one parameter: commas inside parentheses belong to it.
  EXPECT_EQ(parse_parameter_list(routine_table().lookup("DOSLOCK").parameters).name(2),
            "mode (0 lock, 1 unlock)");
}

TEST(ParameterList, EveryRoutineHasADescriptionThatReads) {
  for (const RoutineEntry& entry : routine_table().entries()) {
    SCOPED_TRACE(std::string(entry.name));
    const ParameterList list = parse_parameter_list(entry.parameters);
    EXPECT_TRUE(list.any_count || !list.parameters.empty() || entry.parameters == "none");
    for (const ParameterDescription& parameter : list.parameters) {
      EXPECT_FALSE(parameter.name.empty());
      EXPECT_EQ(parameter.name.find_first_of("[]"), std::string::npos) << parameter.name;
      EXPECT_FALSE(parameter.name.front() >= '0' && parameter.name.front() <= '9')
          << "a position number in a name: " << parameter.name;
    }
  }
}

}  // namespace
}  // namespace doslayer::host
