// NTX indexes through the run time's functions: the file's layout read back by a reader of the
// format written here from its description, the keys kept equal to the table's through random
// appends, changes and deletions, SEEK, unique and FOR indexes, the order functions, and damaged
// indexes refused by name and rebuilt by DBREINDEX.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "database/database_fixture.hpp"

namespace doslayer::testing {
namespace {

using host::Value;

std::uint32_t dword(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) | (static_cast<std::uint8_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint8_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24);
}

std::uint16_t word(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

// An NTX file read as the format describes it, independently of the run time's own code: the
// header's fields, and the entries of the B-tree walked in order, with its shape checked on the
// way (every leaf as deep as the others, no page over its items, none but the root under half).
struct NtxFile {
  std::uint16_t signature = 0;
  std::uint32_t root = 0;
  std::uint16_t item_size = 0;
  std::uint16_t key_size = 0;
  std::uint16_t max_items = 0;
  std::uint16_t half_page = 0;
  std::string key_expression;
  bool unique = false;
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  std::vector<std::string> faults;

  explicit NtxFile(const std::string& bytes) {
    signature = word(bytes, 0);
    root = dword(bytes, 4);
    item_size = word(bytes, 12);
    key_size = word(bytes, 14);
    max_items = word(bytes, 18);
    half_page = word(bytes, 20);
    key_expression = bytes.substr(22, bytes.find('\0', 22) - 22);
    unique = bytes[278] != 0;
    int leaf_depth = -1;
    walk(bytes, root, 0, leaf_depth);
  }

  void walk(const std::string& bytes, std::uint32_t page, int depth, int& leaf_depth) {
    if (page + 1024 > bytes.size() || page % 1024 != 0 || depth > 20) {
      faults.push_back("a page at " + std::to_string(page));
      return;
    }
    const std::string node = bytes.substr(page, 1024);
    const std::uint16_t count = word(node, 0);
    if (count > max_items) faults.push_back("page " + std::to_string(page) + " is over full");
    if (page != root && count < half_page) {
      faults.push_back("page " + std::to_string(page) + " holds " + std::to_string(count));
    }
    for (std::uint16_t position = 0; position <= count; ++position) {
      const std::uint16_t at = word(node, 2 + 2 * position);
      const std::uint32_t child = dword(node, at);
      if (child != 0) {
        walk(bytes, child, depth + 1, leaf_depth);
      } else if (leaf_depth < 0) {
        leaf_depth = depth;
      } else if (leaf_depth != depth) {
        faults.push_back("a leaf at depth " + std::to_string(depth));
      }
      if (position < count)
        entries.emplace_back(node.substr(at + 8, key_size), dword(node, at + 4));
    }
  }
};

class Indexes : public DatabaseTest {
 protected:
  // CLIENTS.DBF: NAME C 8, AGE N 4, SINCE D.
  void clients() {
    call("DBCLOSEALL");
    create("CLIENTS", {field("NAME", "C", 8), field("AGE", "N", 4), field("SINCE", "D", 8)});
    use("CLIENTS");
  }
  void add(const std::string& name, int age, const Value& since = Value::date(0)) {
    call("DBAPPEND");
    put("NAME", text(name));
    put("AGE", number(age));
    put("SINCE", since);
  }
  // The records in the controlling order, as their record numbers.
  std::vector<std::int32_t> walk() {
    std::vector<std::int32_t> records;
    for (call("DBGOTOP"); !flag("EOF"); call("DBSKIP")) records.push_back(recno());
    return records;
  }
  std::vector<std::int32_t> walk_back() {
    std::vector<std::int32_t> records;
    for (call("DBGOBOTTOM"); !flag("BOF"); call("DBSKIP", {number(-1)})) records.push_back(recno());
    return records;
  }
};

TEST_F(Indexes, TheFileHasTheFormatsLayout) {
  clients();
  add("carol", 30);
  add("alice", 25);
  add("bert", 41);
  call("DBCREATEINDEX", {text("NAMES"), text("UPPER(NAME)")});
  call("DBCLOSEALL");
  const std::string bytes = read_host_file("NAMES.NTX");
  ASSERT_EQ(bytes.size(), 2048U);
  const NtxFile file(bytes);
  EXPECT_EQ(file.signature, 6);
  EXPECT_EQ(file.root, 1024U);
  EXPECT_EQ(file.key_size, 8);
  EXPECT_EQ(file.item_size, 16);
  EXPECT_EQ(file.max_items, 54);  // 1022 / 18 - 1, made even
  EXPECT_EQ(file.half_page, 27);
  EXPECT_EQ(file.key_expression, "UPPER(NAME)");
  EXPECT_FALSE(file.unique);
  EXPECT_TRUE(file.faults.empty());
  const std::vector<std::pair<std::string, std::uint32_t>> expected{
      {"ALICE   ", 2}, {"BERT    ", 3}, {"CAROL   ", 1}};
  EXPECT_EQ(file.entries, expected);
  // The items sit one after another behind the offsets, each a child page, a record, a key.
  EXPECT_EQ(word(bytes, 1024), 3);
  EXPECT_EQ(word(bytes, 1024 + 2), 2 + 2 * 55);
  EXPECT_EQ(word(bytes, 1024 + 4), 2 + 2 * 55 + 16);
  EXPECT_EQ(bytes.substr(1024 + 2 + 2 * 55 + 8, 8), "ALICE   ");
}

TEST_F(Indexes, RandomChangesKeepEveryIndexEqualToTheSortedKeys) {
  clients();
  call("DBCREATEINDEX", {text("BYNAME"), text("NAME")});
  call("DBCREATEINDEX", {text("BYAGE"), text("AGE")});
  call("DBCLEARINDEX");
  call("DBSETINDEX", {text("BYNAME")});
  call("DBSETINDEX", {text("BYAGE")});
  std::mt19937 random(33);
  const auto random_name = [&] {
    std::string name;
    const int length = 1 + static_cast<int>(random() % 8);
    for (int index = 0; index < length; ++index) name += static_cast<char>('a' + random() % 6);
    return name;
  };
  int count = 0;
  for (int step = 0; step < 1500; ++step) {
    const auto choice = random() % 10;
    if (choice < 5 || count == 0) {
      add(random_name(), static_cast<int>(random() % 200) - 60);
      ++count;
    } else if (choice < 9) {
      call("DBGOTO", {number(1 + static_cast<int>(random() % count))});
      if (random() % 2 == 0) {
        put("NAME", text(random_name()));
      } else {
        put("AGE", number(static_cast<int>(random() % 200) - 60));
      }
    } else {
      call("DBGOTO", {number(1 + static_cast<int>(random() % count))});
      call("DBDELETE");
    }
  }
  call("DBCOMMIT");
  // The keys the records hold, sorted as the index sorts them (bytes, then record number).
  std::vector<std::pair<std::string, std::int32_t>> by_name;
  std::vector<std::pair<double, std::int32_t>> by_age;
  call("DBSETORDER", {number(0)});
  for (call("DBGOTOP"); !flag("EOF"); call("DBSKIP")) {
    by_name.emplace_back(get("NAME").bytes(), recno());
    by_age.emplace_back(get("AGE").number(), recno());
  }
  ASSERT_EQ(static_cast<int>(by_name.size()), count);
  std::sort(by_name.begin(), by_name.end());
  std::sort(by_age.begin(), by_age.end());
  std::vector<std::int32_t> name_order;
  std::vector<std::int32_t> age_order;
  for (const auto& entry : by_name) name_order.push_back(entry.second);
  for (const auto& entry : by_age) age_order.push_back(entry.second);
  for (int round = 0; round < 2; ++round) {
    call("DBSETORDER", {number(1)});
    EXPECT_EQ(walk(), name_order) << "round " << round;
    std::vector<std::int32_t> back = walk_back();
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, name_order) << "round " << round;
    call("DBSETORDER", {number(2)});
    EXPECT_EQ(walk(), age_order) << "round " << round;
    // The same once the files are opened anew.
    call("DBCLOSEALL");
    use("CLIENTS");
    call("DBSETINDEX", {text("BYNAME")});
    call("DBSETINDEX", {text("BYAGE")});
  }
  call("DBCLOSEALL");
  for (const char* name : {"BYNAME.NTX", "BYAGE.NTX"}) {
    const NtxFile file(read_host_file(name));
    EXPECT_EQ(file.faults, std::vector<std::string>{}) << name;
    EXPECT_EQ(static_cast<int>(file.entries.size()), count) << name;
    EXPECT_TRUE(std::is_sorted(file.entries.begin(), file.entries.end())) << name;
  }
  const NtxFile names(read_host_file("BYNAME.NTX"));
  for (std::size_t index = 0; index < names.entries.size(); ++index) {
    EXPECT_EQ(names.entries[index].first, by_name[index].first);
  }
}

TEST_F(Indexes, SeekFindsExactPartialSoftAndLastKeys) {
  clients();
  add("dora", 40, date(2001, 5, 1));
  add("alan", -5, date(1999, 1, 2));
  add("bess", 17, date(2001, 5, 1));
  add("alex", -120, date(1987, 7, 7));
  add("alan", 3, date(2010, 2, 2));
  call("DBCREATEINDEX", {text("BYNAME"), text("NAME")});
  struct Case {
    Value key;
    bool soft;
    bool last;
    bool found;
    std::int32_t record;  // RECNO() afterwards (6: the end of file)
  };
  const std::vector<Case> cases{
      {text("bess"), false, false, true, 3},      {text("al"), false, false, true, 2},
      {text("al"), false, true, true, 4},         {text("alan"), false, true, true, 5},
      {text("b"), false, false, true, 3},         {text("carl"), false, false, false, 6},
      {text("carl"), true, false, false, 1},      {text("zed"), true, false, false, 6},
      {text("alan    x"), false, false, true, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call("DBSEEK", {c.key, yes(c.soft), yes(c.last)}), yes(c.found))
        << host::describe(c.key);
    EXPECT_EQ(flag("FOUND"), c.found);
    EXPECT_EQ(recno(), c.record) << host::describe(c.key) << (c.last ? " last" : "");
  }
  EXPECT_NE(error_of("DBSEEK", {number(3)}).find("character keys"), std::string::npos);
  // Numbers, negative ones among them, and dates sort as their values do.
  call("DBCREATEINDEX", {text("BYAGE"), text("AGE")});
  EXPECT_EQ(walk(), (std::vector<std::int32_t>{4, 2, 5, 3, 1}));
  EXPECT_TRUE(call("DBSEEK", {number(-5)}).logical_value());
  EXPECT_EQ(recno(), 2);
  call("SETSOFTSEEK", {yes()});
  EXPECT_FALSE(call("DBSEEK", {number(0)}).logical_value());
  EXPECT_EQ(recno(), 5);
  call("SETSOFTSEEK", {yes(false)});
  call("DBCREATEINDEX", {text("BYDATE"), text("DTOS(SINCE) + NAME")});
  EXPECT_EQ(walk(), (std::vector<std::int32_t>{4, 2, 3, 1, 5}));
  EXPECT_TRUE(call("DBSEEK", {text("20010501d")}).logical_value());
  EXPECT_EQ(recno(), 1);
  // SET DELETED passes over a deleted record that has the key.
  call("DBGOTO", {number(3)});
  call("DBDELETE");
  call("SETDELETED", {yes()});
  EXPECT_TRUE(call("DBSEEK", {text("20010501")}).logical_value());
  EXPECT_EQ(recno(), 1);
}

TEST_F(Indexes, UniqueAndConditionalIndexesKeepTheirRecords) {
  clients();
  add("ann", 30);
  add("bob", 17);
  add("ann", 45);
  add("cy", 12);
  call("DBCREATEINDEX", {text("ONEEACH"), text("NAME"), nil(), yes()});
  EXPECT_EQ(walk(), (std::vector<std::int32_t>{1, 2, 4}));
  add("bob", 50);
  EXPECT_EQ(walk(), (std::vector<std::int32_t>{1, 2, 4}));
  EXPECT_TRUE(NtxFile(read_host_file("ONEEACH.NTX")).unique);
  // INDEX ON NAME TO ADULTS FOR AGE >= 18: the condition is kept in the file.
  EXPECT_TRUE(call("ORDCONDSET", {text("AGE >= 18")}).logical_value());
  call("DBCREATEINDEX", {text("ADULTS"), text("NAME")});
  EXPECT_EQ(call("ORDFOR"), text("AGE >= 18"));
  EXPECT_EQ(walk(), (std::vector<std::int32_t>{1, 3, 5}));
  call("DBGOTO", {number(4)});
  put("AGE", number(19));
  call("DBGOTO", {number(1)});
  put("AGE", number(9));
  EXPECT_EQ(walk(), (std::vector<std::int32_t>{3, 5, 4}));
  call("DBCLEARINDEX");
  call("DBSETINDEX", {text("ADULTS")});
  add("dee", 70);
  add("eve", 5);
  EXPECT_EQ(walk(), (std::vector<std::int32_t>{3, 5, 4, 6}));
  // INDEX ON NAME TO FIRSTTWO EVAL RECNO() < 2 EVERY 1: the build stops where EVAL gives .F.
  call("ORDCONDSET", {nil(), nil(), nil(), nil(), text("RECNO() < 2"), number(1)});
  call("DBCREATEINDEX", {text("FIRSTTWO"), text("NAME")});
  EXPECT_EQ(walk(), (std::vector<std::int32_t>{1, 2}));
  EXPECT_NE(error_of("ORDCONDSET", {nil(), nil(), nil(), text(".T.")}).find("WHILE"),
            std::string::npos);
  call("DBCLEARINDEX");
  call("DBSETINDEX", {text("ADULTS")});
  // The order functions.
  call("DBSETINDEX", {text("ONEEACH")});
  EXPECT_EQ(call("INDEXORD"), number(1));
  EXPECT_EQ(call("ORDSETFOCUS", {text("ONEEACH")}), text("ADULTS"));
  EXPECT_EQ(call("ORDNUMBER"), number(2));
  EXPECT_EQ(call("ORDNAME", {number(1)}), text("ADULTS"));
  EXPECT_EQ(call("INDEXKEY", {number(0)}), text("NAME"));
  EXPECT_EQ(call("ORDKEY", {text("ADULTS")}), text("NAME"));
  call("ORDDESTROY", {text("ONEEACH")});
  EXPECT_EQ(call("INDEXORD"), number(1));
  EXPECT_FALSE(std::filesystem::exists(host_path("ONEEACH.NTX")));
}

TEST_F(Indexes, DamagedIndexesAreRefusedByNameAndRebuiltFromTheTable) {
  clients();
  for (int index = 0; index < 200; ++index) add("n" + std::to_string(index), index);
  call("DBCREATEINDEX", {text("BYNAME"), text("NAME")});
  call("DBCLOSEALL");
  const std::string good = read_host_file("BYNAME.NTX");
  struct Case {
    const char* what;
    std::size_t at;
    char byte;
    const char* fault;
  };
  const std::vector<Case> cases{
      {"signature", 0, 9, "its signature is 9"},
      {"root outside", 6, 0x40, "its root page"},
      {"key size", 14, 3, "its key size 3 and item size 16 disagree"},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    bytes[c.at] = c.byte;
    write_host_file("BYNAME.NTX", bytes);
    use("CLIENTS");
    const std::string message = error_of("DBSETINDEX", {text("BYNAME")});
    EXPECT_NE(message.find("the index BYNAME.NTX is damaged: " + std::string(c.fault)),
              std::string::npos)
        << c.what << ": " << message;
    EXPECT_EQ(read_host_file("BYNAME.NTX"), bytes) << c.what;
    call("DBCLOSEALL");
  }
  // A damaged page shows when it is read; DBREINDEX builds the index again from the table.
  std::string bytes = good;
  const NtxFile file(good);
  bytes[file.root] = static_cast<char>(0xFF);
  write_host_file("BYNAME.NTX", bytes);
  use("CLIENTS");
  call("DBSETINDEX", {text("BYNAME")});
  EXPECT_NE(error_of("DBSEEK", {text("n5")}).find("BYNAME.NTX is damaged"), std::string::npos);
  call("DBREINDEX");
  EXPECT_TRUE(call("DBSEEK", {text("n150")}).logical_value());
  EXPECT_EQ(recno(), 151);
  call("DBCLOSEALL");
  EXPECT_EQ(NtxFile(read_host_file("BYNAME.NTX")).entries.size(), 200U);
}

}  // namespace
}  // namespace doslayer::testing
