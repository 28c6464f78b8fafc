-- The settings that change GET and READ, with the screen compared as pictures: SCOREBOARD's
-- messages on row 0, CONFIRM and BELL at a get's end, ESCAPE, DELIMITERS, INTENSITY and the
-- COLOR clause; READKILL, READVAR, the Alt-C of SETCANCEL and CLEAR TYPEAHEAD.
local t = require("testing")

local legend = { [0x07] = ".", [0x70] = "h", [0x1E] = "y", [0x4F] = "r" }
local function planes(top, left, bottom, right)
  return t.planes(top, left, bottom, right, legend)
end
local drive = t.drive

t.setup(function()
  SETCOLOR("")
  CLS()
  READINSERT(false)
end)

t.case("SCOREBOARD: Ins on row 0 in insert mode, Invalid Date until the next key", function()
  local getlist = {}
  GET(getlist, 5, 10, STOD(""))
  local seen = {}
  drive({
    function() pc.type({ 22 }) end,                              -- Ins
    function() seen.insert = planes(0, 60, 0, 71) end,
    function() pc.type("1399" .. "\r") end,                      -- 13/99/  : no date
    function() seen.message = planes(0, 60, 0, 71) end,
    function() pc.type({ 22 }) end,                              -- a key clears it
    function() seen.cleared = planes(0, 60, 0, 71) end,
    function() pc.type({ 25, 13 }) end,                          -- Ctrl-Y blanks, Enter
  }, function() READ(getlist) end)
  t.eq(seen.insert, "Ins         ")
  t.eq(seen.message, "Invalid Date")
  t.eq(seen.cleared, "            ", "the message gone, insert mode off again")
  SET(_SET_SCOREBOARD, false)
  getlist = {}
  CLS()
  GET(getlist, 5, 10, "ab")
  drive({ function() pc.type({ 22, 13 }) end }, function() READ(getlist) end)
  t.eq(planes(0, 60, 0, 71), "            ", "nothing without SCOREBOARD")
end)

t.case("CONFIRM keeps the cursor in a filled get until an exit key; BELL sounds at its end",
       function()
  local getlist = {}
  local first = GET(getlist, 5, 10, "ab")
  local second = GET(getlist, 6, 10, "cd")
  SET(_SET_CONFIRM, true)
  SET(_SET_BELL, true)
  local row
  drive({
    function() pc.type("xyz") end,
    function() row = ROW() end,
    function() pc.type({ 13, 27 }) end,
  }, function() READ(getlist) end)
  t.eq(row, 5, "still in the first get")
  t.eq(first.value, "xz", "the last position took the third key")
  t.eq(second.value, "cd")
  local sounded = false
  for _, change in ipairs(pc.speaker()) do sounded = sounded or change.gate == 3 end
  t.truthy(sounded, "the bell")
  SET(_SET_CONFIRM, false)
  getlist = {}
  first = GET(getlist, 5, 10, "ab")
  second = GET(getlist, 6, 10, "cd")
  drive({ function() pc.type("xyz" .. "\r") end }, function() READ(getlist) end)
  t.eq(first.value .. "," .. second.value, "xy,zd", "without CONFIRM the third key goes on")
end)

t.case("ESCAPE off: Esc does not end READ", function()
  local getlist = {}
  local get = GET(getlist, 5, 10, "ab")
  SET(_SET_ESCAPE, false)
  drive({ function() pc.type({ 27 }) end, function() pc.type("q\r") end },
        function() READ(getlist) end)
  t.eq(get.value, "qb", "Esc ignored, the next keys edited")
end)

t.case("DELIMITERS show the get between DELIMCHARS; INTENSITY off and the COLOR clause",
       function()
  SET(_SET_DELIMITERS, true)
  SET(_SET_DELIMCHARS, "[]")
  local getlist = {}
  GET(getlist, 5, 10, "name")
  local text, colours = planes(5, 10, 5, 15)
  t.eq(text, "[name]", "the delimiters take the get's column and the one after it")
  t.eq(colours, ".hhhh.", "unselected in pair 5 (N/W at first)")
  SET(_SET_DELIMITERS, false)
  SET(_SET_INTENSITY, false)
  GET(getlist, 6, 10, "plain")
  GET(getlist, 7, 10, "clause", nil, nil, nil, nil, "GR+/B,W+/R")
  colours = select(2, planes(6, 10, 7, 15))
  t.eq(colours, t.lines("......", "yyyyyy"), "INTENSITY off: the standard pair; the clause's own")
  local seen
  drive({
    function() pc.type({ 24, 24 }) end,
    function() seen = select(2, planes(7, 10, 7, 15)) end,
    function() pc.type({ 27 }) end,
  }, function() READ(getlist) end)
  t.eq(seen, "rrrrrr", "the COLOR clause's selected pair while it is read")
end)

t.case("READKILL from a SETKEY function ends READ; READVAR names the get being read", function()
  local getlist = {}
  local first = GET(getlist, 5, 10, "ab", nil, nil, nil, "cFirst")
  GET(getlist, 6, 10, "cd", nil, nil, nil, "cSecond")
  local names = {}
  SETKEY(28, function()
    names[#names + 1] = READVAR()
    if #names == 2 then READKILL(true) end
  end)
  drive({ function() pc.type({ 28 }) end, function() pc.type({ 13, "x", 28 }) end },
        function() READ(getlist) end)
  SETKEY(28, nil)
  t.eq(table.concat(names, ","), "CFIRST,CSECOND")
  t.eq(first.value, "ab")
  t.eq(READVAR(), "", "outside READ")
  t.truthy(READKILL(), "the kill stays asked for until the next READ")
end)

t.case("SETCANCEL(.F.) lets Alt-C through as a key; CLEAR TYPEAHEAD empties the buffer",
       function()
  t.eq(SETCANCEL(false), true)
  t.eq(SET(_SET_CANCEL), false)
  __ATPROMPT(2, 2, " One ")
  __ATPROMPT(3, 2, " Two ")
  local result = drive({ function() pc.type({ K.ALT_C, 24, 13 }) end },
                       function() return __MENUTO(1) end)
  t.eq(result, 2, "Alt-C ignored by the menu")
  KEYBOARD("abc")
  __KEYBOARD()
  t.eq(NEXTKEY(), 0)
end)

t.finish()
