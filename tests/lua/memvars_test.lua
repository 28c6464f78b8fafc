-- Memory variables: M (PUBLIC and PRIVATE) found in any case and by ten characters, SAVE TO and
-- RESTORE FROM as .MEM files (the bytes of the format, LIKE and EXCEPT, ADDITIVE), and the &
-- macros MACRO and MACROTEXT. Run with drive C: on a scratch folder, its host path as arg[1].
local t = require("testing")
local folder = arg[1]

local function clear()
  for name in pairs(M) do rawset(M, name, nil) end
end

t.setup(clear)

t.case("M finds a variable in any case and by its first ten characters", function()
  M.cCustomerName = "Alice"
  t.eq(M.CCUSTOMERN, "Alice")
  t.eq(M.ccustomernumber, "Alice", "the same first ten characters")
  t.eq(rawget(M, "CCUSTOMERN"), "Alice", "kept as the language keeps the name")
  t.eq(M.nothing, nil)
end)

t.case("SAVE TO writes the language's .MEM format", function()
  M.cName = "Alice"
  M.nCount = 3
  M.lDone = true
  M.dDue = STOD("19940315")
  M.aList = { 1, 2 }          -- arrays and blocks are not saved
  M.bBlock = function() end
  __MSAVE("C:\\VARS")
  local bytes = t.read_file(folder .. "/VARS.MEM")
  local function head(name, letter, size)
    return (name .. string.rep("\0", 11)):sub(1, 11) .. letter .. "\0\0\0\0" .. size ..
           string.rep("\0", 14)
  end
  local expected = head("CNAME", "\xC3", "\6\0") .. "Alice\0" ..
                   head("DDUE", "\xC4", "\8\0") .. string.pack("<d", 2449427) ..
                   head("LDONE", "\xCC", "\1\0") .. "\1" ..
                   head("NCOUNT", "\xCE", "\10\0") .. string.pack("<d", 3) .. "\26"
  t.eq(bytes, expected, "names in order, each a 32-byte header and its value, Ctrl-Z at the end")
  t.eq(#bytes, 4 * 32 + 6 + 8 + 1 + 8 + 1)
  os.remove(folder .. "/VARS.MEM")
end)

t.case("RESTORE FROM gives back every kind; without ADDITIVE the others are released", function()
  M.cName = "Bert"
  M.nTotal = 12.75
  M.dDue = STOD("")
  M.lFlag = false
  M.cEmpty = ""
  __MSAVE("C:\\ROUND.MEM")
  clear()
  M.cOther = "released"
  __MRESTORE("C:\\ROUND")
  t.eq(M.cName, "Bert")
  t.eq(M.nTotal, 12.75)
  t.eq(M.dDue, STOD(""), "the empty date")
  t.eq(M.lFlag, false)
  t.eq(M.cEmpty, "")
  t.eq(M.cOther, nil, "released")
  M.cOther = "kept"
  __MRESTORE("C:\\ROUND", true)
  t.eq(M.cOther, "kept", "ADDITIVE keeps the others")
  t.eq(math.type(M.nTotal), "float")
  os.remove(folder .. "/ROUND.MEM")
end)

t.case("SAVE ALL LIKE and EXCEPT a skeleton", function()
  M.cName, M.cCity, M.nAge = "Alice", "Paris", 30
  __MSAVE("C:\\LIKE", "c*", true)
  __MSAVE("C:\\EXCEPT", "?NAME", false)
  clear()
  __MRESTORE("C:\\LIKE")
  t.eq(tostring(M.cName) .. tostring(M.cCity) .. tostring(M.nAge), "AliceParisnil")
  __MRESTORE("C:\\EXCEPT")
  t.eq(tostring(M.cName) .. tostring(M.cCity) .. tostring(M.nAge), "nilParis30")
  os.remove(folder .. "/LIKE.MEM")
  os.remove(folder .. "/EXCEPT.MEM")
end)

t.case("RESTORE FROM a file that is missing or is no memory file is an error", function()
  t.fails("cannot be read", __MRESTORE, "C:\\NOSUCH")
  local handle = FCREATE("C:\\BAD.MEM")
  FWRITE(handle, "CNAME\0\0\0\0\0\0\195\0\0\0\0\200\0")
  FCLOSE(handle)
  t.fails("is not a memory file", __MRESTORE, "C:\\BAD")
  os.remove(folder .. "/BAD.MEM")
end)

t.case("MACRO: a name, an expression; MACROTEXT: the names inside a string", function()
  M.cField = "nTotal"
  M.nTotal = 40
  M.cWho = "Alice"
  t.eq(MACRO("nTotal"), 40, "&nTotal")
  t.eq(MACRO(M.cField), 40, "&cField: the variable it names")
  t.eq(MACRO("nTotal * 2 + 2"), 82, "an expression")
  t.eq(MACRO("SUBSTR(cWho, 2, 3)"), "lic", "calls see the run time's functions")
  t.eq(MACRO("cMissing"), nil, "a name that is no variable")
  t.fails("is no expression", MACRO, "nTotal +")
  t.eq(MACROTEXT("Hello &cWho., total &nTotal &cMissing"),
       "Hello Alice, total &nTotal &cMissing", "strings only; the point ends a name")
  t.eq(MACROTEXT("&cWho&cWho"), "AliceAlice")
end)

t.finish()
