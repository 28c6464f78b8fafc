// The host language's date and time functions: the formats, century and epoch settings, and
// the DOS clock they read.
#include <gtest/gtest.h>

#include "program/program.hpp"
#include "runtime/dates.hpp"

namespace doslayer {
namespace {

using host::Value;

class RuntimeDates : public ::testing::Test {
 protected:
  Value call(std::string_view name, std::initializer_list<Value> arguments = {}) {
    return program_.host().call_function(
        name, std::span<const Value>(arguments.begin(), arguments.size()));
  }
  static Value date(int year, int month, int day) {
    return Value::date(host::julian_day_number(year, month, day));
  }
  Program program_;
};

TEST_F(RuntimeDates, DtocAndCtodUnderEveryNamedFormat) {
  struct Case {
    const char* name;
    const char* short_text;
    const char* century_text;
    const char* empty_text;
  };
  const std::vector<Case> cases{
      {"AMERICAN", "03/15/94", "03/15/1994", "  /  /  "},
      {"ansi", "94.03.15", "1994.03.15", "  .  .  "},
      {"BRITISH", "15/03/94", "15/03/1994", "  /  /  "},
      {"FRENCH", "15/03/94", "15/03/1994", "  /  /  "},
      {"GERMAN", "15.03.94", "15.03.1994", "  .  .  "},
      {"ITALIAN", "15-03-94", "15-03-1994", "  -  -  "},
      {"JAPAN", "94/03/15", "1994/03/15", "  /  /  "},
      {"USA", "03-15-94", "03-15-1994", "  -  -  "},
  };
  const Value day = date(1994, 3, 15);
  for (const Case& c : cases) {
    call("SETCENTURY", {Value::logical(false)});
    call("SETDATEFORMAT", {Value::string(c.name)});
    EXPECT_EQ(call("DTOC", {day}), Value::string(c.short_text)) << c.name;
    EXPECT_EQ(call("CTOD", {Value::string(c.short_text)}), day) << c.name;
    EXPECT_EQ(call("DTOC", {Value::date(0)}), Value::string(c.empty_text)) << c.name;
    EXPECT_EQ(call("SETCENTURY", {Value::logical(true)}), Value::logical(false));
    EXPECT_EQ(call("DTOC", {day}), Value::string(c.century_text)) << c.name;
    EXPECT_EQ(call("CTOD", {Value::string(c.century_text)}), day) << c.name;
    // A name chosen while the century is on keeps four digits.
    call("SETDATEFORMAT", {Value::string(c.name)});
    EXPECT_EQ(call("DTOC", {day}), Value::string(c.century_text)) << c.name;
  }
}

TEST_F(RuntimeDates, SettingsReturnWhatWasInForce) {
  EXPECT_EQ(call("SETDATEFORMAT"), Value::string("mm/dd/yy"));
  EXPECT_EQ(call("SETDATEFORMAT", {Value::string("GERMAN")}), Value::string("mm/dd/yy"));
  EXPECT_EQ(call("SETDATEFORMAT", {Value::string("YYYY-MM-DD")}), Value::string("dd.mm.yy"));
  EXPECT_EQ(call("SETDATEFORMAT", {Value::string("nonsense")}), Value::string("yyyy-mm-dd"));
  EXPECT_EQ(call("SETDATEFORMAT", {Value::integer(3)}), Value::string("yyyy-mm-dd"));
  EXPECT_EQ(call("DTOC", {date(2026, 12, 23)}), Value::string("2026-12-23"));
  EXPECT_EQ(call("SETCENTURY"), Value::logical(true));
  EXPECT_EQ(call("SETEPOCH"), Value::integer(1900));
  EXPECT_EQ(call("SETEPOCH", {Value::integer(1950)}), Value::integer(1900));
  EXPECT_EQ(call("SETEPOCH", {Value::integer(5)}), Value::integer(1950));
  EXPECT_EQ(call("SETEPOCH"), Value::integer(1950));
}

TEST_F(RuntimeDates, CtodReadsTwoDigitYearsFromTheEpochAndRefusesImpossibleDates) {
  struct Case {
    int epoch;
    const char* text;
    Value expected;
  };
  const std::vector<Case> cases{
      {1900, "12/31/99", date(1999, 12, 31)},
      {1900, "01/01/00", date(1900, 1, 1)},
      {1950, "01/01/49", date(2049, 1, 1)},
      {1950, "01/01/50", date(1950, 1, 1)},
      {1980, "6/7/79", date(2079, 6, 7)},
      {1900, "02/29/2000", date(2000, 2, 29)},
      {1900, "02/29/1900", Value::date(0)},
      {1900, "13/01/94", Value::date(0)},
      {1900, "04/31/94", Value::date(0)},
      {1900, "  /  /  ", Value::date(0)},
      {1900, "", Value::date(0)},
      {1900, "03/15", Value::date(0)},
      {1900, " 3-15-94 ", date(1994, 3, 15)},
  };
  for (const Case& c : cases) {
    call("SETEPOCH", {Value::integer(c.epoch)});
    EXPECT_EQ(call("CTOD", {Value::string(c.text)}), c.expected) << c.text << " " << c.epoch;
  }
  EXPECT_EQ(call("CTOD", {Value::integer(1)}), Value::date(0));
  EXPECT_EQ(call("DTOC", {Value::string("03/15/94")}), Value::string(""));
}

TEST_F(RuntimeDates, FormatsWithoutSeparatorsReadTheirFieldsByPosition) {
  struct Case {
    const char* format;
    const char* text;
    Value expected;
  };
  const std::vector<Case> cases{
      {"yyyymmdd", "19940315", date(1994, 3, 15)}, {"ddmmyy", "150394", date(1994, 3, 15)},
      {"dd.mmyy", "15.0394", date(1994, 3, 15)},   {"yyyymmdd", "1994031", Value::date(0)},
      {"yyyymmdd", "1994x315", Value::date(0)},    {"yyyymmdd", "        ", Value::date(0)},
      {"mmddyy", "023094", Value::date(0)},
  };
  for (const Case& c : cases) {
    call("SETDATEFORMAT", {Value::string(c.format)});
    EXPECT_EQ(call("CTOD", {Value::string(c.text)}), c.expected) << c.format << " " << c.text;
    if (c.expected.day_number() != 0) {
      EXPECT_EQ(call("DTOC", {c.expected}), Value::string(c.text)) << c.format;
    }
  }
}

TEST_F(RuntimeDates, PartsAndNamesOfADate) {
  struct Case {
    Value day;
    int dow;
    const char* cdow;
    const char* cmonth;
    int d, m, y;
  };
  const std::vector<Case> cases{
      {date(1994, 3, 15), 3, "Tuesday", "March", 15, 3, 1994},
      {date(2000, 1, 1), 7, "Saturday", "January", 1, 1, 2000},
      {date(2026, 12, 27), 1, "Sunday", "December", 27, 12, 2026},
      {Value::date(0), 0, "", "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call("DOW", {c.day}), Value::integer(c.dow)) << c.cdow;
    EXPECT_EQ(call("CDOW", {c.day}), Value::string(c.cdow));
    EXPECT_EQ(call("CMONTH", {c.day}), Value::string(c.cmonth));
    EXPECT_EQ(call("DAY", {c.day}), Value::integer(c.d));
    EXPECT_EQ(call("MONTH", {c.day}), Value::integer(c.m));
    EXPECT_EQ(call("YEAR", {c.day}), Value::integer(c.y));
  }
}

TEST_F(RuntimeDates, DateTimeAndSecondsReadTheDosClock) {
  pc::Registers set_date;
  set_date.set_ah(0x2B);
  set_date.cx = 1999;
  set_date.set_dh(12);
  set_date.set_dl(31);
  program_.machine().interrupt(0x21, set_date);
  pc::Registers set_time;
  set_time.set_ah(0x2D);
  set_time.set_ch(23);
  set_time.set_cl(59);
  set_time.set_dh(58);
  set_time.set_dl(50);
  program_.machine().interrupt(0x21, set_time);
  EXPECT_EQ(call("DATE"), date(1999, 12, 31));
  EXPECT_EQ(call("TIME"), Value::string("23:59:58"));
  const double seconds = call("SECONDS").number();
  EXPECT_NEAR(seconds, 86398.5, 0.06);
  // Two seconds of virtual time later the day has turned.
  program_.machine().advance_nanoseconds(2'000'000'000);
  EXPECT_EQ(call("DATE"), date(2000, 1, 1));
  EXPECT_EQ(call("TIME"), Value::string("00:00:00"));
  EXPECT_LT(call("SECONDS").number(), 1.0);
}

}  // namespace
}  // namespace doslayer
