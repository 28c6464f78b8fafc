-- Printing from the run time: @ ... SAY under SET DEVICE TO PRINTER, ? and ?? under SET PRINTER
-- and SET CONSOLE, EJECT, PROW, PCOL, SETPRC, ISPRINTER, the files of SET PRINTER TO and SET
-- ALTERNATE TO. Run with --printer=PRINTOUT and drive C: on a scratch folder; arg[1] is the
-- printout, arg[2] C:'s folder on the host.
local t = require("testing")
local printout, folder = arg[1], arg[2]

-- What the printer got since `from` bytes (each case ends its page with a form feed, which
-- the host's printer file takes at once).
local function printed_since(from) return (t.read_file(printout) or ""):sub(from + 1) end
local function printed_bytes() return #(t.read_file(printout) or "") end

t.setup(function()
  SETCOLOR("")
  CLS()
end)

t.case("@ PROW() + 1, 0 SAY prints a report line by line; EJECT ends the page", function()
  local from = printed_bytes()
  t.truthy(ISPRINTER(), "a printer on LPT1")
  t.eq(SET(_SET_DEVICE, "PRINTER"), "SCREEN")
  SAY(0, 0, "Files of the area")
  SAY(PROW() + 1, 0, "ALPHA.ZIP")
  SAY(PROW(), 12, 12034)
  t.eq(PROW() .. "," .. PCOL(), "1,22", "the print head after the number")
  SAY(PROW() + 2, 4, "total")
  t.eq(PROW(), 3)
  EJECT()
  t.eq(PROW() .. "," .. PCOL(), "0,0", "EJECT: the top of the next page")
  SET(_SET_DEVICE, "SCREEN")
  SAY(5, 0, "on the screen")
  t.eq(printed_since(from),
       "Files of the area\r\nALPHA.ZIP        12034\r\n\r\n    total\f")
  t.eq(pc.text(5):sub(1, 13), "on the screen", "SCREEN again")
  t.eq(pc.text(0):sub(1, 5), "     ", "nothing of the report on the screen")
end)

t.case("a row above the print head starts a page; a column left of it a carriage return",
       function()
  local from = printed_bytes()
  SET(_SET_DEVICE, "PRINTER")
  SAY(2, 5, "b")
  SAY(2, 1, "a")
  SAY(1, 0, "next page")
  SETPRC(7, 3)
  t.eq(PROW() .. "," .. PCOL(), "7,3", "SETPRC moves nothing")
  SAY(7, 5, "c")
  EJECT()
  t.eq(printed_since(from), "\r\n\r\n     b\r a\f\r\nnext page  c\f")
end)

t.case("? and ?? go to the printer with SET PRINTER ON, and off the screen with SET CONSOLE OFF",
       function()
  local from = printed_bytes()
  SET(_SET_PRINTER, "ON")
  QOUT("both", 12)
  SET(_SET_CONSOLE, false)
  QQOUT(" printer only")
  SET(_SET_CONSOLE, true)
  SET(_SET_PRINTER, false)
  QOUT("screen only")
  EJECT()
  t.eq(printed_since(from), "\r\nboth         12 printer only\f")
  t.eq(pc.text(1):sub(1, 16), "both         12 ", "the screen's ? line")
  t.eq(pc.text(2):sub(1, 11), "screen only")
end)

t.case("SET PRINTER TO a file: the printing goes there (.PRN added), additive appends", function()
  local from = printed_bytes()
  SET(_SET_PRINTFILE, "C:\\REPORT")
  SET(_SET_PRINTER, true)
  QQOUT("first")
  SET(_SET_PRINTFILE, "")
  SET(_SET_PRINTFILE, "C:\\REPORT.PRN", true)
  QQOUT(" second")
  t.eq(SET(_SET_PRINTFILE, ""), "C:\\REPORT.PRN")
  QQOUT(" to the printer")
  SET(_SET_PRINTER, false)
  EJECT()
  t.eq(t.read_file(folder .. "/REPORT.PRN"), "first second")
  t.eq(printed_since(from), " to the printer\f")
  os.remove(folder .. "/REPORT.PRN")
end)

t.case("SET ALTERNATE TO a file takes the console output while SET ALTERNATE is on", function()
  SET(_SET_ALTFILE, "C:\\SESSION")
  QOUT("not yet")
  SET(_SET_ALTERNATE, "ON")
  QOUT("logged")
  SET(_SET_ALTERNATE, "OFF")
  QOUT("not any more")
  SET(_SET_ALTFILE, "")
  t.eq(t.read_file(folder .. "/SESSION.TXT"), "\r\nlogged")
  os.remove(folder .. "/SESSION.TXT")
end)

t.finish()
