// The table header's checks, the field values' conversions and the expressions of index keys
// and filters, on bytes and values alone.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/host_error.hpp"
#include "runtime/database/expression.hpp"
#include "runtime/database/field_values.hpp"
#include "runtime/database/table_header.hpp"

namespace doslayer::database {
namespace {

using host::Value;

std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return {text.begin(), text.end()};
}

// A table of two fields (NAME C 10, AGE N 3) with `records` records of 14 bytes.
std::string sample_table(std::uint32_t records) {
  TableHeader header =
      make_table_header({{"NAME", 'C', 10, 0, 0}, {"AGE", 'N', 3, 0, 0}}, 2026, 12, 24);
  header.record_count = records;
  std::string bytes = encode_table_header(header);
  for (std::uint32_t record = 0; record < records; ++record) bytes += " alice      42";
  return bytes + '\x1A';
}

TEST(TableHeader, ReadsWhatItWrites) {
  const std::string bytes = sample_table(2);
  const auto read = read_table_header(bytes_of(bytes), bytes.size());
  ASSERT_TRUE(std::holds_alternative<TableHeader>(read)) << std::get<std::string>(read);
  const TableHeader& header = std::get<TableHeader>(read);
  EXPECT_EQ(header.version, version_plain);
  EXPECT_EQ(header.year, 2026);
  EXPECT_EQ(header.month, 12);
  EXPECT_EQ(header.day, 24);
  EXPECT_EQ(header.record_count, 2U);
  EXPECT_EQ(header.header_length, 32 + 2 * 32 + 1);
  EXPECT_EQ(header.record_length, 14);
  ASSERT_EQ(header.fields.size(), 2U);
  EXPECT_EQ(header.fields[1].name, "AGE");
  EXPECT_EQ(header.fields[1].offset, 11U);
  EXPECT_EQ(header.field_index("age "), 1U);
}

TEST(TableHeader, RefusesEveryDamageWithItsReason) {
  const std::string good = sample_table(2);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* reason;
  };
  const auto set_word = [](std::string& bytes, std::size_t at, int value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
  };
  const std::vector<Case> cases{
      {"cut short", [](std::string& b) { b.resize(20); }, "shorter than a table header"},
      {"another version", [](std::string& b) { b[0] = 0x30; }, "version byte is 30h"},
      {"no room for a field", [&](std::string& b) { set_word(b, 8, 40); }, "leaves no room"},
      {"header past the end", [&](std::string& b) { set_word(b, 8, 4000); },
       "longer than the file"},
      {"no end mark", [](std::string& b) { b[96] = 'X'; }, "run past its header length"},
      {"unknown type", [](std::string& b) { b[32 + 11] = 'Q'; }, "none of C, N, D, L and M"},
      {"numeric of length 0", [](std::string& b) { b[64 + 16] = 0; }, "numeric length of 0"},
      {"too many decimals", [](std::string& b) { b[64 + 17] = 3; }, "3 decimals in a length of 3"},
      {"a date of 6", [](std::string& b) { b[64 + 11] = 'D'; }, "a date of length 3"},
      {"two fields named alike",
       [](std::string& b) {
         b.replace(64, 3, "NAM");
         b[67] = 'E';
       },
       "two fields named NAME"},
      {"a name of 11 bytes", [](std::string& b) { b.replace(32, 11, "ABCDEFGHIJK"); },
       "a name of 11 bytes"},
      {"record length disagrees", [&](std::string& b) { set_word(b, 10, 15); },
       "record length of 15 bytes does not match its fields, which take 14"},
      {"more records than the file", [](std::string& b) { b[4] = 9; },
       "counts 9 records of 14 bytes, but the file holds 2"},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    const auto read = read_table_header(bytes_of(bytes), bytes.size());
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.what;
    EXPECT_NE(std::get<std::string>(read).find(c.reason), std::string::npos)
        << c.what << ": " << std::get<std::string>(read);
  }
}

TEST(FieldDefinitions, RefuseWhatATableCannotHold) {
  struct Case {
    Field field;
    bool good;
  };
  const std::vector<Case> cases{
      {{"NAME", 'C', 30, 0, 0}, true},        {{"NOTES", 'M', 10, 0, 0}, true},
      {{"N_2", 'N', 5, 2, 0}, true},          {{"", 'C', 3, 0, 0}, false},
      {{"ELEVENCHARS", 'C', 3, 0, 0}, false}, {{"2ND", 'C', 3, 0, 0}, false},
      {{"AMOUNT", 'N', 3, 2, 0}, false},      {{"AMOUNT", 'N', 21, 0, 0}, false},
      {{"WHAT", 'X', 3, 0, 0}, false},        {{"EMPTY", 'C', 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!check_field_definition(c.field).has_value(), c.good) << c.field.name;
  }
}

TEST(FieldValues, NumbersAreWrittenAsStrWritesThem) {
  struct Case {
    double value;
    int length;
    int decimals;
    const char* text;  // null: does not fit
  };
  const std::vector<Case> cases{
      {42, 5, 0, "   42"},      {-7, 4, 0, "  -7"},         {2.675, 6, 2, "  2.68"},
      {-0.004, 6, 2, "  0.00"}, {12.5, 5, 0, "   13"},      {123456, 5, 0, nullptr},
      {0.5, 3, 0, "  1"},       {-99.995, 7, 2, "-100.00"}, {1e10, 11, 0, "10000000000"},
  };
  for (const Case& c : cases) {
    const auto text = number_text(c.value, c.length, c.decimals);
    if (c.text == nullptr) {
      EXPECT_FALSE(text.has_value()) << c.value;
    } else {
      EXPECT_EQ(text.value_or("<none>"), c.text) << c.value;
    }
  }
}

TEST(FieldValues, EachTypeConvertsBothWays) {
  struct Case {
    Field field;
    std::string bytes;
    Value value;
  };
  const std::vector<Case> cases{
      {{"NAME", 'C', 6, 0, 0}, "ab    ", Value::string("ab    ")},
      {{"COUNT", 'N', 4, 0, 0}, "  17", Value::integer(17)},
      {{"PRICE", 'N', 7, 2, 0}, "  -3.25", Value::real(-3.25)},
      {{"JOINED", 'D', 8, 0, 0}, "19940315", Value::date(host::julian_day_number(1994, 3, 15))},
      {{"JOINED", 'D', 8, 0, 0}, "        ", Value::date(0)},
      {{"ACTIVE", 'L', 1, 0, 0}, "T", Value::logical(true)},
      {{"ACTIVE", 'L', 1, 0, 0}, "F", Value::logical(false)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_field(c.field, c.bytes), c.value) << c.field.name << " " << c.bytes;
    std::string fault;
    EXPECT_EQ(encode_field(c.field, c.value, fault).value_or("<" + fault + ">"), c.bytes)
        << c.field.name;
  }
  // What other writers leave in a field reads as the language reads it.
  EXPECT_EQ(decode_field({"ACTIVE", 'L', 1, 0, 0}, "y"), Value::logical(true));
  EXPECT_EQ(decode_field({"ACTIVE", 'L', 1, 0, 0}, "?"), Value::logical(false));
  EXPECT_EQ(decode_field({"COUNT", 'N', 4, 0, 0}, "    "), Value::integer(0));
  EXPECT_EQ(decode_field({"JOINED", 'D', 8, 0, 0}, "19940231"), Value::date(0));
  // A text longer than the field is cut; a value of another type is refused, naming the field.
  std::string fault;
  EXPECT_EQ(encode_field({"NAME", 'C', 3, 0, 0}, Value::string("abcdef"), fault), "abc");
  EXPECT_FALSE(encode_field({"COUNT", 'N', 4, 0, 0}, Value::string("12"), fault).has_value());
  EXPECT_EQ(fault, "COUNT is a numeric field; a character value cannot go in it");
  EXPECT_FALSE(encode_field({"COUNT", 'N', 2, 0, 0}, Value::integer(100), fault).has_value());
  EXPECT_NE(fault.find("does not fit"), std::string::npos);
}

// The fields of a sample record: NAME C 10 "alice     ", AGE N 3 42, PRICE N 7 2 -3.5, JOINED D
// 1994-03-15, ACTIVE L .T.; and a second table under the alias OTHER with CODE "X7".
class SampleRecord : public ExpressionContext, public FieldLookup {
 public:
  host::Value field_value(std::size_t index) override { return values_.at(index); }
  host::Value alias_field_value(std::string_view alias, std::string_view name) override {
    if (alias == "OTHER" && name == "CODE") return Value::string("X7");
    throw host::HostError("no such field");
  }
  bool deleted() override { return true; }
  std::uint32_t record_number() override { return 12; }
  host::Value call_function(std::string_view name,
                            std::span<const host::Value> arguments) override {
    called.emplace_back(name);
    return arguments.empty() ? Value::string("?") : arguments[0];
  }
  std::optional<FieldInfo> field(std::string_view name) const override {
    static const std::map<std::string, FieldInfo, std::less<>> fields{{"NAME", {0, 'C', 10, 0}},
                                                                      {"AGE", {1, 'N', 3, 0}},
                                                                      {"PRICE", {2, 'N', 7, 2}},
                                                                      {"JOINED", {3, 'D', 8, 0}},
                                                                      {"ACTIVE", {4, 'L', 1, 0}}};
    const auto found = fields.find(name);
    if (found == fields.end()) return std::nullopt;
    return found->second;
  }
  std::vector<std::string> called;

 private:
  std::vector<Value> values_{Value::string("alice     "), Value::integer(42), Value::real(-3.5),
                             Value::date(host::julian_day_number(1994, 3, 15)),
                             Value::logical(true)};
};

TEST(Expressions, KeysAndConditionsOfRealPrograms) {
  struct Case {
    const char* text;
    Value expected;
  };
  const std::vector<Case> cases{
      {"UPPER(NAME)", Value::string("ALICE     ")},
      {"upper(trim(name)) + str(age, 5)", Value::string("ALICE   42")},
      {"STR(AGE)", Value::string(" 42")},
      {"STR(PRICE)", Value::string("  -3.50")},
      {"DTOS(JOINED) + NAME", Value::string("19940315alice     ")},
      {"LEFT(NAME, 3) + SUBSTR(NAME, 2, 2) + RIGHT(TRIM(NAME), 2)", Value::string("alilice")},
      {"STRZERO(AGE, 5)", Value::string("00042")},
      {"AGE > 40 .AND. ACTIVE", Value::logical(true)},
      {"AGE < 40 .OR. .NOT. ACTIVE", Value::logical(false)},
      {"NAME = 'ali'", Value::logical(true)},
      {"NAME == 'ali'", Value::logical(false)},
      {"'lic' $ NAME", Value::logical(true)},
      {"IIF(AGE >= 18, 'adult', 'minor')", Value::string("adult")},
      {"AGE * 2 + 1 - 10 / 4", Value::real(82.5)},
      {"-AGE % 5", Value::integer(-2)},
      {"JOINED + 17 - JOINED", Value::integer(17)},
      {"DELETED() .AND. RECNO() = 12", Value::logical(true)},
      {"OTHER->CODE + FIELD->NAME", Value::string("X7alice     ")},
      {"YEAR(JOINED) * 100 + MONTH(JOINED)", Value::integer(199403)},
      {"VAL('12.5') + LEN(NAME)", Value::real(22.5)},
      {"EMPTY(NAME) .OR. EMPTY(0)", Value::logical(true)},
      {"[x] + \"y\" + 'z'", Value::string("xyz")},
  };
  for (const Case& c : cases) {
    SampleRecord record;
    auto compiled = Expression::compile(c.text, record);
    ASSERT_TRUE(std::holds_alternative<Expression>(compiled))
        << c.text << ": " << std::get<std::string>(compiled);
    EXPECT_EQ(std::get<Expression>(compiled).evaluate(record), c.expected) << c.text;
  }
}

TEST(Expressions, FunctionsNotBuiltInAreTheHostsAndFaultsAreNamed) {
  SampleRecord record;
  auto compiled = Expression::compile("MYKEY(NAME)", record);
  ASSERT_TRUE(std::holds_alternative<Expression>(compiled));
  EXPECT_EQ(std::get<Expression>(compiled).evaluate(record), Value::string("alice     "));
  EXPECT_EQ(record.called, std::vector<std::string>{"MYKEY"});
  struct Case {
    const char* text;
    const char* fault;
  };
  const std::vector<Case> cases{
      {"NAMES", "NAMES is no field of the table"},
      {"UPPER(NAME", "\")\" expected"},
      {"'open", "a string is not closed"},
      {"NAME +", "a value expected"},
      {"SUBSTR(NAME)", "SUBSTR takes 2 to 3 arguments"},
      {"M->TOTAL", "memory variables"},
      {"NAME @ 2", "has no meaning here"},
  };
  for (const Case& c : cases) {
    auto failed = Expression::compile(c.text, record);
    ASSERT_TRUE(std::holds_alternative<std::string>(failed)) << c.text;
    EXPECT_NE(std::get<std::string>(failed).find(c.fault), std::string::npos)
        << c.text << ": " << std::get<std::string>(failed);
  }
  // A type error shows when the expression runs.
  auto mixed = Expression::compile("NAME + AGE", record);
  ASSERT_TRUE(std::holds_alternative<Expression>(mixed));
  EXPECT_THROW(std::get<Expression>(mixed).evaluate(record), host::HostError);
}

}  // namespace
}  // namespace doslayer::database
