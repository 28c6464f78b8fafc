-- MEMOEDIT([text] [, top] [, left] [, bottom] [, right] [, edit] [, user_function]
-- [, line_length] [, tab_size] [, buffer_row] [, buffer_column] [, window_row]
-- [, window_column]): a text editor in the window (default the whole screen). The text is held
-- as paragraphs (hard lines, ended by CR LF) that wrap at word boundaries within the line length
-- (default the window's width); the text returned marks each wrap with a soft carriage return
-- (8Dh 0Ah), as the language does, and soft returns in the text given are taken out and the
-- paragraph wrapped again. Tabs in the text given become blanks to the next tab stop.
--
-- Keys: the arrows, Ctrl-Left/Ctrl-Right (word), Home/End (line), PgUp/PgDn (window),
-- Ctrl-PgUp/Ctrl-PgDn (start and end of the text), Ctrl-Home (top of the window), Enter (a new
-- line in insert mode; the start of the next line otherwise), Backspace, Del, Tab (blanks to the
-- next tab stop), Ctrl-Y (deletes the line), Ctrl-T (deletes the word to the right), Ins or Ctrl-V
-- (insert or overwrite; the cursor takes the insert shape in insert mode), Ctrl-W (ends and
-- returns the edited text; Ctrl-End has the same code) and Esc (ends and returns the text as it
-- was given). A left click in the window puts the cursor there. With `edit` false the text can
-- only be viewed. SETKEY functions run in the wait, with "" as the variable name.
--
-- The user function is called as f(mode, line, column): mode 3 once at the start (again while it
-- answers other than 0), 0 when no key is waiting, 1 or 2 (2 once the text changed) for Ctrl-W,
-- Esc, Ctrl-Y, Ctrl-T, Ins and keys the editor does not know. It answers 0 (the key's own
-- action), 32 (ignore the key), 33 (take the key as text), 34 (word wrap on or off), 35 (scroll
-- mode on or off), or a key code whose action is done.
--
-- With the scoreboard on (SET SCOREBOARD), the top row shows "<insert>" in insert mode, and Esc
-- after a change asks "Abort Edit? (Y/N)" there.
local rt = require("doslayer.runtime")
local model = require("doslayer.memoedit_model")
local modes = model.modes

-- With the scoreboard on, Esc after a change asks on the scoreboard "Abort Edit? (Y/N)": Y (either
-- case) drops the changes, any other key goes on editing. With it off, Esc just ends.
local abort_question = "Abort Edit? (Y/N)"
local function confirm_abort()
  if not rt.settings.scoreboard then return true end
  rt.scoreboard(abort_question)
  local answer = rt.wait_key("")
  rt.scoreboard(string.rep(" ", #abort_question))
  return answer == string.byte("Y") or answer == string.byte("y")
end

-- The settings of the editor from MEMOEDIT's arguments: the window, edit, the user function
-- (nil when there is none), the line length, the tab size, and the colour of the text.
local function settings_of(top, left, bottom, right, edit, user_function, line_length, tab_size)
  top, left = tonumber(top) or 0, tonumber(left) or 0
  bottom, right = tonumber(bottom) or rt.MAXROW(), tonumber(right) or rt.MAXCOL()
  if edit == nil then edit = true end
  if type(user_function) == "string" then user_function = _G[user_function] end
  if type(user_function) ~= "function" then user_function = nil end
  local height, width = bottom - top + 1, right - left + 1
  return {
    top = top, left = left, height = height, width = width, edit = edit,
    user_function = user_function,
    line_length = math.max(1, tonumber(line_length) or width),
    tab_size = math.max(1, tonumber(tab_size) or 4),
    pointer = function()
      local row, col = rt.mouse_cell()
      return row - top, col - left
    end,
    confirm_abort = confirm_abort,
    colour = rt.colour(1),
  }
end

-- An editor on the screen: the model, the settings, and the insert mode the cursor's shape
-- shows.
local Session = {}
Session.__index = Session

-- Draws the window's lines in the standard colour and puts the cursor on its cell.
function Session:show()
  local settings = self.settings
  local row, column = self.memo:follow_cursor()
  rt.DISPBEGIN()
  for window_row = 0, self.memo.height - 1 do
    rt.SAY(settings.top + window_row, settings.left, self.memo:window_text(window_row),
           settings.colour)
  end
  rt.SETPOS(settings.top + row, settings.left + column)
  rt.DISPEND()
end

-- The cursor takes the insert shape whenever insert mode changed, and with the scoreboard on
-- "<insert>" shows there in insert mode (blanks in overwrite mode).
function Session:after_action()
  if self.memo.insert ~= self.shape_insert then
    self.shape_insert = self.memo.insert
    rt.SETCURSOR(self.shape_insert and 2 or 1)
    if rt.settings.scoreboard then rt.scoreboard(self.shape_insert and "<insert>" or "        ") end
  end
end

function Session:call_user(mode)
  return self.settings.user_function(mode, self.memo:line_of_cursor(), self.memo:cursor_column())
end

-- At the start the user function configures the editor: each answer but 0 is a key whose
-- action is done (Ins starts in insert mode), and it is asked again until it answers 0. A
-- function that answers nothing asks for nothing. Returns the text when an answer ended it.
function Session:configure()
  local result
  while self.settings.user_function and result == nil do
    local answer = self:call_user(modes.start)
    if answer == nil or answer == model.answers.default then break end
    result = self.memo:answer_start(answer)
    self:after_action()
    self:show()
  end
  return result
end

-- Waits for a key (the user function is called while none is waiting) and acts on it, through
-- the user function for the keys it configures; returns the text when the key ended the editor.
function Session:next_key()
  local memo, user_function = self.memo, self.settings.user_function
  if user_function and rt.NEXTKEY() == 0 then
    self:call_user(modes.idle)
    self:show()
  end
  local pressed = rt.wait_key("")
  local result
  if user_function and model.configurable(pressed) then
    local mode = memo.changed and modes.key_after_change or modes.key
    result = memo:answer_key(pressed, self:call_user(mode))
  else
    result = memo:press(pressed)
  end
  self:after_action()
  if result == nil then self:show() end
  return result
end

-- Runs the editor on the screen until a key ends it; gives the text.
local function run(memo, settings)
  local session = setmetatable({ memo = memo, settings = settings, shape_insert = false }, Session)
  session:show()
  local result = session:configure()
  while result == nil do result = session:next_key() end
  if session.shape_insert and rt.settings.scoreboard then rt.scoreboard("        ") end
  return result
end

function MEMOEDIT(text, top, left, bottom, right, edit, user_function, line_length, tab_size,
                  buffer_row, buffer_column, window_row, window_column)
  local settings = settings_of(top, left, bottom, right, edit, user_function, line_length,
                               tab_size)
  local memo = model.new(type(text) == "string" and text or "", settings)
  memo:place(tonumber(buffer_row) or 1, tonumber(buffer_column) or 0,
             tonumber(window_row) or 0, tonumber(window_column) or 0)
  local cursor_before = rt.SETCURSOR(1)
  local result = run(memo, settings)
  rt.SETCURSOR(cursor_before)
  return result
end

-- As `doslayer routines` lists them.
rt.describe("MEMOEDIT", "[text] [, top, left, bottom, right] [, edit] [, user function] " ..
            "[, line length] [, tab size] [, buffer row, column] [, window row, column]",
            "character: the text edited")
