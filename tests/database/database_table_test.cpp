// Tables through the run time's functions: work areas, fields of every type and memos, moving,
// changing, the scoped commands, filters and relations, locks between two areas on one shared
// table, and damaged tables refused by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/database_fixture.hpp"

namespace doslayer::testing {
namespace {

using host::Value;

class Tables : public DatabaseTest {
 protected:
  // PEOPLE.DBF: NAME C 12, AGE N 3, PRICE N 7 2, JOINED D, ACTIVE L, NOTES M; the records given
  // as {name, age}.
  void people(const std::vector<std::pair<std::string, int>>& rows) {
    call("DBCLOSEALL");
    create("PEOPLE", {field("NAME", "C", 12), field("AGE", "N", 3), field("PRICE", "N", 7, 2),
                      field("JOINED", "D", 8), field("ACTIVE", "L", 1), field("NOTES", "M", 10)});
    use("PEOPLE");
    for (const auto& [name, age] : rows) {
      call("DBAPPEND");
      put("NAME", text(name));
      put("AGE", number(age));
    }
    call("DBGOTOP");
  }
  std::vector<std::string> names_in_order() {
    std::vector<std::string> names;
    for (call("DBGOTOP"); !flag("EOF"); call("DBSKIP")) {
      std::string name = get("NAME").bytes();
      names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
    }
    return names;
  }
};

TEST_F(Tables, EveryTypeAndMemoOutlivesTheTable) {
  people({});
  const std::string long_note(1500, 'n');
  call("DBAPPEND");
  put("NAME", text("alice"));
  put("AGE", number(42));
  put("PRICE", number(-3.25));
  put("JOINED", date(1994, 3, 15));
  put("ACTIVE", yes());
  put("NOTES", text("first line\r\nsecond line"));
  call("DBAPPEND");
  put("NAME", text("bert"));
  put("NOTES", text(long_note));
  call("DBCLOSEAREA");
  use("PEOPLE");
  EXPECT_EQ(call("RECCOUNT"), number(2));
  EXPECT_EQ(get("NAME"), text("alice       "));
  EXPECT_EQ(get("AGE"), number(42));
  EXPECT_EQ(get("PRICE"), number(-3.25));
  EXPECT_EQ(get("JOINED"), date(1994, 3, 15));
  EXPECT_EQ(get("ACTIVE"), yes());
  EXPECT_EQ(get("NOTES"), text("first line\r\nsecond line"));
  call("DBSKIP");
  EXPECT_EQ(get("NOTES"), text(long_note));
  EXPECT_EQ(get("AGE"), number(0));
  EXPECT_EQ(get("JOINED"), Value::date(0));
  EXPECT_EQ(get("ACTIVE"), yes(false));
  // A shorter memo goes where the long one was; a longer one to the end of the memo file.
  const auto memo_size = read_host_file("PEOPLE.DBT").size();
  put("NOTES", text("short"));
  call("DBCOMMIT");
  EXPECT_EQ(read_host_file("PEOPLE.DBT").size(), memo_size);
  call("DBGOTOP");
  put("NOTES", text(std::string(600, 'x')));
  call("DBCOMMIT");
  EXPECT_EQ(read_host_file("PEOPLE.DBT").size(), memo_size + 1024);
  EXPECT_EQ(get("NOTES"), text(std::string(600, 'x')));
  call("DBSKIP");
  EXPECT_EQ(get("NOTES"), text("short"));
  // The structure as DBSTRUCT gives it, and the header's figures.
  const Value structure = call("DBSTRUCT");
  ASSERT_EQ(structure.elements().size(), 6U);
  EXPECT_EQ(structure.elements()[2], row({text("PRICE"), text("N"), number(7), number(2)}));
  EXPECT_EQ(call("HEADER"), number(32 + 6 * 32 + 1));
  EXPECT_EQ(call("RECSIZE"), number(1 + 12 + 3 + 7 + 8 + 1 + 10));
  EXPECT_EQ(call("FCOUNT"), number(6));
  EXPECT_EQ(call("FIELDNAME", {number(4)}), text("JOINED"));
  EXPECT_EQ(call("FIELDPOS", {text("notes")}), number(6));
  EXPECT_EQ(read_host_file("PEOPLE.DBF")[0], '\x83');
}

TEST_F(Tables, MovingStopsAtTheEndsAsTheLanguageDoes) {
  people({});
  EXPECT_TRUE(flag("EOF") && flag("BOF"));
  EXPECT_EQ(recno(), 1);
  people({{"a", 1}, {"b", 2}, {"c", 3}});
  EXPECT_EQ(recno(), 1);
  EXPECT_FALSE(flag("BOF") || flag("EOF"));
  call("DBSKIP", {number(-1)});
  EXPECT_TRUE(flag("BOF"));
  EXPECT_EQ(recno(), 1);
  call("DBSKIP", {number(5)});
  EXPECT_TRUE(flag("EOF"));
  EXPECT_EQ(recno(), 4);
  EXPECT_EQ(get("NAME"), text(std::string(12, ' ')));
  call("DBSKIP", {number(-1)});
  EXPECT_EQ(recno(), 3);
  EXPECT_FALSE(flag("EOF"));
  call("DBGOTO", {number(9)});
  EXPECT_TRUE(flag("EOF"));
  EXPECT_EQ(recno(), 4);
  call("DBGOBOTTOM");
  EXPECT_EQ(get("NAME"), text("c           "));
  // SET DELETED passes over deleted records; GOTO still reaches them.
  call("DBGOTO", {number(2)});
  call("DBDELETE");
  EXPECT_TRUE(flag("DELETED"));
  call("SETDELETED", {yes()});
  EXPECT_EQ(names_in_order(), (std::vector<std::string>{"a", "c"}));
  call("DBGOTO", {number(2)});
  EXPECT_TRUE(flag("DELETED"));
  call("SETDELETED", {yes(false)});
  call("DBRECALL");
  EXPECT_EQ(names_in_order(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(Tables, PackAndZapNeedTheTableAlone) {
  people({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
  for (const int record : {1, 3}) {
    call("DBGOTO", {number(record)});
    call("DBDELETE");
  }
  call("__DBPACK");
  EXPECT_EQ(call("RECCOUNT"), number(2));
  EXPECT_EQ(names_in_order(), (std::vector<std::string>{"b", "d"}));
  const std::string packed = read_host_file("PEOPLE.DBF");
  EXPECT_EQ(packed.size(), 32 + 6 * 32 + 1 + 2 * 42 + 1U);
  EXPECT_EQ(packed.back(), '\x1A');
  call("__DBZAP");
  EXPECT_EQ(call("RECCOUNT"), number(0));
  EXPECT_EQ(read_host_file("PEOPLE.DBF").size(), 32 + 6 * 32 + 1 + 1U);
  EXPECT_EQ(read_host_file("PEOPLE.DBT").size(), 512U);
  call("DBCLOSEAREA");
  use("PEOPLE", true);
  EXPECT_NE(error_of("__DBPACK").find("needs EXCLUSIVE"), std::string::npos);
}

TEST_F(Tables, WorkAreasByNumberAndAlias) {
  create("ONE", {field("CODE", "C", 4)});
  create("TWO", {field("CODE", "C", 4)});
  use("ONE");
  use("TWO", false, "SECOND");
  EXPECT_EQ(call("SELECT"), number(2));
  EXPECT_EQ(call("ALIAS"), text("SECOND"));
  EXPECT_EQ(call("SELECT", {text("one")}), number(1));
  EXPECT_EQ(call("SELECT", {text("nothing")}), number(0));
  call("DBSELECTAREA", {text("ONE")});
  EXPECT_EQ(call("DBF"), text("ONE"));
  call("DBSELECTAREA", {number(0)});
  EXPECT_EQ(call("SELECT"), number(3));
  EXPECT_FALSE(flag("USED"));
  EXPECT_EQ(call("RECNO"), number(0));
  EXPECT_NE(error_of("DBSKIP").find("DBSKIP: no table is open in work area 3"), std::string::npos);
  EXPECT_NE(error_of("DBUSEAREA", {yes(), nil(), text("ONE")}).find("alias ONE is in use"),
            std::string::npos);
  EXPECT_NE(error_of("DBUSEAREA", {yes(), nil(), text("MISSING")})
                .find("MISSING.DBF cannot be opened: file not found"),
            std::string::npos);
  EXPECT_NE(error_of("DBUSEAREA", {yes(), text("DBFCDX"), text("ONE")}).find("driver DBFCDX"),
            std::string::npos);
  call("SETDEFAULT", {text("C:\\DATA")});
  EXPECT_NE(error_of("DBUSEAREA", {yes(), nil(), text("ONE")}).find("C:\\DATA\\ONE.DBF"),
            std::string::npos);
  call("SETDEFAULT", {text("")});
  call("DBCLOSEALL");
  EXPECT_EQ(call("ALIAS", {number(2)}), text(""));
}

TEST_F(Tables, ScopedCommandsWalkTheRecordsTheyName) {
  people({{"ann", 30}, {"bob", 17}, {"cy", 45}, {"dee", 12}, {"eve", 61}});
  struct Case {
    const char* what;
    std::vector<Value> scope;  // for, while, next, record, rest
    int start;
    std::vector<int> visited;
  };
  const std::vector<Case> cases{
      {"ALL", {}, 3, {1, 2, 3, 4, 5}},
      {"ALL FOR AGE > 18", {text("AGE > 18")}, 3, {1, 3, 5}},
      {"REST", {nil(), nil(), nil(), nil(), yes()}, 3, {3, 4, 5}},
      {"NEXT 2", {nil(), nil(), number(2)}, 2, {2, 3}},
      {"RECORD 4", {nil(), nil(), nil(), number(4)}, 1, {4}},
      {"WHILE AGE > 15", {nil(), text("AGE > 15")}, 1, {1, 2, 3}},
      {"REST FOR AGE < 40 WHILE .T.",
       {text("AGE < 40"), text(".T."), nil(), nil(), yes()},
       2,
       {2, 4}},
  };
  for (const Case& c : cases) {
    call("DBGOTO", {number(c.start)});
    // The block is the text of an expression; ACTIVE marks the records it ran on.
    call("DBEVAL", {text("ACTIVE")});  // runs, changes nothing
    call("DBGOTO", {number(c.start)});
    std::vector<Value> arguments{text("FIELDPUT(5, .T.)")};
    arguments.insert(arguments.end(), c.scope.begin(), c.scope.end());
    program_.host().call_function("DBEVAL", arguments);
    std::vector<int> visited;
    for (int record = 1; record <= 5; ++record) {
      call("DBGOTO", {number(record)});
      if (get("ACTIVE").logical_value()) visited.push_back(record);
      put("ACTIVE", yes(false));
    }
    EXPECT_EQ(visited, c.visited) << c.what;
  }
  // LOCATE and CONTINUE.
  call("__DBLOCATE", {text("AGE < 18")});
  EXPECT_TRUE(flag("FOUND"));
  EXPECT_EQ(recno(), 2);
  call("__DBCONTINUE");
  EXPECT_EQ(recno(), 4);
  call("__DBCONTINUE");
  EXPECT_FALSE(flag("FOUND"));
  EXPECT_TRUE(flag("EOF"));
}

TEST_F(Tables, CopyToAndAppendFromCarryFieldsAndMemos) {
  people({{"ann", 30}, {"bob", 17}, {"cy", 45}});
  call("DBGOTO", {number(3)});
  put("NOTES", text("cy's note"));
  call("DBGOTO", {number(2)});
  call("DBDELETE");
  call("__DBCOPY", {text("ADULTS"), row({text("NAME"), text("NOTES")}), text("AGE >= 18")});
  call("__DBCOPY", {text("EVERYONE")});
  use("ADULTS");
  EXPECT_EQ(call("FCOUNT"), number(2));
  EXPECT_EQ(call("RECCOUNT"), number(2));
  call("DBGOBOTTOM");
  EXPECT_EQ(get("NOTES"), text("cy's note"));
  use("EVERYONE");
  call("DBGOTO", {number(2)});
  EXPECT_TRUE(flag("DELETED"));
  // APPEND FROM reads a table no area holds for itself alone: ADULTS is open EXCLUSIVE.
  call("DBSELECTAREA", {text("PEOPLE")});
  EXPECT_NE(error_of("__DBAPP", {text("ADULTS")}).find("for itself alone"), std::string::npos);
  EXPECT_EQ(call("RECCOUNT"), number(3));
  call("DBSELECTAREA", {text("ADULTS")});
  call("DBCLOSEAREA");
  // It takes the fields the tables share, the scope read in the source.
  call("DBSELECTAREA", {text("PEOPLE")});
  call("__DBAPP", {text("ADULTS"), nil(), text("NAME = 'cy'")});
  EXPECT_EQ(call("RECCOUNT"), number(4));
  call("DBGOBOTTOM");
  EXPECT_EQ(get("NAME"), text("cy          "));
  EXPECT_EQ(get("NOTES"), text("cy's note"));
  EXPECT_EQ(get("AGE"), number(0));
  EXPECT_NE(error_of("__DBCOPY", {text("PEOPLE")}).find("onto itself"), std::string::npos);
}

TEST_F(Tables, FiltersAndRelationsFollowTheMoves) {
  people({{"ann", 30}, {"bob", 17}, {"cy", 45}});
  call("DBSETFILTER", {nil(), text("AGE > 18")});
  EXPECT_EQ(call("DBFILTER"), text("AGE > 18"));
  EXPECT_EQ(names_in_order(), (std::vector<std::string>{"ann", "cy"}));
  call("DBGOBOTTOM");
  call("DBSKIP", {number(-1)});
  EXPECT_EQ(recno(), 1);
  call("DBCLEARFILTER");
  EXPECT_EQ(names_in_order().size(), 3U);
  // A child table of notes by record number follows PEOPLE.
  create("EXTRA", {field("REMARK", "C", 8)});
  use("EXTRA");
  for (const char* remark : {"first", "second", "third"}) {
    call("DBAPPEND");
    put("REMARK", text(remark));
  }
  call("DBSELECTAREA", {text("PEOPLE")});
  call("DBSETRELATION", {text("EXTRA"), nil(), text("RECNO()")});
  EXPECT_EQ(call("DBRELATION"), text("RECNO()"));
  EXPECT_EQ(call("DBRSELECT"), number(2));
  call("DBGOTO", {number(2)});
  call("DBSELECTAREA", {text("EXTRA")});
  EXPECT_EQ(get("REMARK"), text("second  "));
  call("DBSELECTAREA", {text("PEOPLE")});
  call("DBSKIP");
  call("DBSELECTAREA", {text("EXTRA")});
  EXPECT_EQ(get("REMARK"), text("third   "));
  call("DBSELECTAREA", {text("PEOPLE")});
  call("DBSKIP");
  call("DBSELECTAREA", {text("EXTRA")});
  EXPECT_TRUE(flag("EOF"));
  // A relation back into the parent would chase its own tail.
  EXPECT_NE(error_of("DBSETRELATION", {text("PEOPLE"), nil(), text("RECNO()")})
                .find("would lead back to EXTRA"),
            std::string::npos);
}

TEST_F(Tables, TwoAreasOnASharedTableLockEachOtherOut) {
  people({{"ann", 30}, {"bob", 17}});
  call("DBCLOSEALL");
  use("PEOPLE", true, "FIRST");
  use("PEOPLE", true, "SECOND");
  const auto in = [&](const char* alias) { call("DBSELECTAREA", {text(alias)}); };
  in("FIRST");
  EXPECT_NE(error_of("FIELDPUT", {number(2), number(31)}).find("not locked"), std::string::npos);
  EXPECT_TRUE(flag("RLOCK"));
  put("AGE", number(31));
  in("SECOND");
  EXPECT_FALSE(flag("RLOCK"));
  EXPECT_FALSE(flag("FLOCK"));
  call("DBSKIP");
  EXPECT_TRUE(flag("RLOCK"));
  call("DBUNLOCK");
  in("FIRST");
  call("DBUNLOCK");  // writes the record before the lock goes
  in("SECOND");
  call("DBGOTOP");
  EXPECT_TRUE(flag("RLOCK"));
  EXPECT_EQ(get("AGE"), number(31));
  // A record changed under another area's lock is read again once this area locks it.
  in("FIRST");
  call("DBGOTO", {number(2)});
  EXPECT_TRUE(flag("RLOCK"));
  put("NAME", text("robert"));
  call("DBCOMMIT");
  call("DBUNLOCK");
  in("SECOND");
  call("DBGOTO", {number(2)});
  in("FIRST");
  call("DBGOTO", {number(2)});
  EXPECT_TRUE(flag("RLOCK"));
  put("AGE", number(18));
  call("DBUNLOCK");
  in("SECOND");
  EXPECT_TRUE(flag("RLOCK"));
  EXPECT_EQ(get("AGE"), number(18));
  EXPECT_EQ(get("NAME"), text("robert      "));
  EXPECT_EQ(call("DBRLOCKLIST"), row({number(2)}));
  // FLOCK keeps the other area from locking records and from appending.
  call("DBUNLOCK");
  EXPECT_TRUE(flag("FLOCK"));
  in("FIRST");
  EXPECT_FALSE(flag("RLOCK"));
  call("DBAPPEND");
  EXPECT_TRUE(flag("NETERR"));
  in("SECOND");
  call("DBAPPEND");
  EXPECT_FALSE(flag("NETERR"));
  EXPECT_EQ(call("RECCOUNT"), number(3));
  call("DBUNLOCK");
  in("FIRST");
  EXPECT_EQ(call("RECCOUNT"), number(3));
  call("DBAPPEND");
  EXPECT_FALSE(flag("NETERR"));
  EXPECT_EQ(recno(), 4);
  EXPECT_EQ(call("DBRLOCKLIST"), row({number(4)}));
}

TEST_F(Tables, DamagedTablesAreRefusedByNameAndLeftAsTheyWere) {
  people({{"ann", 30}});
  call("DBCLOSEAREA");
  std::string bytes = read_host_file("PEOPLE.DBF");
  bytes[4] = 7;  // seven records claimed, one there
  write_host_file("PEOPLE.DBF", bytes);
  const std::string message = error_of("DBUSEAREA", {yes(), nil(), text("PEOPLE")});
  EXPECT_NE(message.find("the table PEOPLE.DBF is damaged: its header counts 7 records"),
            std::string::npos)
      << message;
  EXPECT_EQ(read_host_file("PEOPLE.DBF"), bytes);
  EXPECT_FALSE(flag("USED"));
  // A memo field pointing past the end of the memo file is refused when it is read.
  bytes[4] = 1;
  const std::size_t memo_at = 32 + 6 * 32 + 1 + 1 + 12 + 3 + 7 + 8 + 1;
  bytes.replace(memo_at, 10, "       999");
  write_host_file("PEOPLE.DBF", bytes);
  use("PEOPLE");
  const std::string memo_message = error_of("FIELDGET", {number(6)});
  EXPECT_NE(memo_message.find("memo block 999 lies past the end"), std::string::npos)
      << memo_message;
  // A memo file that is missing keeps the table closed.
  call("DBCLOSEAREA");
  std::filesystem::remove(host_path("PEOPLE.DBT"));
  EXPECT_NE(error_of("DBUSEAREA", {yes(), nil(), text("PEOPLE")}).find("memo file PEOPLE.DBT"),
            std::string::npos);
}

TEST_F(Tables, TheProgramsEndAndResetWriteWhatIsPending) {
  people({{"ann", 30}});
  call("DBCLOSEALL");
  {
    Program other;
    other.machine().map_drive('C', folder_);
    const auto in_other = [&](std::string_view name, std::vector<Value> arguments) {
      return other.host().call_function(name, arguments);
    };
    in_other("DBUSEAREA", {yes(), nil(), text("PEOPLE")});
    in_other("DBCREATEINDEX", {text("BYAGE"), text("AGE")});
    in_other("FIELDPUT", {number(2), number(99)});  // pending when the program ends
    in_other("DBAPPEND", {});
    in_other("FIELDPUT", {number(1), text("bob")});
    in_other("FIELDPUT", {number(2), number(5)});
    other.reset();  // the second record written before the machine's reset forgets the table
    other.machine().map_drive('C', folder_);
    in_other("DBUSEAREA", {yes(), nil(), text("PEOPLE")});
    in_other("DBSETINDEX", {text("BYAGE")});
    in_other("DBGOBOTTOM", {});
    in_other("FIELDPUT", {number(1), text("ann the 1st")});
  }
  use("PEOPLE");
  call("DBSETINDEX", {text("BYAGE")});
  EXPECT_EQ(names_in_order(), (std::vector<std::string>{"bob", "ann the 1st"}));
  call("DBGOBOTTOM");
  EXPECT_EQ(get("AGE"), number(99));
}

TEST_F(Tables, CreateRefusesBadStructures) {
  struct Case {
    host::Array fields;
    const char* fault;
  };
  const std::vector<Case> cases{
      {{}, "a table needs a field"},
      {{field("NAME", "C", 10), field("name", "N", 3)}, "two fields are named NAME"},
      {{field("PRICE", "N", 4, 3)}, "3 decimals need a length of 5"},
      {{field("WHAT", "X", 3)}, "the type is one of C, N, D, L and M"},
      {{field("TOOLONGNAME", "C", 3)}, "a name has 1 to 10 characters"},
  };
  for (const Case& c : cases) {
    const std::string message = error_of("DBCREATE", {text("BAD"), host::Value::array(c.fields)});
    EXPECT_NE(message.find(c.fault), std::string::npos) << message;
  }
  EXPECT_FALSE(std::filesystem::exists(host_path("BAD.DBF")));
}

}  // namespace
}  // namespace doslayer::testing
