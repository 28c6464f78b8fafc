#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <set>
#include <string>
#include <string_view>

#include "host/host_error.hpp"
#include "host/routine_table.hpp"
#include "layer/routines.hpp"

namespace doslayer::host {
namespace {

void BODY(Context&) {}

TEST(RoutineTable, LookupIsCaseInsensitiveWithTenSignificantCharacters) {
  static constexpr std::array<RoutineEntry, 2> entries{{
      {"SCR_SETATT", &BODY, "", ""},
      {"__SETCOL", &BODY, "", ""},
  }};
  const RoutineTable table(entries);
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
  static constexpr std::array<RoutineEntry, 1> lower{{{"vid_init", &BODY, "", ""}}};
  static constexpr std::array<RoutineEntry, 1> longer{{{"ELEVEN_CHAR", &BODY, "", ""}}};
  static constexpr std::array<RoutineEntry, 1> empty_body{{{"NOBODY", nullptr, "", ""}}};
  static constexpr std::array<RoutineEntry, 1> once{{{"ONCE", &BODY, "", ""}}};
  RoutineTable table;
  EXPECT_THROW(table.add(lower), std::logic_error);
  EXPECT_THROW(table.add(longer), std::logic_error);
  EXPECT_THROW(table.add(empty_body), std::logic_error);
  table.add(once);
  EXPECT_THROW(table.add(once), std::logic_error);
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

}  // namespace
}  // namespace doslayer::host
