-- The models of the run time's dialogs without the screen: key sequences go in, the buffer, the
-- cursor, the window's first line and the result come out. dialogs_test.lua drives the same
-- dialogs on the screen and compares pictures.
local t = require("testing")
local key = require("doslayer.runtime").key
local memo_model = require("doslayer.memoedit_model")
local choice_model = require("doslayer.achoice_model")
local get_model = require("doslayer.getread_model")

-- A key sequence: numbers are key codes, each character of a string is one key, {row, column}
-- is a left click on that cell. `press(code)` acts on one key and gives its results; the
-- pointer cell is set before a click is pressed. Returns the results of the last key.
local function play(keys, press, set_pointer)
  local results = {}
  for _, each in ipairs(keys) do
    if type(each) == "table" then
      set_pointer(each[1], each[2])
      results = table.pack(press(key.LBUTTONDOWN))
    elseif type(each) == "string" then
      for index = 1, #each do results = table.pack(press(each:byte(index))) end
    else
      results = table.pack(press(each))
    end
  end
  return table.unpack(results, 1, results.n)
end

local function show(value) return value == nil and "nil" or tostring(value) end

local fox = "The quick brown fox jumps over the lazy dog"

-- A memo in a window of 4 rows of 20 columns (line length 20, tab size 4) with a pointer the
-- keys set; `settings` changes some of these.
local function memo_of(text, settings)
  local pointer = { 0, 0 }
  local all = { line_length = 20, tab_size = 4, height = 4, width = 20, edit = true,
                pointer = function() return pointer[1], pointer[2] end }
  for name, value in pairs(settings or {}) do all[name] = value end
  local memo = memo_model.new(text, all)
  local function set_pointer(row, column) pointer[1], pointer[2] = row, column end
  return memo, set_pointer
end

-- Presses a key as the editor does: its action, then the window follows the cursor.
local function memo_press(memo)
  return function(code)
    local result = memo:press(code)
    memo:follow_cursor()
    return result
  end
end

-- The memo's cursor as "line:column" of the display lines (from 1 and 0).
local function memo_cursor(memo)
  return memo:line_of_cursor() .. ":" .. memo:cursor_column()
end

local function window_of(memo)
  local rows = {}
  for row = 0, memo.height - 1 do rows[#rows + 1] = memo:window_text(row) end
  return table.concat(rows, "|")
end

local screen_before = pc.screen()

t.case("MEMOEDIT's model: the text is held as paragraphs and wrapped into display lines",
       function()
  local cases = {
    { text = fox, text_out = "The quick brown fox \141\njumps over the lazy \141\ndog",
      paragraphs = 1, lines = 3, what = "wraps after the last blank that fits" },
    { text = "one two \141\nthree\r\nfour", text_out = "one two three\r\nfour",
      paragraphs = 2, lines = 2, what = "soft returns are taken out and wrapped again" },
    { text = "a\tb\r\n", text_out = "a   b", paragraphs = 1, lines = 1,
      what = "tabs become blanks to the next stop, a last CR LF ends the last paragraph" },
    { text = "x\n\ny", text_out = "x\r\n\r\ny", paragraphs = 3, lines = 3,
      what = "a lone LF ends a paragraph too" },
    { text = string.rep("w", 45), text_out = string.rep("w", 20) .. "\141\n" .. string.rep("w", 20)
        .. "\141\n" .. "wwwww", paragraphs = 1, lines = 3,
      what = "a long word is cut at the width" },
    { text = "", text_out = "", paragraphs = 1, lines = 1, what = "nothing" },
  }
  for _, case in ipairs(cases) do
    local memo = memo_of(case.text)
    t.eq(memo:text(), case.text_out, case.what)
    t.eq(#memo.paragraphs, case.paragraphs, case.what .. ": paragraphs")
    t.eq(#memo.lines, case.lines, case.what .. ": display lines")
  end
end)

t.case("MEMOEDIT's model: the keys change the text and move the cursor", function()
  local cases = {
    { keys = { "XY" }, text = "XYe quick brown fox \141\njumps over the lazy \141\ndog",
      cursor = "1:2", what = "overwrite" },
    { keys = { key.INS, "XY" }, text = "XYThe quick brown \141\nfox jumps over the \141\nlazy dog",
      cursor = "1:2", what = "insert" },
    { keys = { key.CTRL_RIGHT, key.INS, key.ENTER }, text = "The \r\nquick brown fox \141\njumps "
        .. "over the lazy \141\ndog", cursor = "2:0", what = "Enter in insert mode splits" },
    { keys = { key.CTRL_PGDN, key.ENTER, "!" }, text = "The quick brown fox \141\njumps over the "
        .. "lazy \141\ndog\r\n!", cursor = "4:1", what = "Enter past the last line adds one" },
    { keys = { key.ENTER }, text = nil, cursor = "2:0",
      what = "Enter in overwrite mode only moves" },
    { keys = { key.DOWN, key.BS, key.BS },
      text = "The quick brown \141\nfojumps over the \141\nlazy dog", cursor = "2:2",
      what = "Backspace" },
    { keys = { key.END, key.DEL },
      text = "The quick brown \141\nfoxjumps over the \141\nlazy dog", cursor = "2:3",
      what = "End stops on a wrapped line's blank, Del takes it" },
    { keys = { key.CTRL_T, key.CTRL_T }, text = "brown fox jumps over \141\nthe lazy dog",
      cursor = "1:0", what = "Ctrl-T deletes words and the blanks after them" },
    { keys = { key.CTRL_Y }, text = "jumps over the lazy \141\ndog", cursor = "1:0",
      what = "Ctrl-Y on a wrapped paragraph deletes the line's text" },
    { keys = { key.TAB, "a" }, text = "    ahe quick brown \141\nfox jumps over the \141\nlazy dog",
      cursor = "1:5", what = "Tab inserts blanks even in overwrite mode" },
    { keys = { key.DOWN, key.DOWN, key.END, key.RIGHT, key.LEFT, key.LEFT }, text = nil,
      cursor = "3:1", what = "Left and Right" },
    { keys = { key.CTRL_RIGHT, key.CTRL_RIGHT, key.CTRL_LEFT }, text = nil, cursor = "1:4",
      what = "words" },
    { keys = { key.DOWN, key.HOME }, text = nil, cursor = "2:0", what = "Home" },
    { keys = { key.CTRL_PGDN, key.CTRL_PGUP }, text = nil, cursor = "1:0", what = "the ends" },
    { keys = { key.END, key.DOWN, key.DOWN }, text = nil, cursor = "3:3",
      what = "Down keeps the column as far as the line goes" },
    { keys = { { 1, 3 }, "Z" }, text = "The quick brown fox \141\njumZs over the lazy \141\ndog",
      cursor = "2:4", what = "a click places the cursor" },
    { keys = { { 4, 3 }, { 0, 20 }, { -1, 0 }, "Z" }, text = "Zhe quick brown fox \141\njumps "
        .. "over the lazy \141\ndog", cursor = "1:1",
      what = "a click outside the window does nothing" },
    { keys = { { 3, 9 } }, text = nil, cursor = "3:3", what = "a click past the text: its end" },
  }
  for _, case in ipairs(cases) do
    local memo, set_pointer = memo_of(fox)
    local result = play(case.keys, memo_press(memo), set_pointer)
    t.eq(result, nil, case.what .. ": no key ended the editor")
    t.eq(memo:text(), case.text or memo_of(fox):text(), case.what)
    t.eq(memo_cursor(memo), case.cursor, case.what .. ": the cursor")
    t.eq(memo.changed, case.text ~= nil, case.what .. ": changed")
  end
end)

t.case("MEMOEDIT's model: paragraphs join and go, and the keys that end the editor", function()
  local text = "ab\r\ncd\r\nef"
  local cases = {
    { keys = { key.DOWN, key.BS }, text = "abcd\r\nef", cursor = "1:2", what = "Backspace joins" },
    { keys = { key.END, key.DEL }, text = "abcd\r\nef", cursor = "1:2", what = "Del joins" },
    { keys = { key.DOWN, key.CTRL_Y }, text = "ab\r\nef", cursor = "2:0",
      what = "Ctrl-Y takes a paragraph of one line" },
    { keys = { key.CTRL_PGDN, key.CTRL_Y, key.CTRL_Y, key.CTRL_Y }, text = "", cursor = "1:0",
      what = "the last paragraph stays, emptied" },
    { keys = { key.CTRL_PGDN, key.RIGHT, key.RIGHT, key.LEFT, key.LEFT, key.LEFT },
      text = text, cursor = "2:2", what = "Left and Right cross the paragraphs' ends" },
    { keys = { "x", key.ESC }, result = text, text = "xb\r\ncd\r\nef", cursor = "1:1",
      what = "Esc gives the text as it was given" },
    { keys = { "x", key.CTRL_W }, result = "xb\r\ncd\r\nef", text = "xb\r\ncd\r\nef",
      cursor = "1:1", what = "Ctrl-W gives the text" },
  }
  for _, case in ipairs(cases) do
    local memo = memo_of(text)
    local result = play(case.keys, memo_press(memo))
    t.eq(result, case.result, case.what .. ": the result")
    t.eq(memo:text(), case.text, case.what)
    t.eq(memo_cursor(memo), case.cursor, case.what .. ": the cursor")
  end
end)

t.case("MEMOEDIT's model: in view mode the keys move and change nothing", function()
  local memo = memo_of(fox, { edit = false })
  local result = play({ "xyz", key.ENTER, key.BS, key.DEL, key.TAB, key.CTRL_Y, key.CTRL_T,
                        key.DOWN, key.RIGHT, key.INS },
                      memo_press(memo))
  t.eq(result, nil)
  t.eq(memo:text(), memo_of(fox):text(), "the text")
  t.eq(memo.changed, false, "changed")
  t.eq(memo_cursor(memo), "2:1", "Down and Right moved")
  t.eq(memo.insert, true, "Ins still switches the mode")
end)

t.case("MEMOEDIT's model: the window follows the cursor and scrolls by pages", function()
  local text = "l1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\nl7\r\nl8\r\nl9 with a long line of text"
  local blank = "      "
  local cases = {
    { keys = {}, first = "1:0", window = { "l1    ", "l2    ", "l3    " }, cursor = "0:0",
      what = "the start" },
    { keys = { key.PGDN }, first = "4:0", window = { "l4    ", "l5    ", "l6    " },
      cursor = "0:0", what = "PgDn" },
    { keys = { key.PGDN, key.PGDN, key.PGDN }, first = "7:0",
      window = { "l7    ", "l8    ", "l9 wit" }, cursor = "2:0",
      what = "PgDn stops at the last page" },
    { keys = { key.CTRL_PGDN }, first = "7:22", window = { blank, blank, " text " },
      cursor = "2:5", what = "the window scrolls right to the cursor" },
    { keys = { key.CTRL_PGDN, key.PGUP }, first = "4:2", window = { blank, blank, blank },
      cursor = "2:0", what = "PgUp, and back left as far as the short line's end" },
    { keys = { key.DOWN, key.DOWN, key.DOWN, key.CTRL_HOME }, first = "2:0",
      window = { "l2    ", "l3    ", "l4    " }, cursor = "0:0",
      what = "Ctrl-Home: the window's first line" },
  }
  for _, case in ipairs(cases) do
    local memo = memo_of(text, { height = 3, width = 6, line_length = 40 })
    play(case.keys, memo_press(memo))
    local row, column = memo:follow_cursor()
    t.eq(memo.first_line .. ":" .. memo.first_column, case.first, case.what .. ": the first line")
    t.eq(window_of(memo), table.concat(case.window, "|"), case.what)
    t.eq(row .. ":" .. column, case.cursor, case.what .. ": the cursor in the window")
  end
end)

t.case("MEMOEDIT's model: the answers 34 and 35 toggle word wrap and scroll mode", function()
  -- Word wrap off: each paragraph is one line, the window scrolls sideways, no soft returns.
  local memo = memo_of(fox)
  t.eq(#memo.lines, 3)
  memo:answer_start(34)
  t.eq(#memo.lines, 1, "one line a paragraph")
  t.eq(memo:text(), fox, "no soft returns")
  play({ key.CTRL_PGDN }, memo_press(memo))
  t.eq(memo_cursor(memo), "1:43", "the end of the one line")
  t.eq(memo.first_column, 24, "the window follows sideways")
  play({ " ", "!" }, memo_press(memo))
  t.eq(memo:text(), fox .. " !", "typing goes on past the line length")
  memo:answer_key(-1, 34)
  t.eq(memo:text(), "The quick brown fox \141\njumps over the lazy \141\ndog !", "wrapped again")
  t.eq(memo.first_column, 0)

  -- Scroll mode: Up and Down move the window with the cursor, which keeps its row in the window;
  -- Left and Right move it sideways along a line.
  local lines_text = "l1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6 with a long line of text"
  local cases = {
    { keys = { key.DOWN }, first = "2:0", cursor = "0:0", what = "Down scrolls by a line" },
    { keys = { key.DOWN, key.DOWN, key.DOWN, key.DOWN }, first = "4:0", cursor = "1:0",
      what = "the window stops at the end, the cursor goes on" },
    { keys = { key.DOWN, key.UP }, first = "1:0", cursor = "0:0", what = "Up scrolls back" },
    { keys = { key.CTRL_PGDN, key.HOME, key.RIGHT, key.RIGHT }, first = "4:2", cursor = "2:0",
      what = "Right moves the window along the line" },
  }
  for _, case in ipairs(cases) do
    memo = memo_of(lines_text, { height = 3, width = 6, line_length = 40 })
    memo:answer_start(35)
    play(case.keys, memo_press(memo))
    local row, column = memo:follow_cursor()
    t.eq(memo.first_line .. ":" .. memo.first_column, case.first, case.what .. ": the window")
    t.eq(row .. ":" .. column, case.cursor, case.what .. ": the cursor in the window")
  end
  memo = memo_of(lines_text, { height = 3, width = 6, line_length = 40 })
  memo:answer_start(35)
  memo:answer_start(35)
  play({ key.DOWN }, memo_press(memo))
  t.eq(memo.first_line, 1, "35 again: the arrows move the cursor only")
end)

t.case("MEMOEDIT's model: the start places the cursor and the window", function()
  local cases = {
    { place = { 1, 0, 0, 0 }, cursor = "1:0", first = "1:0" },
    { place = { 2, 3, 0, 0 }, cursor = "2:3", first = "2:3" },
    { place = { 2, 3, 1, 2 }, cursor = "2:3", first = "1:1" },
    { place = { 9, 99, 0, 0 }, cursor = "3:3", first = "3:3", what = "cut to the text" },
    { place = { 1, 25, 0, 0 }, cursor = "1:19", first = "1:19",
      what = "no further than the last character of a wrapped line" },
  }
  for _, case in ipairs(cases) do
    local memo = memo_of(fox)
    memo:place(table.unpack(case.place))
    local what = case.what or table.concat(case.place, ",")
    t.eq(memo_cursor(memo), case.cursor, what .. ": the cursor")
    t.eq(memo.first_line .. ":" .. memo.first_column, case.first, what .. ": the window")
  end
end)

t.case("MEMOEDIT's model: which keys go to the user function, and its answers", function()
  local asked = { [key.CTRL_W] = true, [key.ESC] = true, [key.CTRL_Y] = true, [key.CTRL_T] = true,
                  [key.INS] = true, [-1] = true, [10] = true, [key.LEFT] = false,
                  [key.ENTER] = false, [key.LBUTTONDOWN] = false, [65] = false, [255] = false }
  for code, expected in pairs(asked) do
    t.eq(memo_model.configurable(code), expected, "key " .. code)
  end
  local cases = {
    { code = key.ESC, answer = 0, result = "ab", text = "xb", what = "0: the key's own action" },
    { code = key.ESC, answer = 32, text = "xb", what = "32: ignored" },
    { code = -1, answer = 33, text = "xb", what = "33 with a key that is no character" },
    { code = key.CTRL_T, answer = 33, text = "x\20", what = "33: the key as text" },
    { code = -1, answer = key.CTRL_W, result = "xb", text = "xb", what = "a key code" },
    { code = -1, answer = 34, text = "xb", what = "34: word wrap off, a short text as it was" },
    { code = -1, answer = 35, text = "xb", what = "35: scroll mode, the text as it was" },
    { code = -1, answer = "x", text = "xb", what = "an answer that is no number" },
  }
  for _, case in ipairs(cases) do
    local memo = memo_of("ab")
    memo:press(string.byte("x"))
    t.eq(memo:answer_key(case.code, case.answer), case.result, case.what .. ": the result")
    t.eq(memo:text(), case.text, case.what)
  end
  local memo = memo_of("ab")
  t.eq(memo:answer_start(key.INS), nil, "Ins at the start")
  t.eq(memo:answer_start(33), nil, "33 at the start is no key")
  t.eq(memo.insert, true, "Ins at the start switches to insert mode")
  t.eq(memo:answer_start(key.CTRL_W), "ab", "Ctrl-W at the start ends")
end)

local fruits = { "Apple", "Banana", "Cherry", "Damson", "Elder", "Fig", "Grape" }

-- A pick list of the fruits in a window 4 rows high and 8 wide, with a pointer the keys set.
local function choice_of(selectable, initial, window_row, items)
  local pointer = { 0, 0 }
  local choice = choice_model.new(items or fruits, selectable, {
    height = 4, width = 8, initial = initial, window_row = window_row,
    pointer = function() return pointer[1], pointer[2] end })
  return choice, function(row, column) pointer[1], pointer[2] = row, column end
end

-- The window as rows of text, each marked by how it looks: * current, - unselectable.
local function choice_window(choice)
  local marks = { current = "*", unselectable = "-", standard = "" }
  local rows = {}
  for row = 0, choice.height - 1 do
    local text, look = choice:window_item(row)
    rows[#rows + 1] = marks[look] .. text
  end
  return table.concat(rows, "|")
end

local cherry_not = { true, true, false, true, true, true, true }

t.case("ACHOICE's model: the start", function()
  local cases = {
    { window = "*Apple|Banana|Cherry|Damson", what = "the first item" },
    { initial = 6, window = "Damson|Elder|*Fig|Grape", what = "the window scrolls only so far" },
    { initial = 5, window_row = 2, window = "Cherry|Damson|*Elder|Fig", what = "the window row" },
    { initial = 3, selectable = cherry_not, window = "*Apple|Banana|-Cherry|Damson",
      what = "an item that cannot be selected: the first that can" },
    { initial = 3, selectable = { false, false, false, false },
      window = "-Cherry|-Damson|*Elder|Fig",
      what = "a missing element counts as true" },
    { initial = 3, selectable = { true, true, false, false, false, false, false },
      window = "*Apple|Banana|-Cherry|-Damson", what = "the first, before the initial item" },
    { initial = 6, window_row = 3, selectable = { false, false, false, true, true, false, true },
      window = "-Cherry|*Damson|Elder|-Fig", what = "the first, wherever the window was" },
    { initial = 1, selectable = { false, false, true }, window = "-Apple|-Banana|*Cherry|Damson",
      what = "the first, after the initial item" },
    { initial = 99, window = "Damson|Elder|Fig|*Grape", what = "cut to the list" },
    { items = { "a", "b", "", "c" }, window = "*a|b||",
      what = "the items end at the first empty one" },
  }
  for _, case in ipairs(cases) do
    local choice = choice_of(case.selectable, case.initial, case.window_row, case.items)
    t.eq(choice_window(choice), case.window, case.what)
  end
  t.eq(choice_of(false).any_selectable, false, "none selectable")
  t.eq(choice_of({ false, false, false, false, false, false, true }).any_selectable, true)
  t.eq(choice_of(nil, nil, nil, {}).any_selectable, false, "no items")
end)

t.case("ACHOICE's model: the keys without a user function", function()
  local cases = {
    { keys = { key.DOWN, key.DOWN, key.DOWN, key.DOWN }, selectable = cherry_not, current = 6,
      window = "-Cherry|Damson|Elder|*Fig", what = "Down skips what cannot be selected" },
    { keys = { key.PGDN }, current = 5, window = "Damson|*Elder|Fig|Grape", what = "PgDn" },
    { keys = { key.END, key.PGUP }, current = 3, window = "Apple|Banana|*Cherry|Damson",
      what = "PgUp" },
    { keys = { key.END, key.HOME }, current = 1, what = "End, Home" },
    { keys = { key.CTRL_PGDN, key.CTRL_HOME }, current = 4, what = "Ctrl-Home: the first row" },
    { keys = { key.CTRL_END }, current = 4, what = "Ctrl-End: the last row" },
    { keys = { "g" }, current = 7, what = "a letter" },
    { keys = { "c" }, selectable = cherry_not, current = 1,
      what = "a letter of an item that cannot be selected does nothing" },
    { keys = { "ba", "b" }, current = 2, what = "letters look round the end" },
    { keys = { key.UP, key.UP }, current = 1, what = "Up at the top stays" },
    { keys = { key.DOWN, key.ENTER }, current = 2, result = 2, what = "Enter selects" },
    { keys = { key.ESC }, current = 1, result = 0, what = "Esc" },
    { keys = { key.LEFT }, current = 1, result = 0, what = "Left" },
    { keys = { key.RIGHT }, current = 1, result = 0, what = "Right" },
    { keys = { { 2, 0 } }, current = 3, what = "a click highlights" },
    { keys = { { 2, 7 }, { 2, 7 } }, current = 3, result = 3, what = "a second click selects" },
    { keys = { { 2, 8 }, { 4, 0 }, { -1, 0 } }, current = 1, what = "clicks outside the window" },
    { keys = { { 2, 0 } }, selectable = cherry_not, current = 1,
      what = "a click on an item that cannot be selected" },
  }
  for _, case in ipairs(cases) do
    local choice, set_pointer = choice_of(case.selectable)
    local result = play(case.keys, function(code) return choice:press(code, false) end, set_pointer)
    t.eq(result, case.result, case.what .. ": the result")
    t.eq(choice.current, case.current, case.what)
    if case.window then t.eq(choice_window(choice), case.window, case.what .. ": the window") end
  end
end)

t.case("ACHOICE's model: what a key asks of the user function", function()
  local cases = {
    { keys = { key.UP }, result = "nil true 1", what = "Up at the top: drawn, then hit top" },
    { keys = { key.END, key.DOWN }, result = "nil true 2",
      what = "Down at the end: hit bottom" },
    { keys = { key.PGUP }, result = "nil true 1", what = "PgUp at the top" },
    { keys = { key.END, key.PGDN }, result = "nil true 2", what = "PgDn at the end" },
    { keys = { key.PGDN }, result = "nil true nil", what = "PgDn before the end" },
    { keys = { key.DOWN }, result = "nil true nil", what = "a move asks nothing" },
    { keys = { key.ENTER }, result = "nil false 3", what = "Enter is a key for the function" },
    { keys = { "d" }, result = "nil false 3", what = "so is a letter" },
    { keys = { { 0, 0 } }, result = "1 false nil", what = "a click on the highlighted item" },
  }
  for _, case in ipairs(cases) do
    local choice, set_pointer = choice_of()
    local result, redraw, ask = play(case.keys, function(code) return choice:press(code, true) end,
                                     set_pointer)
    t.eq(show(result) .. " " .. show(redraw) .. " " .. show(ask), case.result, case.what)
  end
  local answers = {
    { answer = 0, result = 0, current = 2 }, { answer = 1, result = 2, current = 2 },
    { answer = 2, current = 2 }, { answer = 3, last = string.byte("f"), current = 6 },
    { answer = 3, last = -1, current = 2, what = "go to with a key that is no letter" },
  }
  for _, case in ipairs(answers) do
    local choice = choice_of()
    choice:press(key.DOWN, true)
    local what = case.what or "answer " .. case.answer
    t.eq(choice:answer(case.answer, function() return case.last end), case.result, what)
    t.eq(choice.current, case.current, what .. ": the item")
  end
end)

-- A prepared get at row 5, column 10 and an editor on it; `settings` holds insert mode.
local function editor_of(value, picture, settings, column)
  local get = get_model.new_get(5, 10, value, picture)
  get:prepare()
  local pointer = { 0, 0 }
  local editor = get_model.editor(get, { get }, column, settings or { insert = false },
                                  function() return pointer[1], pointer[2] end)
  return editor, function(row, col) pointer[1], pointer[2] = row, col end
end

t.case("GET's model: the editor's keys on the buffer", function()
  local cases = {
    { picture = "@R 999-9999", value = "       ", keys = { "55x5123" }, buffer = "555-123 ",
      position = 8, what = "the template skips its literals and refuses letters" },
    { picture = "@R 999-9999", value = "       ", keys = { "5551234" }, buffer = "555-1234",
      position = 8, how = "filled", what = "typing past the end leaves the get" },
    { picture = "999.99", value = 0.0, keys = { "3.5" }, buffer = "  3.5 ", position = 6,
      what = "the point right-aligns the whole part" },
    { picture = "999", value = 7, keys = { "4" }, buffer = "4  ", position = 2,
      what = "a number is cleared by its first key" },
    { picture = "999", value = 7, keys = { key.RIGHT, "4" }, buffer = " 47", position = 3,
      what = "a move first keeps a number too" },
    { picture = "@K XXXX", value = "abcd", keys = { "z" }, buffer = "z   ", position = 2,
      what = "@K clears at the first key" },
    { picture = "@K XXXX", value = "abcd", keys = { key.RIGHT, "z" }, buffer = "azcd",
      position = 3, what = "a move first keeps it" },
    { picture = "XXXX", value = "abcd", keys = { key.INS, "z" }, buffer = "zabc", position = 2,
      insert = true, what = "insert" },
    { picture = "XXXXX", value = "hello", keys = { key.END, key.BS }, buffer = "helo ",
      position = 4, what = "End and Backspace" },
    { picture = "XXXXX", value = "hello", keys = { key.RIGHT, key.DEL, key.CTRL_U },
      buffer = "hello", position = 1, what = "Ctrl-U puts the get back" },
    { picture = "XXXXX", value = "hello", keys = { key.RIGHT, key.RIGHT, key.CTRL_Y },
      buffer = "he   ", position = 3, what = "Ctrl-Y blanks the rest" },
    { picture = "XXXXXXXXXXX", value = "hello world", keys = { key.CTRL_T }, buffer = "world      ",
      position = 1, what = "Ctrl-T deletes the word and the blanks after it" },
    { picture = "@R 999-9999", value = "", keys = { key.CTRL_T }, buffer = "   -    ",
      position = 1, what = "Ctrl-T before nothing but a literal stops" },
    { picture = "@R 999-9999", value = "", keys = { "1", key.LEFT, key.CTRL_T },
      buffer = "   -    ", position = 1, what = "Ctrl-T of the last word before a literal" },
    { picture = "XXXXXXXXXXX", value = "hello world", keys = { key.CTRL_RIGHT, key.RIGHT,
      key.CTRL_LEFT }, buffer = "hello world", position = 7, what = "words" },
    { picture = "L", value = false, keys = { "x", "y" }, buffer = "T", position = 1,
      how = "filled", what = "a logical takes Y as T" },
    { picture = "XXXX", value = "abcd", keys = { { 5, 12 }, "z" }, buffer = "abzd", position = 4,
      what = "a click in the get moves the cursor" },
    { picture = "XXXX", value = "abcd", keys = { key.CTRL_W }, buffer = "abcd", position = 1,
      how = "write", what = "Ctrl-W leaves the get" },
  }
  for _, case in ipairs(cases) do
    local settings = { insert = false }
    local editor, set_pointer = editor_of(case.value, case.picture, settings)
    local how = play(case.keys, function(code) return editor:press(code) end, set_pointer)
    t.eq(how, case.how, case.what .. ": how the get was left")
    t.eq(editor.get.buffer, case.buffer, case.what)
    t.eq(editor.position, case.position, case.what .. ": the position")
    t.eq(settings.insert, case.insert or false, case.what .. ": insert mode")
  end
end)

t.case("GET's model: the keys that leave a get, a click on another and the start column",
       function()
  local leaving = { [key.ENTER] = "enter", [key.UP] = "up", [key.SH_TAB] = "up",
                    [key.DOWN] = "down", [key.TAB] = "down", [key.PGUP] = "write",
                    [key.PGDN] = "write", [key.ESC] = "escape", [key.CTRL_HOME] = "top" }
  for code, how in pairs(leaving) do
    t.eq(editor_of("ab", nil):press(code), how, "key " .. code)
  end
  local first = get_model.new_get(2, 10, "aaa")
  local second = get_model.new_get(3, 20, "bbb")
  first:prepare()
  second:prepare()
  local row, col = 3, 21
  local editor = get_model.editor(first, { first, second }, nil, { insert = false },
                                  function() return row, col end)
  t.eq(table.concat({ editor:press(key.LBUTTONDOWN) }, ","), "2,21", "the other get and the column")
  t.eq(get_model.editor(second, { first, second }, 21, {}, nil).position, 2, "the start column")
  t.eq(editor_of("ab", "@R X-X", nil, 11).position, 1, "a start column on a literal")
end)

t.case("GET's model: leaving a get stores its value and asks VALID", function()
  local cases = {
    { value = "abc", keys = "x", how = "enter", valid = true, changed = true, stored = "xbc" },
    { value = "abc", keys = "x", how = "escape", valid = true, changed = false, stored = "abc",
      buffer = "abc", what = "Esc drops the change" },
    { value = "abc", keys = "", how = "down", valid = true, changed = false, stored = "abc",
      what = "no change, nothing stored" },
    { value = "abc", keys = "x", how = "enter", check = false, valid = false, changed = true,
      stored = "xbc", buffer = "xbc", what = "VALID refuses, the value is stored all the same" },
    { value = STOD("19940315"), keys = "9", how = "enter", valid = false, changed = false,
      stored = STOD("19940315"), what = "a date get with digits but no date stays" },
  }
  for _, case in ipairs(cases) do
    local asked = 0
    local get = get_model.new_get(1, 1, case.value, nil, case.check ~= nil and function()
      asked = asked + 1
      return case.check
    end or nil)
    get:prepare()
    local editor = get_model.editor(get, { get }, nil, { insert = false }, nil)
    play({ case.keys }, function(code) return editor:press(code) end)
    local valid, changed = get:leave(case.how)
    local what = case.what or case.how
    t.eq(valid, case.valid, what .. ": may leave")
    t.eq(changed, case.changed, what .. ": stored")
    t.eq(get.value, case.stored, what .. ": the value")
    if case.buffer then t.eq(get.buffer, case.buffer, what .. ": the buffer") end
    t.eq(asked, case.check ~= nil and 1 or 0, what .. ": VALID asked")
  end
end)

t.case("READ's model: the moves between the gets", function()
  local cases = {
    { from = 1, how = "enter", to = "2 1" },
    { from = 3, how = "enter", to = "4 1", what = "Enter past the last ends READ" },
    { from = 3, how = "down", to = "3 1", what = "Down on the last stays" },
    { from = 3, how = "down", exit = true, to = "4 1", what = "with READEXIT it ends" },
    { from = 1, how = "up", to = "1 1", what = "Up on the first stays" },
    { from = 1, how = "up", exit = true, to = "0 -1", what = "with READEXIT it ends" },
    { from = 2, how = "up", to = "1 -1" },
    { from = 3, how = "top", to = "1 1" },
    { from = 1, how = "write", to = "1 1", ends = true },
    { from = 2, how = "escape", to = "2 1", ends = true },
    { from = 1, how = 3, column = 12, to = "3 1", click = 12, what = "a click on the third" },
  }
  for _, case in ipairs(cases) do
    local reading = get_model.reading({ "a", "b", "c" }, { exit = case.exit or false })
    reading:go(case.from, 1)
    local what = case.what or (case.from .. " " .. case.how)
    t.eq(reading:follow(case.how, case.column), case.ends or false, what .. ": ends")
    t.eq(reading.position .. " " .. reading.direction, case.to, what)
    t.eq(reading:take_click(), case.click, what .. ": the click")
    t.eq(reading:take_click(), nil, what .. ": the click is taken once")
  end
  local reading = get_model.reading({ "a", "b", "c" }, { exit = false })
  reading:go(2, -1)
  reading:pass_over()
  t.eq(reading:get(), "a", "passed over upwards")
  reading:pass_over()
  t.eq(reading:get(), "a", "above the first: down again from the first")
  t.eq(reading.direction, 1)
  reading:go(3, 1)
  reading:pass_over()
  t.eq(reading:get(), nil, "passed over the last: READ ends")
end)

t.case("the models draw nothing", function()
  t.eq(pc.screen(), screen_before)
end)

t.finish()
