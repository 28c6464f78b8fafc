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

t.case("dates: the long name SETDATEFORMAT reaches the stored one", function()
  t.eq(SETDATEFORMAT("BRITISH"), "mm/dd/yy")
  t.eq(DTOC(STOD("19940315")), "15/03/94")
  t.eq(SETDATEFOR("AMERICAN"), "dd/mm/yy")
  t.eq(DTOC(CTOD("12/24/26")), "12/24/26")
end)

t.case("colour: COLORSELECT by its full name picks the pair SAY writes with", function()
  SETCOLOR("w/b,gr+/r")
  COLORSELECT(1)
  SAY(0, 0, "x")
  local _, attribute = pc.cell(0, 0)
  t.eq(attribute, 0x4E, "the enhanced pair")
  COLORSELEC(0)
  SAY(0, 0, "x")
  _, attribute = pc.cell(0, 0)
  t.eq(attribute, 0x17, "the standard pair")
  SETCOLOR("")
end)

t.case("keyboard: LASTKEY, NEXTKEY and INKEY agree on the keys typed", function()
  KEYBOARD("")
  t.eq(NEXTKEY(), 0)
  pc.type({ "a", 5, 27 })
  t.eq(NEXTKEY(), 97, "NEXTKEY looks")
  t.eq(NEXTKEY(), 97, "and leaves the key")
  t.eq(INKEY(), 97)
  t.eq(LASTKEY(), 97)
  t.eq(INKEY(), 5, "Up")
  t.eq(INKEY(), 27)
  t.eq(INKEY(), 0)
  t.eq(LASTKEY(), 27, "no key taken: LASTKEY stays")
end)

t.case("keyboard: K names the codes INKEY gives for the keys typed", function()
  KEYBOARD("")
  pc.type({ "\27", "\r", { scan = 0x48, char = 0 }, { scan = 0x76, char = 0 },
            { scan = 0x3C, char = 0 }, { scan = 0x1E, char = 0 }, { scan = 0x0F, char = 0 } })
  for _, name in ipairs({ "ESC", "ENTER", "UP", "CTRL_PGDN", "F2", "ALT_A", "SH_TAB" }) do
    t.eq(INKEY(), K[name], name)
  end
  t.eq(K.RETURN, K.ENTER)
  t.eq(K.LBUTTONDOWN, 1002)
end)

t.case("keyboard: KEYBOARD empties the buffer and stuffs more keys than it holds", function()
  pc.type("xyz")
  local text = "twenty characters..."
  KEYBOARD(text)
  local got = {}
  for _ = 1, #text do got[#got + 1] = string.char(INKEY()) end
  t.eq(table.concat(got), text)
  t.eq(INKEY(), 0)
  KEYBOARD("\r")
  t.eq(INKEY(0), 13)
end)

t.case("keyboard: SETKEY keeps one function per key and returns the one before", function()
  local function f() end
  local function g() end
  t.eq(SETKEY(-1), nil)
  t.eq(SETKEY(-1, f), nil)
  t.eq(SETKEY(-1), f)
  t.eq(SETKEY(-1, g), f)
  t.eq(SETKEY(-1, nil), g)
  t.eq(SETKEY(-1), nil)
  t.fails("function expected", SETKEY, 28, 5)
end)

t.case("keyboard: INKEY's event mask reports mouse buttons at their moment", function()
  KEYBOARD("")
  pc.mouse(80, 40, 0)
  INKEY(nil, 255)  -- the mouse as it is now is no event
  local start = pc.now()
  pc.at(start + 100, function() pc.mouse(160, 80, 1) end)
  pc.at(start + 200, function() pc.mouse(160, 80, 0) end)
  t.eq(INKEY(0, 2 + 4), 1002, "left down")
  t.eq(MROW(), 10)
  t.eq(MCOL(), 20)
  t.eq(LASTKEY(), 1002)
  t.eq(INKEY(0, 2 + 4), 1003, "left up")
  t.truthy(pc.now() >= start + 200, "at the release's moment")
  pc.at(pc.now() + 50, function() pc.type("k") end)
  pc.at(pc.now() + 10, function() pc.mouse(0, 0, 1) end)
  t.eq(INKEY(0), 107, "keys only by default: the press is no event")
  pc.mouse(0, 0, 0)
end)

t.case("keyboard: what the mouse did during a read for keys is not reported later", function()
  KEYBOARD("")
  pc.mouse(0, 0, 0)
  INKEY(nil, 255)
  local start = pc.now()
  pc.at(start + 10, function() pc.mouse(8, 8, 1) end)
  pc.at(start + 20, function() pc.type("a") end)
  t.eq(INKEY(0), 97)
  t.eq(INKEY(0.2, 2 + 4), 0, "the press came while only keys were asked for")
  pc.mouse(0, 0, 0)
  t.eq(INKEY(nil, 2 + 4), 1003, "the release comes now")
end)

t.case("TRANSFORM: numbers and dates under the templates and the display functions", function()
  local cases = {
    { 1234.5, "9,999.99", "1,234.50" },
    { -5, "999", " -5" },
    { -123, "9,999", " -123", "the sign stands by the first digit, not by the mark" },
    { -1234, "99,999", "-1,234" },
    { -5, "9", "*", "no room for the sign" },
    { 12345, "999", "***" },
    { 0, "@Z 999", "   " },
    { 7, "@Z 999", "  7" },
    { 5, "@B 999", "5  " },
    { 12, "@C 999", " 12 CR" },
    { -12, "@C 999", "-12" },
    { -12, "@X 999", " 12 DB" },
    { 12, "@X 999", " 12" },
    { -123, "@( 9,999", "(  123)" },
    { 12, "@( 999", " 12" },
    { 1234567.5, "@E 9,999,999.99", "1.234.567,50" },
    { -5, "@BX 999", "5   DB" },
    { 12345, "@Z 999", "***" },
    { STOD("20261223"), "@E", "23/12/26" },
    { STOD("20261223"), "@D", "12/23/26" },
    { "5551234", "@R 999-9999", "555-1234" },
    { 12.5, "$$$$.99", "$$12.50" },
    { 12.5, "****.99", "**12.50" },
    { 1234, "$$$$", "1234", "no blank to fill" },
    { 5, "$$,$$9", "$$$$$5", "the mark among the leading blanks is filled too" },
    { 1234, "$$,$$9", "$1,234" },
    { -5, "***9", "**-5", "the sign stands by the first digit, the blanks before it filled" },
    { 0, "***9", "***0" },
    { 5, "99$9", "  $5", "only the blanks at the fill symbols" },
    { 12345, "$$$", "***" },
    { 5, "@B $$$9", "$$$5" },
    { 2.5, "9", "3", "a half rounds away from zero" },
    { -2.5, "99", "-3" },
    { 3.5, "9", "4" },
    { 1234.5, "9999", "1235" },
    { 0.125, "9.99", "0.13" },
    { -0.125, "99.99", "-0.13" },
    { 1.005, "9.99", "1.01", "rounded as written, though stored a little below" },
    { 9.995, "99.99", "10.00", "the carry reaches the whole part" },
    { 9.5, "9", "*", "the carry needs a place the template lacks" },
    { 0.5, ".99", ".50", "no integer place: the zero is left out" },
    { 0.5, "@Z .99", ".50" },
    { -0.5, "9.99", "-.50", "the zero makes room for the sign" },
    { -0.5, ".99", "***", "no place for the sign" },
    { 1.5, ".99", "***" },
    { 0, ".99", ".00" },
  }
  for _, case in ipairs(cases) do
    local value, picture, wanted, what = table.unpack(case)
    t.eq(TRANSFORM(value, picture), wanted, picture .. " " .. tostring(value) ..
         (what and (": " .. what) or ""))
  end
  SETCENTURY(true)
  t.eq(TRANSFORM(STOD("20261223"), "@E"), "23/12/2026", "@E with the century on")
  t.eq(DTOC(STOD("20261223")), "12/23/2026", "the date format is put back")
  SETCENTURY(false)
end)

t.case("SET: the settings by the language's numbers, as their own functions read and change them",
       function()
  local numbers = { DATEFORMAT = 4, EPOCH = 5, COLOR = 15, CURSOR = 16, CONFIRM = 27, ESCAPE = 28,
                    INSERT = 29, EXIT = 30, SCOREBOARD = 32 }
  for name, number in pairs(numbers) do t.eq(_G["_SET_" .. name], number, name) end
  local cases = {
    { _SET_DATEFORMAT, "mm/dd/yy", "dd.mm.yyyy", DTOC, STOD("19940315"), "15.03.1994" },
    { _SET_EPOCH, 1900, 1950, function() return CTOD("01.01.49") end, nil, STOD("20490101") },
    { _SET_COLOR, "W/N,N/W,N/N,N/N,N/W", "GR+/B,W+/R,N/N,N/N,W+/B", SETCOLOR, nil,
      "GR+/B,W+/R,N/N,N/N,W+/B" },
    { _SET_CURSOR, 1, 3, SETCURSOR, nil, 3 },
    { _SET_INSERT, false, true, READINSERT, nil, true },
    { _SET_EXIT, false, true, READEXIT, nil, true },
    { _SET_CONFIRM, false, true },
    { _SET_ESCAPE, true, false },
    { _SET_SCOREBOARD, true, false },
  }
  for _, case in ipairs(cases) do
    local number, initial, new, reader, argument, seen = table.unpack(case)
    t.eq(SET(number), initial, "setting " .. number .. " at first")
    t.eq(SET(number, new), initial, "setting " .. number .. ": the value before")
    t.eq(SET(number), new, "setting " .. number .. ": changed")
    if reader then
      t.eq(reader(argument), seen, "setting " .. number .. ": its function sees it")
    end
    t.eq(SET(number, {}), new, "setting " .. number .. ": a wrong kind changes nothing")
    t.eq(SET(number), new)
    SET(number, initial)
  end
  t.eq(SET(_SET_DATEFORMAT), "mm/dd/yy")
  SETCENTURY(true)
  t.eq(SET(_SET_DATEFORMAT), "mm/dd/yyyy", "the century shows in the format")
  SETCENTURY(false)
  t.eq(SET(_SET_SCOREBOARD, "off"), true, "ON and OFF for a logical setting")
  t.eq(SET(_SET_SCOREBOARD), false)
  SET(_SET_SCOREBOARD, "ON")
  t.eq(SET(_SET_SCOREBOARD), true)
  t.eq(SET(_SET_SCOREBOARD, "maybe"), true)
  t.eq(SET(_SET_SCOREBOARD), true)
  t.eq(SET(39), nil, "a setting the run time does not have")
  t.eq(SET(99, 5), nil)
  -- The table takes settings the run time gains later.
  local settings = require("doslayer.settings")
  local kept = 0
  settings.define(3, "DECIMALS", function(value)
    local before = kept
    if type(value) == "number" then kept = value end
    return before
  end)
  t.eq(_G._SET_DECIMALS, 3)
  t.eq(SET(_G._SET_DECIMALS, 4), 0)
  t.eq(SET(_G._SET_DECIMALS), 4)
  settings.table[3], _G._SET_DECIMALS = nil, nil
end)

t.finish()
