// The host language's number functions, its functions of types and values, and its functions
// of arrays of host values, case by case from the language's documented behaviour.
#include <gtest/gtest.h>

#include <cmath>

#include "program/program.hpp"
#include "runtime/values.hpp"
#include "support/function_cases.hpp"

namespace doslayer {
namespace {

using host::Value;
using testing::b;
using testing::n;
using testing::r;
using testing::s;

Value a(host::Array elements) {
  return Value::array(std::move(elements));
}
Value d(int year, int month, int day) {
  return Value::date(host::julian_day_number(year, month, day));
}

class RuntimeValues : public testing::FunctionCases {};

TEST_F(RuntimeValues, ValReadsTheLeadingNumber) {
  check({
      {"VAL", {s("12")}, n(12)},
      {"VAL", {s("  12abc")}, n(12)},
      {"VAL", {s("-3.25")}, r(-3.25)},
      {"VAL", {s("+7")}, n(7)},
      {"VAL", {s(".5")}, r(0.5)},
      {"VAL", {s("12.")}, r(12.0)},
      {"VAL", {s("1,5")}, n(1)},
      {"VAL", {s("1e3")}, n(1)},
      {"VAL", {s("12 34")}, n(12)},
      {"VAL", {s("abc")}, n(0)},
      {"VAL", {s("")}, n(0)},
      {"VAL", {s("-")}, n(0)},
      {"VAL", {s("123.1")}, r(123.1)},
      {"VAL", {s("9999999999")}, r(9999999999.0)},  // beyond 32 bits: a real
      {"VAL", {n(5)}, n(0)},
  });
}

TEST_F(RuntimeValues, StrWidthsDecimalsAndOverflow) {
  check({
      {"STR", {n(42)}, s("        42")},  // an integer: width 10
      {"STR", {n(-42)}, s("       -42")},
      {"STR", {r(3.14159)}, s("         3.14")},  // a real: SET DECIMALS (2) in 13
      {"STR", {r(3.14159), n(5)}, s("    3")},    // a width alone: no decimals
      {"STR", {r(3.14159), n(8), n(3)}, s("   3.142")},
      {"STR", {r(2.5), n(3)}, s("  3")},  // halves away from zero
      {"STR", {r(-2.5), n(3)}, s(" -3")},
      {"STR", {r(1.005), n(6), n(2)}, s("  1.01")},   // as written
      {"STR", {r(-0.001), n(6), n(2)}, s("  0.00")},  // no minus sign on zero
      {"STR", {n(12345), n(3)}, s("***")},            // too wide: asterisks
      {"STR", {r(9.99), n(4), n(1)}, s("10.0")},
      {"STR", {r(9.99), n(3), n(1)}, s("***")},
      {"STR", {n(5), n(4), n(-1)}, s("   5")},  // negative decimals: none
      {"STR", {n(5), n(0)}, s("")},
      {"STR", {n(2147483647)}, s("2147483647")},
      {"STR", {r(12345678901.0)}, s("*************")},
      {"STR", {r(1.0 / 0.0)}, s("*************")},  // an overflow
      {"STR", {s("12")}, s("")},
      {"STRZERO", {n(5), n(4)}, s("0005")},
      {"STRZERO", {n(-5), n(4)}, s("-005")},
      {"STRZERO", {r(3.5), n(6), n(2)}, s("003.50")},
      {"STRZERO", {n(12345), n(3)}, s("***")},
      {"STRZERO", {n(42)}, s("0000000042")},
      {"ROUND", {r(2.5), n(0)}, n(3)},
      {"ROUND", {r(-2.5), n(0)}, n(-3)},
      {"ROUND", {r(1.005), n(2)}, r(1.01)},
      {"ROUND", {r(1234.5678), n(2)}, r(1234.57)},
      {"ROUND", {n(1250), n(-2)}, n(1300)},  // before the point
      {"ROUND", {n(-1250), n(-2)}, n(-1300)},
      {"ROUND", {n(1249), n(-2)}, n(1200)},
      {"ROUND", {r(0.4), n(0)}, n(0)},
      {"ROUND", {n(7)}, n(7)},
  });
}

TEST_F(RuntimeValues, StrFollowsSetDecimalsAndSetFixed) {
  call("SET", {n(3), n(4)});  // SET DECIMALS TO 4
  EXPECT_EQ(call("STR", {r(1.0 / 3.0)}), s("         0.3333")) << "10 + 1 + 4 wide";
  EXPECT_EQ(call("STR", {n(7)}), s("         7")) << "an integer keeps no decimals";
  call("SET", {n(2), b(true)});  // SET FIXED ON
  EXPECT_EQ(call("STR", {n(7)}), s("         7.0000")) << "with FIXED, integers too";
  EXPECT_EQ(call("STR", {n(7), n(3)}), s("  7")) << "a width given keeps its own rule";
  call("SET", {n(3), n(0)});
  EXPECT_EQ(call("STR", {r(2.5)}), s("         3"));
}

TEST_F(RuntimeValues, WholeNumbersRemaindersAndLimits) {
  check({
      {"INT", {r(3.9)}, n(3)},
      {"INT", {r(-3.9)}, n(-3)},
      {"INT", {n(7)}, n(7)},
      {"INT", {r(1e12 + 0.5)}, r(1e12)},
      {"MOD", {n(7), n(3)}, n(1)},
      {"MOD", {n(-7), n(3)}, n(2)},  // the divisor's sign
      {"MOD", {n(7), n(-3)}, n(-2)},
      {"MOD", {n(-7), n(-3)}, n(-1)},
      {"MOD", {n(6), n(3)}, n(0)},
      {"MOD", {n(7), n(0)}, n(7)},  // the dividend
      {"MOD", {r(-5.5), n(2)}, r(0.5)},
      {"ABS", {n(-4)}, n(4)},
      {"ABS", {r(-2.5)}, r(2.5)},
      {"ABS", {n(INT32_MIN)}, r(2147483648.0)},
      {"MAX", {n(3), r(3.5)}, r(3.5)},
      {"MAX", {n(-1), n(-2)}, n(-1)},
      {"MIN", {n(3), r(3.5)}, n(3)},
      {"MAX", {d(1994, 3, 15), d(1994, 3, 16)}, d(1994, 3, 16)},
      {"MIN", {d(1994, 3, 15), d(1994, 3, 16)}, d(1994, 3, 15)},
      {"MAX", {n(1), s("2")}, Value()},
      {"SQRT", {n(16)}, r(4.0)},
      {"SQRT", {n(-4)}, r(0.0)},
      {"EXP", {n(0)}, r(1.0)},
      {"LOG", {r(std::exp(2.0))}, r(2.0)},
  });
  EXPECT_TRUE(std::isinf(call("LOG", {n(0)}).real_value()));
}

TEST_F(RuntimeValues, TypesEmptinessAndChoices) {
  check({
      {"VALTYPE", {s("")}, s("C")},
      {"VALTYPE", {n(1)}, s("N")},
      {"VALTYPE", {r(1.5)}, s("N")},
      {"VALTYPE", {b(false)}, s("L")},
      {"VALTYPE", {d(1994, 3, 15)}, s("D")},
      {"VALTYPE", {a({})}, s("A")},
      {"VALTYPE", {Value::unclassified()}, s("B")},
      {"VALTYPE", {Value()}, s("U")},
      {"VALTYPE", {}, s("U")},
      {"EMPTY", {s("")}, b(true)},
      {"EMPTY", {s(" \t\r\n")}, b(true)},
      {"EMPTY", {s(" x ")}, b(false)},
      {"EMPTY", {n(0)}, b(true)},
      {"EMPTY", {r(0.0)}, b(true)},
      {"EMPTY", {r(0.001)}, b(false)},
      {"EMPTY", {b(false)}, b(true)},
      {"EMPTY", {b(true)}, b(false)},
      {"EMPTY", {Value::date(0)}, b(true)},
      {"EMPTY", {d(1994, 3, 15)}, b(false)},
      {"EMPTY", {a({})}, b(true)},
      {"EMPTY", {a({Value()})}, b(false)},
      {"EMPTY", {Value()}, b(true)},
      {"IIF", {b(true), n(1), n(2)}, n(1)},
      {"IIF", {b(false), n(1), n(2)}, n(2)},
      {"IIF", {b(true), n(1)}, n(1)},
      {"IIF", {b(false), n(1)}, Value()},
      {"LEN", {s("abc")}, n(3)},
      {"LEN", {s("")}, n(0)},
      {"LEN", {a({n(1), Value(), n(3)})}, n(3)},
      {"LEN", {n(12)}, n(0)},
      {"DESCEND", {s("AB")}, s("\xBF\xBE")},
      {"DESCEND", {Value::string(std::string(1, '\0'))}, Value::string(std::string(1, '\0'))},
      {"DESCEND", {n(5)}, n(-5)},
      {"DESCEND", {b(true)}, b(false)},
      {"DESCEND", {Value::date(2449427)}, n(-2449427)},
  });
}

TEST_F(RuntimeValues, TheEqualsOperatorUnderExact) {
  const std::vector<testing::FunctionCase> inexact{
      {"EQUALS", {s("abc"), s("ab")}, b(true)},  // as far as the right one goes
      {"EQUALS", {s("abc"), s("")}, b(true)},
      {"EQUALS", {s("ab"), s("abc")}, b(false)},
      {"EQUALS", {s("ab "), s("ab")}, b(true)},
      {"EQUALS", {s("ab"), s("ab ")}, b(false)},
      {"EQUALS", {n(2), r(2.0)}, b(true)},
      {"EQUALS", {d(1994, 3, 15), d(1994, 3, 15)}, b(true)},
      {"EQUALS", {Value(), Value()}, b(true)},
      {"EQUALS", {Value(), n(0)}, b(false)},
      {"EQUALS", {s("1"), n(1)}, b(false)},
      {"EQUALS", {a({}), a({})}, b(false)},
  };
  check(inexact);
  EXPECT_FALSE(language_equal(s("abc"), s("ab"), true));
  EXPECT_FALSE(language_equal(s("abc"), s(""), true));
  EXPECT_TRUE(language_equal(s("ab  "), s("ab"), true));  // trailing blanks ignored
  EXPECT_TRUE(language_equal(s("ab"), s("ab   "), true));
  EXPECT_FALSE(language_equal(s(" ab"), s("ab"), true));
}

TEST_F(RuntimeValues, ArraysOfHostValues) {
  const Value list = a({s("apple"), s("banana"), n(3), s("banana"), Value()});
  check({
      {"ARRAY", {n(2)}, a({Value(), Value()})},
      {"ARRAY", {n(2), n(1)}, a({a({Value()}), a({Value()})})},
      {"ARRAY", {n(0)}, a({})},
      {"ARRAY", {n(-3)}, a({})},
      {"ACLONE", {a({a({n(1)}), n(2)})}, a({a({n(1)}), n(2)})},
      {"ACLONE", {n(1)}, Value()},
      {"ATAIL", {list}, Value()},
      {"ATAIL", {a({n(1), n(2)})}, n(2)},
      {"ATAIL", {a({})}, Value()},
      {"ASCAN", {list, s("banana")}, n(2)},
      {"ASCAN", {list, s("ban")}, n(2)},                 // = : as far as the value goes
      {"ASCAN", {list, s("banana"), n(3)}, n(4)},        // from the 3rd
      {"ASCAN", {list, s("banana"), n(3), n(1)}, n(0)},  // only the 3rd
      {"ASCAN", {list, n(3)}, n(3)},
      {"ASCAN", {list, Value()}, n(5)},
      {"ASCAN", {list, s("cherry")}, n(0)},
      {"ASCAN", {list, s("apple"), n(9)}, n(0)},
      {"ASCAN", {a({}), n(1)}, n(0)},
  });
  EXPECT_THROW(call("ARRAY", {n(1000), n(1001)}), host::HostError);
  EXPECT_THROW(call("ARRAY", {s("3")}), host::HostError);
}

}  // namespace
}  // namespace doslayer
