-- The run time's dialogs and editors driven by scripted keys and mouse clicks, with the screen
-- compared as pictures: the text plane and the attribute plane (one legend letter per cell).
local t = require("testing")

local legend = { [0x07] = ".", [0x4F] = "r", [0x1F] = "b", [0x70] = "w", [0x1E] = "y",
                 [0x0F] = "W", [0x4E] = "g", [0x17] = "u" }

-- The cells of a rectangle as text rows (UTF-8 glyphs) and attribute rows (legend letters).
local function planes(top, left, bottom, right)
  return t.planes(top, left, bottom, right, legend)
end

local lines = t.lines

-- Runs `run` while the steps happen one after another, 10 ms of virtual time apart: each step
-- may look at the screen and type keys or move the mouse. Returns run's results.
local drive = t.drive

local function fresh()
  SETCOLOR("")
  CLS()
  KEYBOARD("")
  pc.mouse(0, 0, 0)
end

t.case("ALERT: a centred box with the message lines and the options, Right moves the highlight",
       function()
  fresh()
  SAY(10, 30, "under the box")
  local seen = {}
  local result = drive({
    function() seen[1], seen[2] = planes(9, 24, 15, 55) end,
    function() pc.type({ 4 }) end,
    function() seen[3], seen[4] = planes(13, 24, 13, 55); pc.type("\r") end,
  }, function()
    return ALERT("Delete the file?;It cannot be undone.", { "Yes", "No", "Cancel" })
  end)
  t.eq(result, 2, "Enter takes the highlighted option")
  t.eq(seen[1], lines(
    "   ┌───────────────────────┐    ",
    "   │   Delete the file?    │    ",
    "   │ It cannot be undone.  │    ",
    "   │                       │    ",
    "   │  Yes    No    Cancel  │    ",
    "   └───────────────────────┘    ",
    "                                "), "text")
  t.eq(seen[2], lines(
    "...rrrrrrrrrrrrrrrrrrrrrrrrr....",
    "...rrrrrrrrrrrrrrrrrrrrrrrrr....",
    "...rrrrrrrrrrrrrrrrrrrrrrrrr....",
    "...rrrrrrrrrrrrrrrrrrrrrrrrr....",
    "...rrbbbbbrrrrrrrrrrrrrrrrrr....",
    "...rrrrrrrrrrrrrrrrrrrrrrrrr....",
    "................................"), "attributes")
  t.eq(seen[4], "...rrrrrrrrrbbbbrrrrrrrrrrrr....", "the highlight on No")
  local text = planes(10, 30, 10, 42)
  t.eq(text, "under the box", "the screen under the box is back")
end)

t.case("ALERT: hot letters, Esc, a click and the default option", function()
  local cases = {
    { keys = { "c" }, options = { "Yes", "No", "Cancel" }, result = 3 },
    { keys = { "N" }, options = { "Yes", "No" }, result = 2 },
    { keys = { 27 }, options = { "Yes", "No" }, result = 0 },
    { keys = { 19, "\r" }, options = { "Yes", "No" }, result = 2, what = "Left wraps round" },
    { keys = { "\r" }, options = nil, result = 1, what = "Ok by default" },
  }
  for _, case in ipairs(cases) do
    fresh()
    local result = drive({ function() pc.type(case.keys) end },
                         function() return ALERT("Sure?", case.options) end)
    t.eq(result, case.result, case.what or tostring(case.keys[1]))
  end
  fresh()
  -- The box spans columns 32-46 and rows 10-14; " No " takes columns 41-44 of row 13.
  local result = drive({
    function() pc.mouse(42 * 8, 13 * 8, 1) end,
    function() pc.mouse(42 * 8, 13 * 8, 0) end,
  }, function() return ALERT("Sure?", { "Yes", "No" }) end)
  t.eq(result, 2, "a click on No")
end)

t.case("ALERT: options wider than the screen are cut, the longest first, to fit inside the box",
       function()
  fresh()
  local options = { "Option number one", "Option number two", "Option number three",
                    "Option number four" }
  local seen
  local result = drive({
    function() seen = planes(13, 0, 14, 79) end,
    function() pc.type({ 4, 4, 4, "\r" }) end,
  }, function() return ALERT("Short", options) end)
  t.eq(seen, lines(
    "│  Option number o    Option number t    Option number th    Option number fo  │",
    "└──────────────────────────────────────────────────────────────────────────────┘"))
  t.eq(result, 4, "three moves right reach the last option")
  fresh()
  result = drive({
    function() pc.mouse(70 * 8, 13 * 8, 1) end,
    function() pc.mouse(70 * 8, 13 * 8, 0) end,
  }, function() return ALERT("Short", options) end)
  t.eq(result, 4, "a click on the cut option takes it")
end)

t.case("ALERT: options too many for the screen are left out from the end, the rest in the box",
       function()
  local options = { "Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel",
                    "India", "Juliet", "Kilo", "Lima", "Mike", "November", "Oscar", "Papa",
                    "Quebec", "Romeo", "Sierra", "Tango" }
  local cases = {
    { keys = { "p", "t", "o" }, result = 15, what = "a left-out option's letter does nothing" },
    { keys = { 19, "\r" }, result = 15, what = "Left from the first wraps to the last shown" },
    { keys = { "a" }, result = 1, what = "a shown option's letter takes it" },
  }
  for _, case in ipairs(cases) do
    fresh()
    local seen = {}
    local result = drive({
      function() seen[1], seen[2] = planes(13, 0, 14, 79); pc.type(case.keys) end,
    }, function() return ALERT("Pick one", options) end)
    t.eq(result, case.result, case.what)
    t.eq(seen[1], lines(
      "│  A    B    C    D    E    F    G    H    I    J    K    L    Mi    No    Os  │",
      "└──────────────────────────────────────────────────────────────────────────────┘"),
      "text")
    t.eq(seen[2], lines("rrbbb" .. string.rep("r", 75), string.rep("r", 80)), "attributes")
  end
end)

local fruits = { "Apple", "Banana", "Cherry", "Damson", "Elder", "Fig", "Grape" }

t.case("ACHOICE: the pick list scrolls with the highlight and Enter selects", function()
  fresh()
  SETCOLOR("W/N,GR+/R,,,W+/B")
  local seen = {}
  local result = drive({
    function() seen[1], seen[2] = planes(2, 5, 5, 12) end,
    function() pc.type({ 24, 24, 24, 24 }) end,
    function() seen[3], seen[4] = planes(2, 5, 5, 12); pc.type("\r") end,
  }, function()
    return ACHOICE(2, 5, 5, 12, fruits, { true, true, false, true, true, true, true })
  end)
  t.eq(result, 6, "Cherry cannot be chosen, so four downs reach Fig")
  t.eq(seen[1], lines("Apple   ", "Banana  ", "Cherry  ", "Damson  "))
  t.eq(seen[2], lines("gggggggg", "........", "bbbbbbbb", "........"))
  t.eq(seen[3], lines("Cherry  ", "Damson  ", "Elder   ", "Fig     "))
  t.eq(seen[4], lines("bbbbbbbb", "........", "........", "gggggggg"))
end)

t.case("ACHOICE: the keys of the list", function()
  local cases = {
    { keys = { 3, "\r" }, result = 5, what = "PgDn moves a page" },
    { keys = { 6, "\r" }, result = 7, what = "End" },
    { keys = { 6, 1, "\r" }, result = 1, what = "Home" },
    { keys = { 30, 29, "\r" }, result = 4, what = "Ctrl-Home: the window's first row" },
    { keys = { 23, "\r" }, result = 4, what = "Ctrl-End: the window's last row" },
    { keys = { "g", "\r" }, result = 7, what = "a letter" },
    { keys = { 24, 27 }, result = 0, what = "Esc" },
    { keys = { 4 }, result = 0, what = "Right" },
    { keys = { 5, 5, "\r" }, result = 1, what = "Up at the top stays" },
  }
  for _, case in ipairs(cases) do
    fresh()
    local result = drive({ function() pc.type(case.keys) end },
                         function() return ACHOICE(2, 5, 5, 12, fruits) end)
    t.eq(result, case.result, case.what)
  end
  fresh()
  local result = drive({
    function() pc.mouse(6 * 8, 4 * 8, 1) end, function() pc.mouse(6 * 8, 4 * 8, 0) end,
    function() pc.mouse(6 * 8, 4 * 8, 1) end, function() pc.mouse(6 * 8, 4 * 8, 0) end,
  }, function() return ACHOICE(2, 5, 5, 12, fruits, nil, nil, 2, 0) end)
  t.eq(result, 4, "the first click moves to the row, the second selects")
end)

t.case("ACHOICE: the user function sees the modes and steers the list", function()
  fresh()
  local calls = {}
  local function steer(mode, item, row)
    calls[#calls + 1] = string.format("%d:%d:%d", mode, item, row)
    if mode == 3 then
      local last = LASTKEY()
      if last == 27 then return 0 end
      if last == 13 then return 1 end
      return 3
    end
    return 2
  end
  local result = drive({ function() pc.type({ 5, "d", 24, "\r" }) end },
                       function() return ACHOICE(2, 5, 5, 12, fruits, true, steer) end)
  t.eq(result, 5, "Up hits the top, d goes to Damson, Down to Elder, Enter selects")
  t.eq(table.concat(calls, " "), "0:1:0 1:1:0 3:1:0 3:5:3")
  calls = {}
  t.eq(ACHOICE(2, 5, 5, 12, fruits, false, steer), 0, "nothing to select")
  t.eq(table.concat(calls, " "), "4:1:0")
  _G.steer_by_name = steer
  KEYBOARD(string.char(27))
  t.eq(ACHOICE(2, 5, 5, 12, fruits, nil, "steer_by_name"), 0, "a user function by name")
end)

t.case("SETKEY functions run in the wait states, not in INKEY", function()
  fresh()
  local ran = 0
  SETKEY(-1, function(_, _, readvar)
    ran = ran + 1
    t.eq(readvar, "")
  end)
  local result = drive({ function() pc.type({ -1, 24, "\r" }) end },
                       function() return ACHOICE(2, 5, 5, 12, fruits) end)
  t.eq(result, 2, "F2 did not move the list")
  t.eq(ran, 1)
  pc.type({ -1 })
  t.eq(INKEY(), -1, "INKEY hands the key over")
  t.eq(ran, 1)
  SETKEY(-1, nil)
end)

local fox = "The quick brown fox jumps over the lazy dog"

-- The cursor's scan lines as INT 10h AH=03h reports them.
local function cursor_lines()
  REG_AX(0x0300)
  REG_BX(0)
  INTERRUPT(0x10)
  return REG_CX()
end

t.case("MEMOEDIT: word wrap, overwrite and insert, Ctrl-W returns the text with soft returns",
       function()
  fresh()
  local seen = {}
  local result = drive({
    function() seen[1] = planes(2, 2, 5, 21) end,
    function() pc.type({ 30, "s" }) end,
    function() pc.type({ 22, 1, "A " }) end,
    function() seen[2] = planes(2, 2, 5, 21); seen[3] = cursor_lines(); pc.type({ 23 }) end,
  }, function() return MEMOEDIT(fox, 2, 2, 5, 21) end)
  t.eq(seen[1], lines("The quick brown fox ", "jumps over the lazy ", "dog                 ",
                      "                    "))
  t.eq(seen[2], lines("The quick brown fox ", "jumps over the lazy ", "A dogs              ",
                      "                    "))
  t.eq(seen[3], 0x080F, "insert mode: the lower half of the cell")
  t.eq(result, "The quick brown fox \141\njumps over the lazy \141\nA dogs")
  t.eq(cursor_lines(), 0x0D0E, "the cursor shape comes back")
end)

t.case("MEMOEDIT: the editing keys", function()
  local cases = {
    { keys = { 27 }, result = fox, what = "Esc gives the text as it was" },
    { keys = { "X", 27, "y" }, result = fox,
      what = "Esc drops the changes once the scoreboard's question has Y for an answer" },
    { keys = { "XY", 23 }, result = "XYe quick brown fox \141\njumps over the lazy \141\ndog",
      what = "overwrite" },
    { keys = { 25, 23 }, result = "jumps over the lazy \141\ndog",
      what = "Ctrl-Y deletes the line" },
    { keys = { 20, 20, 23 }, result = "brown fox jumps over \141\nthe lazy dog", what = "Ctrl-T" },
    { keys = { 2, 22, 13, 23 },
      result = "The \r\nquick brown fox \141\njumps over the lazy \141\ndog",
      what = "Enter in insert mode splits the line" },
    { keys = { 6, 7, 23 }, result = "The quick brown \141\nfoxjumps over the \141\nlazy dog",
      what = "End stops on a wrapped line's blank, Del takes it and the text wraps again" },
    { keys = { 24, 8, 8, 23 }, result = "The quick brown \141\nfojumps over the \141\nlazy dog",
      what = "Backspace" },
    { keys = { 30, 13, "!", 23 },
      result = "The quick brown fox \141\njumps over the lazy \141\ndog\r\n!",
      what = "Enter at the end adds a line" },
  }
  for _, case in ipairs(cases) do
    fresh()
    local result = drive({ function() pc.type(case.keys) end },
                         function() return MEMOEDIT(fox, 2, 2, 5, 21) end)
    t.eq(result, case.result, case.what)
  end
end)

t.case("MEMOEDIT: soft returns in the text are wrapped again, a click places the cursor",
       function()
  fresh()
  local seen = {}
  local result = drive({
    function() pc.mouse(4 * 8, 3 * 8, 1) end,
    function() pc.mouse(4 * 8, 3 * 8, 0); pc.type("Z") end,
    function() seen[1] = planes(2, 2, 4, 11); pc.type({ 23 }) end,
  }, function() return MEMOEDIT("one two \141\nthree\r\nfour", 2, 2, 4, 11) end)
  t.eq(seen[1], lines("one two   ", "thZee     ", "four      "))
  t.eq(result, "one two \141\nthZee\r\nfour")
end)

t.case("MEMOEDIT: view mode and the user function", function()
  fresh()
  local result = drive({ function() pc.type({ "xyz", 24, 23 }) end },
                       function() return MEMOEDIT(fox, 2, 2, 5, 21, false) end)
  t.eq(result, "The quick brown fox \141\njumps over the lazy \141\ndog", "nothing typed")
  fresh()
  local calls = {}
  local function watch(mode, line, column)
    calls[#calls + 1] = string.format("%d:%d:%d", mode, line, column)
    if mode == 3 then return 0 end
    if LASTKEY() == 27 then return 32 end   -- Esc is ignored
    if LASTKEY() == -1 then return 23 end   -- F2 ends as Ctrl-W does
    return 0
  end
  result = drive({ function() pc.type({ 6, 27, "!", -1 }) end },
                 function() return MEMOEDIT("ab", 2, 2, 5, 21, true, watch) end)
  t.eq(result, "ab!")
  t.eq(table.concat(calls, " "), "3:1:0 0:1:0 1:1:2 2:1:3")
end)

t.case("MEMOEDIT: the user function's answers at the start are done until it answers 0",
       function()
  local cases = {
    -- Ins at the start: the text typed is inserted, not written over.
    { answers = { 22 }, keys = { "XY", 23 }, result = "XYab", what = "Ins starts in insert mode" },
    { answers = { 22, 22 }, keys = { "XY", 23 }, result = "XY", what = "twice: overwrite again" },
    { answers = { 6 }, keys = { "!", 23 }, result = "ab!", what = "End moves before editing" },
    { answers = { 34, 35 }, keys = { "X", 23 }, result = "Xb", what = "wrap and scroll toggles" },
    { answers = {}, keys = { "X", 23 }, result = "Xb", what = "a function that answers nothing" },
  }
  for _, case in ipairs(cases) do
    fresh()
    local starts = 0
    local function configure(mode)
      if mode ~= 3 then return 0 end
      starts = starts + 1
      if starts <= #case.answers then return case.answers[starts] end
      if #case.answers > 0 then return 0 end
    end
    local result = drive({ function() pc.type(case.keys) end },
                         function() return MEMOEDIT("ab", 2, 2, 5, 21, true, configure) end)
    t.eq(result, case.result, case.what)
    t.eq(starts, #case.answers + 1, case.what .. ": asked once more after the last answer")
  end
end)

t.case("GET: PICTURE templates typed key by key", function()
  local cases = {
    { picture = "@R 999-9999", value = "       ", keys = { "5", "5", "x", "5", "1", "2", "3", "4" },
      shown = { "5  -    ", "55 -    ", "55 -    ", "555-    ", "555-1   ", "555-12  ",
                "555-123 ", "555-1234" }, result = "5551234" },
    { picture = "@!", value = "abc  ", keys = { "x", 4, "y", "\r" },
      shown = { "XBC  ", "XBC  ", "XBY  ", "XBY  " }, result = "XBY  " },
    { picture = "999", value = 0, keys = { "4", "2", "\r" },
      shown = { "4  ", "42 ", " 42" }, result = 42 },
    { picture = "999.99", value = 0.0, keys = { "3", ".", "5", "\r" },
      shown = { "3  .  ", "  3.  ", "  3.5 ", "  3.50" }, result = 3.5 },
    { picture = "A9", value = "  ", keys = { "1", "b", "x", "7" },
      shown = { "  ", "b ", "b ", "b7" }, result = "b7" },
    { picture = "N!", value = "  ", keys = { "!", "q", "z" },
      shown = { "  ", "q ", "qZ" }, result = "qZ" },
    { picture = "L", value = false, keys = { "x", "y" }, shown = { "F", "T" }, result = true },
    { picture = "Y", value = true, keys = { "n" }, shown = { "N" }, result = false },
    { picture = "@K XXXX", value = "abcd", keys = { "z", "\r" },
      shown = { "z   ", "z   " }, result = "z   " },
    { picture = "@K XXXX", value = "abcd", keys = { 4, "z", "\r" },
      shown = { "abcd", "azcd", "azcd" }, result = "azcd", what = "a movement first keeps it" },
    { picture = "XXXX", value = "abcd", keys = { 22, "z", 22, 7, "\r" },
      shown = { "abcd", "zabc", "zabc", "zbc ", "zbc " }, result = "zbc " },
    { picture = nil, value = STOD("19940315"), keys = { "1", "2", "2", "5", "9", "9" },
      shown = { "13/15/94", "12/15/94", "12/25/94", "12/25/94", "12/25/94", "12/25/99" },
      result = STOD("19991225") },
    { picture = "XXXXX", value = "hello", keys = { 6, 8, 1, 7, 21, 25, "\r" },
      shown = { "hello", "helo ", "helo ", "elo  ", "hello", "     ", "     " },
      result = "     " },
  }
  for _, case in ipairs(cases) do
    fresh()
    READINSERT(false)
    local getlist = {}
    local get = GET(getlist, 5, 10, case.value, case.picture)
    local width = #TRANSFORM(case.value, case.picture)
    local shown = {}
    local steps = {}
    for index, pressed in ipairs(case.keys) do
      steps[#steps + 1] = function() pc.type({ pressed }) end
      steps[#steps + 1] = function() shown[index] = planes(5, 10, 5, 10 + width - 1) end
    end
    -- The last key ends READ; its picture is taken after READ.
    table.remove(steps)
    drive(steps, function() return READ(getlist) end)
    shown[#case.keys] = planes(5, 10, 5, 10 + width - 1)
    local what = tostring(case.picture) .. " " .. tostring(case.value)
    t.eq(table.concat(shown, "|"), table.concat(case.shown, "|"), what)
    t.eq(get.value, case.result, what .. ": the value")
    t.eq(#getlist, 0, "READ empties the list")
  end
  READINSERT(false)
end)

t.case("READ: moving between fields, WHEN, VALID, the colours and a click", function()
  fresh()
  SETCOLOR("W/N,GR+/R,,,W+/B")
  local getlist = {}
  local name, age, city = "Ada  ", 36, "Paris"
  local checked = 0
  GET(getlist, 2, 10, function(v) if v ~= nil then name = v end return name end, "@!")
  GET(getlist, 3, 10, function(v) if v ~= nil then age = v end return age end, "999",
      function(get) checked = checked + 1 return get.value >= 18 end)
  local skipped = GET(getlist, 4, 10, "skip", nil, nil, function() return false end)
  GET(getlist, 5, 10, function(v) if v ~= nil then city = v end return city end)
  local seen = {}
  local updated = drive({
    function() seen[1], seen[2] = planes(2, 10, 5, 14) end,
    function() pc.type({ 24, "9", "\r" }) end,          -- down, 9 is under age: VALID fails
    function() seen[3], seen[4] = planes(2, 10, 5, 14); pc.type({ "4", "2", "\r" }) end,
    function() seen[5] = planes(5, 10, 5, 14); pc.type({ "R" }) end,  -- past "skip" to city
    function() pc.mouse(11 * 8, 2 * 8, 1) end,           -- a click on the name
    function() pc.mouse(11 * 8, 2 * 8, 0); pc.type({ "x", 23 }) end,
  }, function() return READ(getlist) end)
  t.eq(seen[1], lines("ADA  ", " 36  ", "skip ", "Paris"))
  t.eq(seen[2], lines("ggggg", "bbb..", "bbbb.", "bbbbb"),
       "the name is edited, the rest unselected")
  t.eq(seen[3], lines("ADA  ", "9    ", "skip ", "Paris"), "the age stays after VALID said no")
  t.eq(seen[4], lines("bbbbb", "ggg..", "bbbb.", "bbbbb"))
  t.eq(seen[5], "Paris", "the city, the get that WHEN refused was passed over")
  t.truthy(updated, "READ reports the change")
  t.truthy(UPDATED())
  t.eq(name, "AXA  ", "the click put the cursor on the second letter")
  t.eq(age, 42)
  t.eq(city, "Raris")
  t.eq(checked, 2)
  t.eq(skipped.value, "skip")
end)

t.case("GET and READ: a clear error for a missing get list or position", function()
  t.fails("the get list (a table) comes first", GET, 5, 5, "x")
  t.fails("the row and the column are numbers", GET, {}, "5", 5, "x")
  t.fails("the get list (a table) is missing", READ)
end)

t.case("READ: Esc drops the get being edited, Up and Down stay at the ends", function()
  fresh()
  local getlist = {}
  local first = GET(getlist, 2, 10, "aaa")
  local second = GET(getlist, 3, 10, "bbb")
  local updated = drive({ function() pc.type({ 5, "x", 24, 24, "y", 27 }) end },
                        function() return READ(getlist) end)
  t.eq(first.value, "xaa", "kept: the first get was left with Down")
  t.eq(second.value, "bbb", "dropped: Esc in the second")
  t.truthy(updated)
  getlist = {}
  GET(getlist, 2, 10, "aaa")
  t.eq(drive({ function() pc.type({ 27 }) end }, function() return READ(getlist) end), false)
  t.eq(UPDATED(), false)
end)

t.case("@ SAY PICTURE: SAY with a picture and DEVOUTPICT show the value as TRANSFORM does",
       function()
  fresh()
  local cases = {
    { 1234.5, "9,999.99", "1,234.50" },
    { 0.5, ".99", ".50" },
    { "5551234", "@R 999-9999", "555-1234" },
    { "abc", "@!", "ABC" },
    { -12, "@( 999", "( 12)" },
  }
  for row, case in ipairs(cases) do
    SAY(row, 3, case[1], nil, case[2])
    t.eq(planes(row, 3, row, 3 + #case[3] - 1), case[3], case[2])
    DEVPOS(row + 10, 3)
    DEVOUTPICT(case[1], case[2], "W+/B")
    local text, colours = planes(row + 10, 3, row + 10, 3 + #case[3] - 1)
    t.eq(text, case[3], "DEVOUTPICT " .. case[2])
    t.eq(colours, string.rep("W", #case[3]):gsub("W", "b"), "in its colour")
    t.eq(COL(), 3 + #case[3], "the cursor ends after it")
  end
  SAY(20, 3, 42)
  t.eq(planes(20, 3, 20, 12), "        42", "no picture: as SAY writes it")
end)

-- The scoreboard: the top row from column 60 of an 80-column screen.
local function scoreboard() return planes(0, 60, 0, 79) end

t.case("READ: the scoreboard shows Ins and Invalid Date; CONFIRM and ESCAPE", function()
  fresh()
  READINSERT(false)
  local getlist = {}
  local when = GET(getlist, 5, 10, STOD("19940315"))
  local seen = {}
  drive({
    function() pc.type({ 22 }) end,
    function() seen[1] = scoreboard(); pc.type({ 22 }) end,
    function() seen[2] = scoreboard(); pc.type({ "1", "3", "4", "5", "\r" }) end,
    function() seen[3] = scoreboard(); seen[4] = planes(5, 10, 5, 17); pc.type({ 21 }) end,
    function() seen[5] = scoreboard(); pc.type({ "\r" }) end,
  }, function() return READ(getlist) end)
  t.eq(seen[1], string.rep(" ", 20):gsub("^   ", "Ins"), "Ins in insert mode")
  t.eq(seen[2], string.rep(" ", 20), "blanks in overwrite mode")
  t.eq(seen[3], "Invalid Date        ", "13/45/94 is no date")
  t.eq(seen[4], "13/45/94", "the get stays")
  t.eq(seen[5], string.rep(" ", 20), "the next key takes the message away")
  t.eq(when.value, STOD("19940315"), "Ctrl-U put it back")

  -- Without the scoreboard nothing is written there.
  fresh()
  SAY(0, 60, "keep")
  SET(_SET_SCOREBOARD, false)
  getlist = {}
  GET(getlist, 5, 10, STOD("19940315"))
  drive({ function() pc.type({ 22, "1", "3", "4", "5", "\r" }) end,
          function() seen[6] = scoreboard(); pc.type({ 27 }) end },
        function() return READ(getlist) end)
  SET(_SET_SCOREBOARD, true)
  READINSERT(false)
  t.eq(seen[6], "keep                ")

  -- CONFIRM on: typing past the end stays in the get until Enter; ESCAPE off: Esc does nothing.
  fresh()
  SET(_SET_CONFIRM, true)
  SET(_SET_ESCAPE, false)
  getlist = {}
  local first = GET(getlist, 2, 10, "ab")
  local second = GET(getlist, 3, 10, "cd")
  drive({ function() pc.type({ "x", "y", "z", 27, "\r", "w", 23 }) end },
        function() return READ(getlist) end)
  SET(_SET_CONFIRM, false)
  SET(_SET_ESCAPE, true)
  t.eq(first.value, "xz", "the last position took the key typed past it")
  t.eq(second.value, "wd", "Esc was no end, Enter moved on")
end)

t.case("MEMOEDIT: the scoreboard shows <insert> and asks before Esc drops the changes", function()
  local cases = {
    { keys = { "X", 27, "n", 23 }, result = "Xbc", question = true,
      what = "any key but Y goes on editing" },
    { keys = { "X", 27, "Y" }, result = "abc", question = true, what = "Y drops the changes" },
    { keys = { 27 }, result = "abc", question = false, what = "no change: no question" },
    { keys = { "X", 27 }, result = "abc", question = false, scoreboard = false,
      what = "without the scoreboard Esc just ends" },
  }
  for _, case in ipairs(cases) do
    fresh()
    SET(_SET_SCOREBOARD, case.scoreboard ~= false)
    local asked
    local steps = {}
    for index, pressed in ipairs(case.keys) do
      steps[#steps + 1] = function()
        if index == 3 then asked = scoreboard() end
        pc.type({ pressed })
      end
    end
    local result = drive(steps, function() return MEMOEDIT("abc", 2, 2, 5, 21) end)
    SET(_SET_SCOREBOARD, true)
    t.eq(result, case.result, case.what)
    if case.question then t.eq(asked, "Abort Edit? (Y/N)   ", case.what) end
    t.eq(scoreboard(), string.rep(" ", 20), case.what .. ": the question is blanked after")
  end
  fresh()
  local seen = {}
  drive({ function() pc.type({ 22 }) end,
          function() seen[1] = scoreboard(); pc.type({ 22 }) end,
          function() seen[2] = scoreboard(); pc.type({ 22, 23 }) end },
        function() return MEMOEDIT("abc", 2, 2, 5, 21) end)
  t.eq(seen[1], "<insert>            ")
  t.eq(seen[2], string.rep(" ", 20))
  t.eq(scoreboard(), string.rep(" ", 20), "blanked when MEMOEDIT ends")
end)

t.finish()
