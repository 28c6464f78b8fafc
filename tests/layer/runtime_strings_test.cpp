// The host language's string functions, case by case from the language's documented behaviour:
// positions from 1 and from the end, nothing found, past the end, empty strings, counts of 0
// and less, arguments of the wrong kind.
#include <gtest/gtest.h>

#include "program/program.hpp"
#include "runtime/strings.hpp"
#include "support/function_cases.hpp"

namespace doslayer {
namespace {

using host::Value;
using testing::b;
using testing::n;
using testing::r;
using testing::s;

class RuntimeStrings : public testing::FunctionCases {};

TEST_F(RuntimeStrings, PiecesByPosition) {
  check({
      {"SUBSTR", {s("abcdef"), n(2), n(3)}, s("bcd")},
      {"SUBSTR", {s("abcdef"), n(3)}, s("cdef")},
      {"SUBSTR", {s("abcdef"), n(0), n(2)}, s("ab")},  // 0 is the first
      {"SUBSTR", {s("abcdef"), n(-2)}, s("ef")},       // from the end
      {"SUBSTR", {s("abcdef"), n(-3), n(2)}, s("de")},
      {"SUBSTR", {s("abcdef"), n(-9), n(2)}, s("ab")},  // before the start
      {"SUBSTR", {s("abcdef"), n(7)}, s("")},           // past the end
      {"SUBSTR", {s("abcdef"), n(5), n(10)}, s("ef")},  // count past the end
      {"SUBSTR", {s("abcdef"), n(2), n(0)}, s("")},
      {"SUBSTR", {s("abcdef"), n(2), n(-1)}, s("")},
      {"SUBSTR", {s("abcdef"), n(2), Value()}, s("bcdef")},  // NIL count: the rest
      {"SUBSTR", {s(""), n(1)}, s("")},
      {"SUBSTR", {n(123), n(1)}, s("")},  // not a string
      {"LEFT", {s("abc"), n(2)}, s("ab")},
      {"LEFT", {s("abc"), n(5)}, s("abc")},
      {"LEFT", {s("abc"), n(0)}, s("")},
      {"LEFT", {s("abc"), n(-1)}, s("")},
      {"RIGHT", {s("abc"), n(2)}, s("bc")},
      {"RIGHT", {s("abc"), n(9)}, s("abc")},
      {"RIGHT", {s("abc"), n(-2)}, s("")},
      {"STUFF", {s("abcdef"), n(2), n(3), s("XY")}, s("aXYef")},
      {"STUFF", {s("abcdef"), n(2), n(0), s("XY")}, s("aXYbcdef")},  // insert
      {"STUFF", {s("abcdef"), n(2), n(3), s("")}, s("aef")},         // delete
      {"STUFF", {s("abcdef"), n(5), n(9), s("Z")}, s("abcdZ")},      // delete past the end
      {"STUFF", {s("abc"), n(9), n(1), s("Z")}, s("abcZ")},          // start past the end
      {"STUFF", {s("abc"), n(0), n(1), s("Z")}, s("Zbc")},
      {"STUFF", {s("abc"), n(2), n(-4), s("Z")}, s("aZbc")},  // negative: none
  });
}

TEST_F(RuntimeStrings, SearchingAndReplacing) {
  check({
      {"AT", {s("b"), s("abcabc")}, n(2)},
      {"AT", {s("cab"), s("abcabc")}, n(3)},
      {"AT", {s("x"), s("abc")}, n(0)},
      {"AT", {s(""), s("abc")}, n(0)},  // the empty string is never found
      {"AT", {s("abcd"), s("abc")}, n(0)},
      {"AT", {n(1), s("1")}, n(0)},
      {"RAT", {s("b"), s("abcabc")}, n(5)},
      {"RAT", {s("x"), s("abc")}, n(0)},
      {"RAT", {s(""), s("abc")}, n(0)},
      {"CONTAINS", {s("bc"), s("abcd")}, b(true)},
      {"CONTAINS", {s("BC"), s("abcd")}, b(false)},
      {"CONTAINS", {s(""), s("abcd")}, b(true)},
      {"STRTRAN", {s("a.b.c"), s(".")}, s("abc")},  // replacement ""
      {"STRTRAN", {s("a.b.c"), s("."), s("--")}, s("a--b--c")},
      {"STRTRAN", {s("a.b.c.d"), s("."), s("-"), n(2)}, s("a.b-c-d")},        // from the 2nd
      {"STRTRAN", {s("a.b.c.d"), s("."), s("-"), n(1), n(2)}, s("a-b-c.d")},  // two of them
      {"STRTRAN", {s("a.b.c.d"), s("."), s("-"), n(2), n(1)}, s("a.b-c.d")},
      {"STRTRAN", {s("a.b.c.d"), s("."), s("-"), Value(), n(1)}, s("a-b.c.d")},  // NIL start
      {"STRTRAN", {s("a.b.c"), s("."), s("-"), n(0)}, s("")},             // start 0 or less: ""
      {"STRTRAN", {s("a.b.c"), s("."), s("-"), n(1), n(0)}, s("a.b.c")},  // none replaced
      {"STRTRAN", {s("a.b.c"), s("."), s("-"), n(9)}, s("a.b.c")},
      {"STRTRAN", {s("aaa"), s("aa"), s("b")}, s("ba")},  // not overlapping
      {"STRTRAN", {s("abc"), s(""), s("x")}, s("abc")},
  });
}

TEST_F(RuntimeStrings, TrimmingCaseAndRepeating) {
  check({
      {"ALLTRIM", {s("  a b  ")}, s("a b")},
      {"ALLTRIM", {s("   ")}, s("")},
      {"ALLTRIM", {s("\ta\t")}, s("\ta\t")},  // blanks only
      {"TRIM", {s("  a  ")}, s("  a")},
      {"RTRIM", {s("a  ")}, s("a")},
      {"LTRIM", {s("  a  ")}, s("a  ")},
      {"TRIM", {s("")}, s("")},
      {"UPPER", {s("abc-xyz \x81")}, s("ABC-XYZ \x81")},  // ASCII letters only
      {"LOWER", {s("ABC-XYZ \x9A")}, s("abc-xyz \x9A")},
      {"REPLICATE", {s("ab"), n(3)}, s("ababab")},
      {"REPLICATE", {s("ab"), n(0)}, s("")},
      {"REPLICATE", {s("ab"), n(-2)}, s("")},
      {"REPLICATE", {s(""), n(5)}, s("")},
      {"SPACE", {n(3)}, s("   ")},
      {"SPACE", {n(0)}, s("")},
      {"SPACE", {n(-1)}, s("")},
      {"SPACE", {s("3")}, s("")},
  });
  EXPECT_THROW(call("REPLICATE", {s("ab"), n(40000)}), host::HostError);
  EXPECT_THROW(call("SPACE", {n(65536)}), host::HostError);
  EXPECT_EQ(call("SPACE", {n(65535)}).bytes().size(), 65535U);
}

TEST_F(RuntimeStrings, CharactersAndTheirClasses) {
  check({
      {"CHR", {n(65)}, s("A")},
      {"CHR", {n(321)}, s("A")},  // modulo 256
      {"CHR", {n(0)}, Value::string(std::string(1, '\0'))},
      {"ASC", {s("ABC")}, n(65)},
      {"ASC", {s("\xFF")}, n(255)},
      {"ASC", {s("")}, n(0)},
      {"ISALPHA", {s("a1")}, b(true)},
      {"ISALPHA", {s("1a")}, b(false)},
      {"ISALPHA", {s("")}, b(false)},
      {"ISDIGIT", {s("7x")}, b(true)},
      {"ISDIGIT", {s("x7")}, b(false)},
      {"ISUPPER", {s("Ab")}, b(true)},
      {"ISUPPER", {s("aB")}, b(false)},
      {"ISLOWER", {s("aB")}, b(true)},
      {"ISLOWER", {s("1")}, b(false)},
      {"HARDCR", {s("one \x8D\ntwo\r\n")}, s("one \r\ntwo\r\n")},
  });
}

TEST_F(RuntimeStrings, MemoLinesWrapAsMemoeditWraps) {
  const Value memo = s("The quick brown fox jumps\r\nover\r\n\r\nthe lazy dog");
  check({
      {"MLCOUNT", {memo, n(10)}, n(7)},
      {"MEMOLINE", {memo, n(10), n(1)}, s("The quick ")},
      {"MEMOLINE", {memo, n(10), n(2)}, s("brown fox ")},
      {"MEMOLINE", {memo, n(10), n(3)}, s("jumps     ")},
      {"MEMOLINE", {memo, n(10), n(4)}, s("over      ")},
      {"MEMOLINE", {memo, n(10), n(5)}, s("          ")},  // the empty paragraph
      {"MEMOLINE", {memo, n(10), n(6)}, s("the lazy  ")},
      {"MEMOLINE", {memo, n(10), n(7)}, s("dog       ")},
      {"MEMOLINE", {memo, n(10), n(8)}, s("")},  // past the last line
      {"MEMOLINE", {memo, n(10), n(0)}, s("")},
      {"MLPOS", {memo, n(10), n(2)}, n(11)},
      {"MLPOS", {memo, n(10), n(4)}, n(28)},
      {"MLPOS", {memo, n(10), n(9)}, n(48)},             // past the end: the length + 1
      {"MLCOUNT", {memo, n(10), n(4), b(false)}, n(4)},  // no wrapping
      {"MEMOLINE", {memo, n(10), n(1), n(4), b(false)}, s("The quick ")},
      {"MLCOUNT", {s(""), n(10)}, n(0)},
      {"MLCOUNT", {s("abc\r\n"), n(10)}, n(1)},  // no line after the last CR LF
      {"MLCOUNT", {s("abc\r\n\r\n"), n(10)}, n(2)},
      // A word longer than the line breaks at the length.
      {"MLCOUNT", {s("abcdefghijkl"), n(5)}, n(3)},
      {"MEMOLINE", {s("abcdefghijkl"), n(5), n(3)}, s("kl   ")},
      // Soft returns are taken out and the paragraph wrapped again.
      {"MLCOUNT", {s("The quick \x8D\nbrown"), n(20)}, n(1)},
      // Tabs become blanks up to the next stop; the position is still the text's own.
      {"MEMOLINE", {s("a\tb\tc"), n(10), n(1), n(4)}, s("a   b   c ")},
      {"MLPOS", {s("a\tbcdefghij"), n(6), n(2), n(4)}, n(3)},
      // Lengths outside 4 to 254 are the default, 79.
      {"MEMOLINE", {s("ab"), n(2)}, Value::string("ab" + std::string(77, ' '))},
  });
}

TEST_F(RuntimeStrings, MemoLinesMatchMemoeditsHangingBlank) {
  // "abcd " in lines of 4: the blank hangs at the end of the first line, and an empty line
  // follows, as MEMOEDIT lays it out.
  const std::vector<MemoLine> lines = memo_lines("abcd efg", 4, 4, true);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].text, "abcd ");
  EXPECT_EQ(lines[1].text, "efg");
  EXPECT_EQ(lines[1].offset, 5U);
  const std::vector<MemoLine> hanging = memo_lines("abcd ", 4, 4, true);
  ASSERT_EQ(hanging.size(), 2U);
  EXPECT_EQ(hanging[1].text, "");
  EXPECT_EQ(hanging[1].offset, 5U);
  EXPECT_EQ(program_.host().call_function("MEMOLINE", std::vector<Value>{s("abcd efg"), n(4)}),
            s("abcd"));
}

}  // namespace
}  // namespace doslayer
