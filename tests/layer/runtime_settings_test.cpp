// SET() by the language's setting numbers: the value before the call, the kinds each setting
// takes, ON and OFF as words, the settings other functions keep, and the effect of SET EXACT.
#include <gtest/gtest.h>

#include "program/program.hpp"
#include "runtime/settings.hpp"
#include "support/function_cases.hpp"

namespace doslayer {
namespace {

using host::Value;
using testing::b;
using testing::n;
using testing::s;

class RuntimeSettings : public testing::FunctionCases {
 protected:
  Value set(int number, const std::vector<Value>& value = {}) {
    std::vector<Value> arguments{n(number)};
    arguments.insert(arguments.end(), value.begin(), value.end());
    return call("SET", arguments);
  }
};

TEST_F(RuntimeSettings, EachSettingGivesItsValueBeforeTheCall) {
  struct Step {
    int setting;
    std::vector<Value> value;
    Value before;
  };
  const std::vector<Step> steps{
      {1, {b(true)}, b(false)},  // EXACT
      {1, {s("off")}, b(true)},  // ON and OFF as words, either case
      {1, {s(" ON ")}, b(false)},
      {1, {s("maybe")}, b(true)},  // neither: unchanged
      {1, {n(1)}, b(true)},
      {1, {}, b(true)},
      {3, {n(4)}, n(2)},    // DECIMALS
      {3, {n(-3)}, n(4)},   // none below 0
      {3, {s("5")}, n(0)},  // a number only
      {3, {}, n(0)},
      {12, {}, b(true)},                  // CANCEL is on at first
      {14, {}, n(50)},                    // TYPEAHEAD
      {17, {}, b(true)},                  // CONSOLE
      {20, {s("printer")}, s("SCREEN")},  // DEVICE
      {20, {s("SCREEN")}, s("PRINTER")},
      {20, {s("nonsense")}, s("SCREEN")},
      {20, {}, s("SCREEN")},
      {25, {n(300)}, n(0)},  // MARGIN: at most 255
      {25, {}, n(255)},
      {11, {b(true)}, b(false)},  // DELETED: the database's SETDELETED
      {11, {s("off")}, b(true)},
      {9, {}, b(false)},        // SOFTSEEK
      {0, {b(true)}, Value()},  // no such setting
      {39, {}, Value()},
      // READ's and the menus' settings are the scripting host's (settings.lua): not here.
      {27, {b(true)}, Value()},
      {35, {}, Value()},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(set(step.setting, step.value), step.before) << "SET(" << step.setting << ")";
  }
}

TEST_F(RuntimeSettings, SettingsKeptByOtherFunctionsAreTheirs) {
  EXPECT_EQ(set(4, {s("dd.mm.yyyy")}), s("mm/dd/yy"));
  EXPECT_EQ(call("SETDATEFORMAT", {}), s("dd.mm.yyyy"));
  EXPECT_EQ(set(4), s("dd.mm.yyyy"));
  EXPECT_EQ(set(5, {n(1950)}), n(1900));
  EXPECT_EQ(call("SETEPOCH", {}), n(1950));
  EXPECT_EQ(set(15, {s("W+/B")}), s("W/N,N/W,N/N,N/N,N/W"));
  EXPECT_EQ(call("SETCOLOR", {}).bytes().substr(0, 4), "W+/B");
  EXPECT_EQ(set(16, {n(0)}), n(1));
  EXPECT_EQ(call("SETCURSOR", {}), n(0));
}

TEST_F(RuntimeSettings, ExactChangesTheEqualsOperatorAndAscan) {
  const Value list = Value::array({s("banana "), s("apple")});
  EXPECT_EQ(call("EQUALS", {s("abc"), s("ab")}), b(true));
  EXPECT_EQ(call("ASCAN", {list, s("ban")}), n(1));
  set(1, {b(true)});
  EXPECT_EQ(call("EQUALS", {s("abc"), s("ab")}), b(false));
  EXPECT_EQ(call("EQUALS", {s("ab  "), s("ab")}), b(true));
  EXPECT_EQ(call("ASCAN", {list, s("ban")}), n(0));
  EXPECT_EQ(call("ASCAN", {list, s("banana")}), n(1));
}

TEST_F(RuntimeSettings, AResetPutsEverySettingBack) {
  set(1, {b(true)});
  set(20, {s("PRINTER")});
  program_.reset();
  EXPECT_EQ(set(1), b(false));
  EXPECT_EQ(set(20), s("SCREEN"));
}

TEST(SettingNames, AreTheLanguagesNumbering) {
  const std::span<const SettingName> names = setting_names();
  ASSERT_EQ(names.size(), 38U);
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i].number, int(i) + 1);
  EXPECT_EQ(names[0].name, "EXACT");
  EXPECT_EQ(names[19].name, "DEVICE");
  EXPECT_EQ(names[23].name, "PRINTFILE");
  EXPECT_EQ(names[35].name, "MESSAGE");
}

}  // namespace
}  // namespace doslayer
