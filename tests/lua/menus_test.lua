-- The light-bar menus of @ ... PROMPT and MENU TO (__ATPROMPT, __MENUTO) driven by scripted keys
-- and clicks, with the screen compared as pictures; SAVE SCREEN and RESTORE SCREEN around them.
local t = require("testing")

-- The default colours: W/N standard, N/W enhanced.
local legend = { [0x07] = ".", [0x70] = "h" }
local function planes(top, left, bottom, right)
  return t.planes(top, left, bottom, right, legend)
end
local lines, drive = t.lines, t.drive

-- The main menu of a port: three prompts in a column with their messages.
local function prompts()
  __ATPROMPT(2, 4, " Add files ", "Add new files to the area")
  __ATPROMPT(3, 4, " List files ", "List the files of the area")
  __ATPROMPT(4, 4, " Quit ", "Leave the manager")
end

t.setup(function()
  SETCOLOR("")
  CLS()
  pc.mouse(0, 0, 0)
end)

t.case("MENU TO highlights the variable's prompt, shows its message and moves with the keys",
       function()
  SET(_SET_MESSAGE, 6)
  prompts()
  local seen = {}
  local choice = drive({
    function() seen.text, seen.colours = planes(2, 0, 6, 30) end,
    function() pc.type({ 24 }) end,                       -- Down
    function() seen.moved, seen.moved_colours = planes(2, 0, 6, 30) end,
    function() pc.type({ 13 }) end,                       -- Enter
  }, function() return __MENUTO(2, "nChoice") end)
  t.eq(seen.text, lines(
    "     Add files                 ",
    "     List files                ",
    "     Quit                      ",
    "                               ",
    "List the files of the area     "), "the prompts and the message of the second")
  t.eq(seen.colours, lines(
    "...............................",
    "....hhhhhhhhhhhh...............",
    "...............................",
    "...............................",
    "..............................."), "the variable's prompt highlighted")
  t.eq(seen.moved, lines(
    "     Add files                 ",
    "     List files                ",
    "     Quit                      ",
    "                               ",
    "Leave the manager              "), "the message follows")
  t.eq(seen.moved_colours, lines(
    "...............................",
    "...............................",
    "....hhhhhh.....................",
    "...............................",
    "..............................."), "Quit highlighted")
  t.eq(choice, 3, "Enter chooses")
end)

t.case("MENU TO's keys: wrap, Home and End, PgDn, Esc, hot letters, an initial outside", function()
  local cases = {
    { keys = { 5, 13 }, initial = 1, result = 1, what = "Up on the first stays without WRAP" },
    { keys = { 5, 13 }, initial = 1, wrap = true, result = 3, what = "Up wraps to the last" },
    { keys = { 24, 24, 24, 13 }, initial = 1, result = 3, what = "Down stays on the last" },
    { keys = { 24, 13 }, initial = 3, wrap = true, result = 1, what = "Down wraps to the first" },
    { keys = { 6, 13 }, initial = 1, result = 3, what = "End" },
    { keys = { 1, 13 }, initial = 3, result = 1, what = "Home" },
    { keys = { 4, 3 }, initial = 1, result = 2, what = "Right, then PgDn chooses" },
    { keys = { 27 }, initial = 2, result = 0, what = "Esc gives 0" },
    { keys = { "l" }, initial = 1, result = 2, what = "a hot letter chooses at once" },
    { keys = { "Q" }, initial = 1, result = 3, what = "in either case" },
    { keys = { "z", 13 }, initial = 1, result = 1, what = "a letter of no prompt is ignored" },
    { keys = { 13 }, initial = 9, result = 1, what = "an initial outside the menu is 1" },
    { keys = { 13 }, initial = "x", result = 1, what = "as is one that is no number" },
  }
  for _, case in ipairs(cases) do
    CLS()
    SET(_SET_WRAP, case.wrap == true)
    prompts()
    local result = drive({ function() pc.type(case.keys) end },
                         function() return __MENUTO(case.initial) end)
    t.eq(result, case.result, case.what)
  end
  t.eq(__MENUTO(1), 0, "no prompts: 0 at once")
end)

t.case("MENU TO: a click on a prompt chooses it, a click elsewhere does nothing", function()
  prompts()
  local result = drive({
    function() pc.mouse(20 * 8, 10 * 8, 1) end,   -- off every prompt
    function() pc.mouse(20 * 8, 10 * 8, 0) end,
    function() pc.mouse(6 * 8, 4 * 8, 1) end,     -- on Quit
    function() pc.mouse(6 * 8, 4 * 8, 0) end,
  }, function() return __MENUTO(1) end)
  t.eq(result, 3)
end)

t.case("MENU TO stores into a set-get variable and gives SETKEY functions its name", function()
  local choice = 3
  local variable = function(new)
    if new ~= nil then choice = new end
    return choice
  end
  local seen_name
  SETKEY(28, function(_, _, name) seen_name = name end)
  prompts()
  drive({ function() pc.type({ 28, 5, 13 }) end },
        function() return __MENUTO(variable, "nPick") end)
  SETKEY(28, nil)
  t.eq(choice, 2, "stored: Up from the third")
  t.eq(seen_name, "nPick", "the SETKEY function saw the variable's name")
end)

t.case("a SETKEY function may run a menu of its own inside the menu", function()
  local inner
  SETKEY(28, function()
    __ATPROMPT(10, 40, " Yes ")
    __ATPROMPT(10, 46, " No ")
    inner = __MENUTO(1)
  end)
  prompts()
  local outer = drive({ function() pc.type({ 28, 4, 13, 24, 13 }) end },
                      function() return __MENUTO(1) end)
  SETKEY(28, nil)
  t.eq(inner, 2, "the inner menu: Right, Enter")
  t.eq(outer, 2, "the outer one goes on with its own prompts: Down, Enter")
end)

t.case("SET MCENTER centres the message; SAVE SCREEN and RESTORE SCREEN put the screen back",
       function()
  SET(_SET_MESSAGE, 8)
  SET(_SET_MCENTER, true)
  SAY(2, 4, "the screen under the menu")
  local saved = SAVESCREEN()
  CLS()
  prompts()
  local message
  drive({ function() message = pc.text(8) end, function() pc.type({ 13 }) end },
        function() return __MENUTO(1) end)
  t.eq(message, string.rep(" ", 27) .. "Add new files to the area" .. string.rep(" ", 28))
  RESTSCREEN(0, 0, MAXROW(), MAXCOL(), saved)
  t.eq(planes(2, 4, 2, 28), "the screen under the menu")
end)

t.finish()
