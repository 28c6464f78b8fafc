-- The editor of MEMOEDIT without the screen: the text as paragraphs (hard lines, ended by CR LF)
-- and the display lines they wrap into, the cursor, the window's first line and column, insert
-- mode, and what each key does to them. memoedit.lua draws it and runs the user function.
--
--   local memo = model.new(text, { line_length = 20, tab_size = 4, height = 4, width = 20,
--                                  edit = true, pointer = function() return row, column end })
--   memo:press(code)   -- the key's action; the text when the key ends the editor
--
-- `pointer` gives the cell of the mouse pointer relative to the window's top left corner; it is
-- asked only when a left click is pressed. `confirm_abort`, when given, is asked whether Esc
-- may drop the changes (true: it may); it is asked only when the text changed.
local rt = require("doslayer.runtime")
local key = rt.key

local model = {}
package.loaded["doslayer.memoedit_model"] = model

-- The modes of the user function and its answers.
model.modes = { idle = 0, key = 1, key_after_change = 2, start = 3 }
model.answers = { default = 0, ignore = 32, data = 33, toggle_wrap = 34, toggle_scroll = 35 }

local soft_return = "\141\n"

-- A line with its tabs expanded to blanks up to the next tab stop.
local function expand_tabs(line, tab_size)
  local expanded = {}
  local column = 0
  for index = 1, #line do
    local c = line:sub(index, index)
    if c == "\t" then c = string.rep(" ", tab_size - column % tab_size) end
    expanded[#expanded + 1] = c
    column = column + #c
  end
  return table.concat(expanded)
end

-- The paragraphs of a text: split at CR LF (or a lone LF), soft returns removed, tabs expanded.
local function paragraphs_of(text, tab_size)
  text = text:gsub(soft_return, "")
  local paragraphs = {}
  for line in (text .. "\n"):gmatch("([^\n]*)\n") do
    paragraphs[#paragraphs + 1] = expand_tabs((line:gsub("\r$", "")), tab_size)
  end
  if #paragraphs > 1 and paragraphs[#paragraphs] == "" and text:sub(-1) == "\n" then
    paragraphs[#paragraphs] = nil
  end
  return paragraphs
end

-- The length of the first segment of `paragraph` from `start` when it is longer than `width`:
-- up to the last blank that fits (a blank just past the width hangs at the end of the line),
-- or the width in a longer word.
local function segment_length(paragraph, start, width)
  local piece = paragraph:sub(start, start + width)
  for index = width + 1, 1, -1 do
    if piece:sub(index, index) == " " then return index end
  end
  return width
end

-- Wraps one paragraph into segments of at most `width` characters, breaking after the last
-- blank that fits (the blank stays at the end of its line) or, in a word longer than the line,
-- at the width. Each segment is {start = offset from 1, length}.
local function wrap(paragraph, width)
  local segments = {}
  local start = 1
  while #paragraph - start + 1 > width do
    local length = segment_length(paragraph, start, width)
    segments[#segments + 1] = { start = start, length = length }
    start = start + length
  end
  segments[#segments + 1] = { start = start, length = #paragraph - start + 1 }
  return segments
end

local function is_word(c) return c ~= "" and c ~= " " end

local function printable(code) return code >= 32 and code < 256 end

local Memo = {}
Memo.__index = Memo

function model.new(text, settings)
  local memo = setmetatable({
    original = text,
    line_length = settings.line_length,
    tab_size = settings.tab_size,
    height = settings.height,
    width = settings.width,
    edit = settings.edit,
    pointer = settings.pointer,
    confirm_abort = settings.confirm_abort,
    paragraphs = paragraphs_of(text, settings.tab_size),
    lines = {},  -- the display lines: {paragraph, start, length}
    -- The cursor: a paragraph and a position in it (from 1, up to its length + 1).
    cursor_paragraph = 1,
    cursor_position = 1,
    first_line = 1,
    first_column = 0,
    insert = false,
    changed = false,
    wrap = true,     -- paragraphs wrap at the line length; off: each is one line
    scroll = false,  -- scroll mode: the arrows move the window with the cursor
  }, Memo)
  memo:layout()
  return memo
end

-- The segments of a paragraph: wrapped at the line length, or the whole paragraph when word
-- wrap is off.
function Memo:segments(paragraph)
  if not self.wrap then return { { start = 1, length = #paragraph } } end
  return wrap(paragraph, self.line_length)
end

function Memo:layout()
  self.lines = {}
  for index, paragraph in ipairs(self.paragraphs) do
    for _, segment in ipairs(self:segments(paragraph)) do
      self.lines[#self.lines + 1] = { paragraph = index, start = segment.start,
                                      length = segment.length }
    end
  end
end

-- The text with each wrap marked by a soft return and the paragraphs ended by CR LF.
function Memo:text()
  local out = {}
  for index, paragraph in ipairs(self.paragraphs) do
    local pieces = {}
    for _, segment in ipairs(self:segments(paragraph)) do
      pieces[#pieces + 1] = paragraph:sub(segment.start, segment.start + segment.length - 1)
    end
    out[index] = table.concat(pieces, soft_return)
  end
  return table.concat(out, "\r\n")
end

function Memo:paragraph()
  return self.paragraphs[self.cursor_paragraph]
end

-- The display line of the cursor (from 1) and its column in that line (from 0).
function Memo:line_of_cursor()
  local found = 1
  for index, line in ipairs(self.lines) do
    if line.paragraph == self.cursor_paragraph and line.start <= self.cursor_position then
      found = index
    end
    if line.paragraph > self.cursor_paragraph then break end
  end
  return found
end

function Memo:cursor_column()
  return self.cursor_position - self.lines[self:line_of_cursor()].start
end

-- Puts the cursor on display line `index` (cut to the text) at `column`, no further than the
-- line's end; on a line that wraps, no further than its last character.
function Memo:go_to_line(index, column)
  index = math.max(1, math.min(index, #self.lines))
  local line = self.lines[index]
  local limit = line.length
  local following = self.lines[index + 1]
  if self.wrap and following and following.paragraph == line.paragraph then
    limit = math.min(line.length - 1, self.line_length - 1)
  end
  self.cursor_paragraph = line.paragraph
  self.cursor_position = line.start + math.max(0, math.min(column, limit))
end

-- The start: the cursor on buffer row (from 1) and column (from 0), that place on window row and
-- column (from 0).
function Memo:place(buffer_row, buffer_column, window_row, window_column)
  self:go_to_line(buffer_row, buffer_column)
  self.first_line = math.max(1, self:line_of_cursor() - window_row)
  self.first_column = math.max(0, self:cursor_column() - window_column)
end

-- Scrolls the window so that the cursor is in it; returns the cursor's row and column in the
-- window (from 0).
function Memo:follow_cursor()
  local line_index, column = self:line_of_cursor(), self:cursor_column()
  if line_index < self.first_line then self.first_line = line_index end
  if line_index > self.first_line + self.height - 1 then
    self.first_line = line_index - self.height + 1
  end
  if column < self.first_column then self.first_column = column end
  if column > self.first_column + self.width - 1 then
    self.first_column = column - self.width + 1
  end
  return line_index - self.first_line, column - self.first_column
end

-- The text on window row `row` (from 0), cut or padded to the window's width.
function Memo:window_text(row)
  local line = self.lines[self.first_line + row]
  local shown = ""
  if line then
    shown = self.paragraphs[line.paragraph]:sub(line.start, line.start + line.length - 1)
  end
  return rt.fit(shown:sub(self.first_column + 1), self.width)
end

function Memo:set_paragraph(index, value)
  self.paragraphs[index] = value
  self.changed = true
  self:layout()
end

-- Types `characters` at the cursor, over the text after it unless in insert mode.
function Memo:insert_text(characters)
  local paragraph = self:paragraph()
  local before = paragraph:sub(1, self.cursor_position - 1)
  local after = paragraph:sub(self.cursor_position + (self.insert and 0 or #characters))
  self:set_paragraph(self.cursor_paragraph, before .. characters .. after)
  self.cursor_position = self.cursor_position + #characters
end

function Memo:join_with_next()
  local paragraphs = self.paragraphs
  if self.cursor_paragraph >= #paragraphs then return end
  paragraphs[self.cursor_paragraph] = paragraphs[self.cursor_paragraph]
      .. table.remove(paragraphs, self.cursor_paragraph + 1)
  self.changed = true
  self:layout()
end

-- The position after the word at `at` and the blanks after it.
function Memo:word_end(at)
  local paragraph = self:paragraph()
  while at <= #paragraph and is_word(paragraph:sub(at, at)) do at = at + 1 end
  while at <= #paragraph and not is_word(paragraph:sub(at, at)) do at = at + 1 end
  return at
end

-- Whether the cursor's display line is a whole paragraph.
function Memo:single_line(line_index)
  local line = self.lines[line_index]
  local before, after = self.lines[line_index - 1], self.lines[line_index + 1]
  return (before == nil or before.paragraph ~= line.paragraph)
      and (after == nil or after.paragraph ~= line.paragraph)
end

-- The keys that end the editor, with the text each gives. Esc after a change ends only when
-- `confirm_abort` (if any) agrees.
local endings = {
  [key.CTRL_W] = function(memo) return memo:text() end,
  [key.ESC] = function(memo)
    if memo.changed and memo.confirm_abort and not memo.confirm_abort() then return nil end
    return memo.original
  end,
}

-- The keys that move (and Ins), which work in view mode too.
local moves = {}

moves[key.LEFT] = function(memo)
  if memo.cursor_position > 1 then
    memo.cursor_position = memo.cursor_position - 1
  elseif memo.cursor_paragraph > 1 then
    memo.cursor_paragraph = memo.cursor_paragraph - 1
    memo.cursor_position = #memo:paragraph() + 1
  end
end

moves[key.RIGHT] = function(memo)
  if memo.cursor_position <= #memo:paragraph() then
    memo.cursor_position = memo.cursor_position + 1
  elseif memo.cursor_paragraph < #memo.paragraphs then
    memo.cursor_paragraph, memo.cursor_position = memo.cursor_paragraph + 1, 1
  end
end

-- A display line up or down (`step`), in the same column as far as the line goes.
local function line_step(step)
  return function(memo) memo:go_to_line(memo:line_of_cursor() + step, memo:cursor_column()) end
end
moves[key.UP], moves[key.DOWN] = line_step(-1), line_step(1)

moves[key.PGUP] = function(memo)
  memo.first_line = math.max(1, memo.first_line - memo.height)
  memo:go_to_line(memo:line_of_cursor() - memo.height, memo:cursor_column())
end

moves[key.PGDN] = function(memo)
  memo.first_line = math.max(1, math.min(memo.first_line + memo.height,
                                         #memo.lines - memo.height + 1))
  memo:go_to_line(memo:line_of_cursor() + memo.height, memo:cursor_column())
end

moves[key.HOME] = function(memo) memo:go_to_line(memo:line_of_cursor(), 0) end

moves[key.END] = function(memo)
  local line_index = memo:line_of_cursor()
  memo:go_to_line(line_index, memo.lines[line_index].length)
end

moves[key.CTRL_PGUP] = function(memo) memo:go_to_line(1, 0) end
moves[key.CTRL_PGDN] = function(memo)
  memo:go_to_line(#memo.lines, memo.lines[#memo.lines].length)
end
moves[key.CTRL_HOME] = function(memo) memo:go_to_line(memo.first_line, 0) end

moves[key.CTRL_LEFT] = function(memo)
  local paragraph = memo:paragraph()
  local at = memo.cursor_position - 1
  while at >= 1 and not is_word(paragraph:sub(at, at)) do at = at - 1 end
  while at >= 1 and is_word(paragraph:sub(at, at)) do at = at - 1 end
  memo.cursor_position = at + 1
end

moves[key.CTRL_RIGHT] = function(memo)
  memo.cursor_position = memo:word_end(memo.cursor_position)
end
moves[key.INS] = function(memo) memo.insert = not memo.insert end

moves[key.LBUTTONDOWN] = function(memo)
  local row, column = memo.pointer()
  if row >= 0 and row < memo.height and column >= 0 and column < memo.width then
    memo:go_to_line(memo.first_line + row, memo.first_column + column)
  end
end

-- The keys that change the text, which do nothing in view mode.
local edits = {}

edits[key.ENTER] = function(memo)
  if memo.insert then
    local paragraph = memo:paragraph()
    table.insert(memo.paragraphs, memo.cursor_paragraph + 1, paragraph:sub(memo.cursor_position))
    memo.paragraphs[memo.cursor_paragraph] = paragraph:sub(1, memo.cursor_position - 1)
    memo.changed = true
    memo:layout()
    memo.cursor_paragraph, memo.cursor_position = memo.cursor_paragraph + 1, 1
    return
  end
  local line_index = memo:line_of_cursor()
  if memo.lines[line_index + 1] == nil then
    memo.paragraphs[#memo.paragraphs + 1] = ""
    memo.changed = true
    memo:layout()
  end
  memo:go_to_line(line_index + 1, 0)
end

edits[key.BS] = function(memo)
  local paragraph, position = memo:paragraph(), memo.cursor_position
  if position > 1 then
    memo:set_paragraph(memo.cursor_paragraph,
                       paragraph:sub(1, position - 2) .. paragraph:sub(position))
    memo.cursor_position = position - 1
  elseif memo.cursor_paragraph > 1 then
    memo.cursor_paragraph = memo.cursor_paragraph - 1
    memo.cursor_position = #memo:paragraph() + 1
    memo:join_with_next()
  end
end

edits[key.DEL] = function(memo)
  local paragraph, position = memo:paragraph(), memo.cursor_position
  if position <= #paragraph then
    memo:set_paragraph(memo.cursor_paragraph,
                       paragraph:sub(1, position - 1) .. paragraph:sub(position + 1))
  else
    memo:join_with_next()
  end
end

edits[key.TAB] = function(memo)
  local column = memo.cursor_position - 1
  local saved = memo.insert
  memo.insert = true
  memo:insert_text(string.rep(" ", memo.tab_size - column % memo.tab_size))
  memo.insert = saved
end

-- Ctrl-Y: a paragraph of one line goes (unless it is the only one); else the line's text.
edits[key.CTRL_Y] = function(memo)
  local line_index = memo:line_of_cursor()
  if memo:single_line(line_index) and #memo.paragraphs > 1 then
    table.remove(memo.paragraphs, memo.cursor_paragraph)
    memo.changed = true
    memo:layout()
    memo:go_to_line(math.min(line_index, #memo.lines), 0)
    return
  end
  local line, paragraph = memo.lines[line_index], memo:paragraph()
  memo:set_paragraph(memo.cursor_paragraph, paragraph:sub(1, line.start - 1)
                     .. paragraph:sub(line.start + line.length))
  memo.cursor_position = line.start
end

edits[key.CTRL_T] = function(memo)
  local paragraph, position = memo:paragraph(), memo.cursor_position
  memo:set_paragraph(memo.cursor_paragraph,
                     paragraph:sub(1, position - 1) .. paragraph:sub(memo:word_end(position)))
end

local function type_character(memo, code) memo:insert_text(string.char(code)) end

-- In scroll mode an arrow moves the window by as much as it moved the cursor (as far as the
-- window can go), so the cursor keeps its place in the window; Left and Right only while the
-- cursor stays on its line.
local scrolling_keys = { [key.UP] = true, [key.DOWN] = true, [key.LEFT] = true,
                         [key.RIGHT] = true }

function Memo:scroll_with(line_before, column_before)
  local line_moved = self:line_of_cursor() - line_before
  self.first_line = math.max(1, math.min(self.first_line + line_moved,
                                         math.max(1, #self.lines - self.height + 1)))
  if line_moved == 0 then
    self.first_column = math.max(0, self.first_column + self:cursor_column() - column_before)
  end
end

-- Word wrap on or off (answer 34): the paragraphs are laid out again, the cursor stays in its
-- paragraph.
function Memo:toggle_wrap()
  self.wrap = not self.wrap
  self:layout()
  if self.wrap then self.first_column = 0 end
end

-- The action of a key; returns the text when the key ends the editor.
function Memo:press(code)
  local ending = endings[code]
  if ending then return ending(self) end
  if self.scroll and scrolling_keys[code] then
    local line_before, column_before = self:line_of_cursor(), self:cursor_column()
    moves[code](self)
    self:scroll_with(line_before, column_before)
    return nil
  end
  local action = moves[code]
  if action == nil then
    if not self.edit then return nil end
    action = edits[code] or (printable(code) and type_character) or nil
  end
  if action then action(self, code) end
  self.cursor_position = math.max(1, math.min(self.cursor_position, #self:paragraph() + 1))
  return nil
end

-- Keys that go to the user function before the editor acts on them: the endings, Ctrl-Y,
-- Ctrl-T, Ins and the keys the editor has no action for.
local asks_user = { [key.CTRL_W] = true, [key.ESC] = true, [key.CTRL_Y] = true,
                    [key.CTRL_T] = true, [key.INS] = true }
function model.configurable(code)
  if asks_user[code] then return true end
  return not (moves[code] or edits[code] or printable(code))
end

-- The answers that are no key: ignore the key, take it as text, and the two toggles.
local toggles = {
  [model.answers.toggle_wrap] = Memo.toggle_wrap,
  [model.answers.toggle_scroll] = function(memo) memo.scroll = not memo.scroll end,
}

-- Whether an answer of the user function is a key whose action is done.
local function key_answer(answer)
  return type(answer) == "number" and answer ~= model.answers.ignore
      and answer ~= model.answers.data and not toggles[answer]
end

-- The user function's answer at the start (mode 3): a key whose action is done, or a toggle
-- (34 word wrap, 35 scroll mode). Returns the text when it ends the editor.
function Memo:answer_start(answer)
  if toggles[answer] then
    toggles[answer](self)
    return nil
  end
  if key_answer(answer) then return self:press(answer) end
  return nil
end

-- The user function's answer to the key `code`: 0 its own action, 33 the key as text, 32
-- nothing, 34 and 35 their toggle, another key code that key's action. Returns the text when
-- it ends.
function Memo:answer_key(code, answer)
  if answer == model.answers.default then return self:press(code) end
  if answer == model.answers.data then
    if self.edit and code > 0 and code < 256 then self:insert_text(string.char(code)) end
    return nil
  end
  return self:answer_start(answer)
end

return model
