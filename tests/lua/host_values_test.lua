-- The mapping of Lua values onto host values, seen through host functions and routines.
local t = require("testing")

t.case("a string keeps every byte, NUL included", function()
  local padded = PADR("a\0b", 5)
  t.eq(#padded, 5, "length")
  t.eq(padded, "a\0b  ")
end)

t.case("integers and floats are numerics; integers beyond 32 bits become doubles", function()
  t.eq(PADR(42, 4), "42  ")
  t.eq(PADL(-7, 4), "  -7")
  t.eq(PADR(3.5, 6), "3.50  ")
  t.eq(PADR(1 << 31, 14), "2147483648.00 ")
  t.eq(math.type(PADR(1, 1)), nil, "a string result is no number")
end)

t.case("an explicit nil counts as a parameter and reads as NIL", function()
  -- The fill is the third parameter: nil there reads as no fill, a blank.
  t.eq(PADR("ab", 4, nil), "ab  ")
  -- A NIL length is not numeric: the result is the empty string.
  t.eq(PADR("ab", nil, "*"), "")
end)

t.case("logicals, arrays and functions have no text: the pad functions give the empty string",
       function()
  t.eq(PADR(true, 3), "")
  t.eq(PADL({1, 2}, 3, "*"), "")
  t.eq(PADC(print, 3), "")
end)

t.case("REF passes a value by reference without changing its kind", function()
  t.eq(PADR(REF("ab"), 4, "."), "ab..")
  t.eq(tostring(REF(5)), "REF(5)")
end)

t.case("a reference that holds itself is refused, not followed forever", function()
  local loop = REF(1)
  debug.setuservalue(loop, loop)
  t.fails("nests deeper", PADR, loop, 3)
  t.fails("nests deeper", ATSAY, 0, 0, loop)
  -- Through a table and back: each level counts, whichever kind it is.
  local inner = {}
  local outer = REF(inner)
  inner[1] = outer
  t.fails("nests deeper", PADR, outer, 3)
  -- References within the limit still pass their value.
  t.eq(PADR(REF(REF("ab")), 3), "ab ")
end)

t.case("STOD and DTOS turn texts into dates and back", function()
  local leap = STOD("20000229")
  t.eq(DTOS(leap), "20000229")
  t.eq(DTOS(leap + 1), "20000301", "a day later")
  t.eq(leap - STOD("19991231"), 60, "days between")
  t.eq(tostring(leap), "02/29/00", "the MM/DD/YY date format")
  t.eq(PADR(leap, 10, "_"), "02/29/00__")
  t.truthy(STOD("19991231") < leap, "dates compare")
  t.eq(STOD("20000229"), leap, "equal dates")
end)

t.case("a text that is no calendar date gives the empty date", function()
  for _, text in ipairs({"19990229", "20001301", "2000010", "        ", "", "2000O101"}) do
    t.eq(DTOS(STOD(text)), "        ", text)
  end
  t.eq(tostring(STOD("")), "  /  /  ")
  t.eq(DTOS(STOD("") + 5), "        ", "the empty date stays empty")
end)

t.case("a table that holds itself is refused, not followed forever", function()
  local loop = {}
  loop[1] = loop
  t.fails("nests deeper", PADR, loop, 3)
end)

t.case("a string longer than a host string can be is a host error at the caller's line", function()
  t.fails("host_values_test.lua:", function() VID_INIT(string.rep("x", 70000)) end)
  t.fails("65535", VID_INIT, string.rep("x", 70000))
end)

t.case("PADR, PADL and PADC fill, centre and cut as the host library does", function()
  t.eq(PADC("ab", 7, "*"), "**ab***")
  t.eq(PADL("abcdef", 3), "abc", "a longer text keeps its left part")
  t.eq(PADR("abc", 0), "")
  t.eq(PADR("abc", -4), "")
  t.eq(PADR("abc", 5, ""), "abc  ", "an empty fill is a blank")
  t.eq(PADR("abc", 5, "xyz"), "abcxx", "the first fill character")
  t.eq(PADR("abc", 4.9), "abc ", "the length is truncated")
  t.eq(PADR("abc"), "", "no length")
  t.eq(#PADR("", 100000), 65535, "capped at the host's string length")
end)

t.case("SETCOLOR returns the setting in force and takes a new one", function()
  t.eq(SETCOLOR(), "W/N,N/W,N/N,N/N,N/W")
  t.eq(SETCOLOR("w+/b,N/W"), "W/N,N/W,N/N,N/N,N/W")
  t.eq(SETCOLOR(), "W+/B,N/W,N/N,N/N,N/W", "the items given replace the first ones")
  t.eq(SETCOLOR(""), "W+/B,N/W,N/N,N/N,N/W")
  t.eq(SETCOLOR(), "W/N,N/W,N/N,N/N,N/W", "an empty setting restores the default")
end)

t.case("a routine's NIL result is nil", function()
  t.eq(select("#", VID_INIT()), 1)
  t.eq(VID_INIT(), nil)
end)

t.finish()
