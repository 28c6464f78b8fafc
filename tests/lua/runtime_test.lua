-- The host language's run time from Lua: the functions written in Lua and the ones whose
-- behaviour shows best through the scripting host. Run with the area folder as drive D:.
local t = require("testing")

t.case("ADIR fills the tables given, no further than their length", function()
  local names, sizes, attributes = {}, { 0, 0, 0, 0, 0 }, { "", "", "", "" }
  t.eq(ADIR("D:\\*.TXT", names, sizes), 2, "normal files only without an attributes table")
  t.eq(#names, 0, "an empty table stays empty")
  table.sort(sizes)
  t.eq(table.concat(sizes, ","), "0,0,0,7,11", "the sizes, the rest untouched")
  names = { "", "", "", "", "" }
  t.eq(ADIR("D:\\*.TXT", names, nil, nil, nil, attributes), 4, "hidden files and folders too")
  table.sort(names)
  t.eq(table.concat(names, ","), ",ALPHA.TXT,BETA.TXT,HIDDEN~1.TXT,SUB.TXT")
  table.sort(attributes)
  t.eq(table.concat(attributes, ","), "A,A,D,HA")
  t.eq(ADIR("D:\\*.DOC"), 0)
end)

t.case("DIRECTORY rows carry dates and times", function()
  local rows = DIRECTORY("D:\\ALPHA.TXT")
  t.eq(#rows, 1)
  t.eq(rows[1][1], "ALPHA.TXT")
  t.eq(rows[1][2], 7)
  t.truthy(rows[1][3] > STOD("19800101"), "a date")
  t.truthy(rows[1][4]:match("^%d%d:%d%d:%d%d$"), "hh:mm:ss")
  t.eq(rows[1][5], "A")
end)

t.case("MEMOREAD and TOCP437 meet: a memo of UTF-8 text stored as code page 437", function()
  t.truthy(MEMOWRIT("C:\\MEMO.TMP", TOCP437("Grüße ░▒▓")))
  t.eq(MEMOREAD("C:\\MEMO.TMP"), "Gr\129\225e \176\177\178")
  t.eq(FROMCP437(MEMOREAD("C:\\MEMO.TMP")), "Grüße ░▒▓")
  t.eq(FERASE("C:\\MEMO.TMP"), 0)
end)

t.finish()
