-- The language's standard functions as a port calls them from Lua: the abbreviated names, the
-- string and number functions with Lua's values, TONE through the speaker, GETENV from the DOS
-- environment the command line gave (--env), DOSERROR, ERRORLEVEL.
local t = require("testing")

t.case("abbreviated names call the full ones, as they are at the call", function()
  t.eq(SUBS("abcdef", 2, 3), "bcd")
  t.eq(SUBST("abcdef", -2), "ef")
  t.eq(REPL("ab", 2), "abab")
  t.eq(TRAN(12.5, "99.99"), "12.50")
  t.eq(CMONT(STOD("19940315")), "March")
  t.eq(ALLTRIM("  x "), "x")
  t.eq(VALT({}), "A")
  t.eq(RECN(), RECNO(), "the database's RECNO, as RECN")
  t.eq(DELE(), DELETED())
  t.eq(rawget(_G, "SUB"), nil, "three letters are no abbreviation")
  local original = UPPER
  rawset(_G, "UPPER", function(text) return "replaced " .. text end)
  t.eq(UPPE("x"), "replaced x", "the global of the full name at the call")
  rawset(_G, "UPPER", original)
end)

t.case("numbers come back as Lua integers where they are whole", function()
  t.eq(math.type(VAL("12")), "integer")
  t.eq(math.type(VAL("12.5")), "float")
  t.eq(math.type(INT(7.9)), "integer")
  t.eq(math.type(LEN("abc")), "integer")
  t.eq(math.type(AT("b", "abc")), "integer")
  t.eq(MOD(-7, 3), 2)
  t.eq(("x"):rep(3), REPLICATE("x", 3))
  t.fails("string overflow", SPACE, 70000)
end)

t.case("TONE sounds the frequency for the ticks given, then the speaker is off", function()
  local start = pc.now()
  TONE(440, 9.1)
  t.eq(math.floor(pc.now() - start + 0.5), 500, "9.1 ticks are half a second")
  local changes = pc.speaker()
  local sounding
  for _, change in ipairs(changes) do
    if change.gate == 3 then sounding = change end
  end
  t.truthy(sounding, "the speaker sounded")
  t.eq(sounding.divisor, 2712, "1,193,182 / 440")
  t.eq(changes[#changes].gate & 3, 0, "off at the end")
  start = pc.now()
  TONE(5, 18.2)
  t.eq(math.floor(pc.now() - start + 0.5), 1000, "a frequency too low is a pause")
  t.eq(pc.speaker()[#pc.speaker()].gate & 3, 0, "silent")
end)

t.case("GETENV reads the DOS environment the command line gave", function()
  t.eq(GETENV("BOARD"), "Night Owl BBS")
  t.eq(GETENV("board"), "Night Owl BBS", "either case")
  t.eq(GETENV("COMSPEC"), "C:\\COMMAND.COM")
  t.eq(GETENV("PATH"), "C:\\DOS", "the command line's PATH replaces the standard one")
  t.eq(GETENV("NOSUCH"), "")
  t.eq(GETENV(""), "")
end)

t.case("DOSERROR tells the last DOS error and takes one to report", function()
  t.eq(FOPEN("C:\\NO\\SUCH.TXT"), -1)
  t.eq(DOSERROR(), 3, "path not found")
  t.eq(DOSERROR(2), 3, "the code before")
  t.eq(DOSERROR(), 2)
  t.eq(FOPEN("C:\\NOSUCH.TXT"), -1)
  t.eq(DOSERROR(), 2)
end)

t.case("ERRORLEVEL keeps the code QUIT ends with (cli_quit runs QUIT)", function()
  t.eq(ERRORLEVEL(), 0)
  t.eq(ERRORLEVEL(3), 0)
  t.eq(ERRORLEVEL(), 3)
  t.eq(ERRORLEVEL(300), 3)
  t.eq(ERRORLEVEL(), 44, "a byte: 300 is 44")
end)

t.finish()
