-- The database run time from Lua: the full names of its long functions, AREA's fields by name,
-- the values as Lua sees them. Run with a fresh empty folder as drive C:.
package.path = "tests/lua/?.lua;" .. package.path
local t = require("testing")

local function members()
  DBCREATE("C:\\MEMBERS", { { "NAME", "C", 10, 0 }, { "VISITS", "N", 5, 0 },
                            { "BALANCE", "N", 8, 2 }, { "JOINED", "D", 8, 0 },
                            { "ACTIVE", "L", 1, 0 }, { "NOTES", "M", 10, 0 } })
  DBUSEAREA(true, nil, "C:\\MEMBERS")
  for index, name in ipairs({ "alice", "bert", "carol" }) do
    DBAPPEND()
    FIELDPUT(1, name)
    FIELDPUT(2, index * 10)
  end
  DBGOTOP()
end

t.case("the long names reach the stored ones", function()
  members()
  t.eq(DBSELECTAREA, DBSELECTAR)
  t.eq(DBCLOSEAREA, DBCLOSEARE)
  t.eq(DBCREATEINDEX, DBCREATEIN)
  t.eq(__DBCONTINUE, __DBCONTIN)
  DBSELECTAREA("MEMBERS")
  t.eq(SELECT(), 1)
  DBCLOSEAREA()
  t.eq(USED(), false)
end)

t.case("fields come to Lua as the language's values", function()
  members()
  t.eq(FIELDGET(1), "alice     ", "character fields keep their blanks")
  t.eq(math.type(FIELDGET(2)), "integer", "a number without decimals")
  t.eq(FIELDGET(3), 0.0)
  t.eq(FIELDGET(4), STOD(""), "the empty date")
  t.eq(FIELDGET(5), false)
  t.eq(FIELDGET(6), "")
  FIELDPUT(3, 12.5)
  FIELDPUT(4, STOD("20260101"))
  FIELDPUT(5, true)
  FIELDPUT(6, "a note")
  DBCOMMIT()
  DBGOTO(1)
  t.eq(FIELDGET(3), 12.5)
  t.eq(DTOS(FIELDGET(4)), "20260101")
  t.eq(FIELDGET(6), "a note")
  t.fails("VISITS is a numeric field; a character value cannot go in it",
          function() FIELDPUT(2, "ten") end)
  t.eq(LUPDATE(), DATE(), "the header dated today")
end)

t.case("AREA reads and assigns fields by name in its own area", function()
  members()
  DBCREATE("C:\\LOG", { { "LINE", "C", 20, 0 } })
  DBUSEAREA(true, nil, "C:\\LOG")
  local people, log = AREA("MEMBERS"), AREA()
  t.eq(people.NAME, "alice     ")
  people.VISITS = people.VISITS + 1               -- REPLACE MEMBERS->VISITS WITH ... + 1
  t.eq(SELECT(), 2, "the selected area stays")
  DBAPPEND()
  log.LINE = "visited"                            -- REPLACE LINE WITH ... in the selected area
  t.eq(FIELDGET(1), "visited" .. string.rep(" ", 13))
  t.eq(people(function() DBSKIP() return RECNO() end), 2, "MEMBERS->(DBSKIP(), RECNO())")
  t.eq(people.NAME, "bert      ")
  t.eq(AREA(1).VISITS, 20)
  t.fails("has no field NAMES", function() return people.NAMES end)
end)

t.case("a port's REPLACE ALL FOR and INDEX ON ... SEEK", function()
  members()
  DBEVAL("FIELDPUT(5, .T.)", "VISITS >= 20")      -- REPLACE ACTIVE WITH .T. FOR VISITS >= 20
  local active = {}
  DBGOTOP()
  while not EOF() do
    if FIELDGET(5) then active[#active + 1] = FIELDGET(1):gsub(" +$", "") end
    DBSKIP()
  end
  t.eq(table.concat(active, ","), "bert,carol")
  DBCREATEINDEX("C:\\BYNAME", "UPPER(NAME)")
  t.eq(DBSEEK("CAR"), true)
  t.eq(RECNO(), 3)
  t.eq(INDEXKEY(0), "UPPER(NAME)")
end)

t.case("code blocks are Lua functions: REPLACE ALL FOR, SUM TO, LOCATE, filters, keys", function()
  members()
  local total, seen = 0, 0
  DBEVAL(function() total = total + FIELDGET(2) end)             -- SUM VISITS TO total
  t.eq(total, 60)
  DBEVAL(function() FIELDPUT(2, FIELDGET(2) + 1) end,            -- REPLACE VISITS WITH
         function() return FIELDGET(2) > 10 end)                 --   VISITS + 1 FOR VISITS > 10
  DBEVAL(function() seen = seen + FIELDGET(2) end, nil, nil, 2)  -- NEXT 2 from the top... here
  t.eq(seen, 0, "NEXT 2 from the end of the file runs on nothing")
  DBGOTOP()
  DBEVAL(function() seen = seen + FIELDGET(2) end, nil, nil, 2)
  t.eq(seen, 10 + 21, "NEXT 2 from the top")
  __DBLOCATE(function() return FIELDGET(1):sub(1, 1) == "c" end)
  t.eq(FOUND(), true)
  t.eq(RECNO(), 3)
  DBSETFILTER(function() return FIELDGET(2) ~= 21 end, "VISITS <> 21")
  local names = {}
  DBGOTOP()
  while not EOF() do names[#names + 1] = FIELDGET(1):gsub(" +$", "") DBSKIP() end
  t.eq(table.concat(names, ","), "alice,carol")
  DBCLEARFILTER()
  DBCREATEINDEX("C:\\REVERSE", "STR(999 - VISITS)",
                function() return string.format("%10d", 999 - FIELDGET(2)) end)
  DBGOTOP()
  t.eq(RECNO(), 3, "the key block orders by VISITS descending")
  t.fails("a block's own error", function()
    DBEVAL(function() error("a block's own error") end)
  end)
end)

t.finish()
