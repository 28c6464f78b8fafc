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
-- action), 32 (ignore the key), 33 (take the key as text), or a key code whose action is done.
local rt = require("doslayer.runtime")
local key = rt.key

local ME_IDLE, ME_UNKEY, ME_UNKEYX, ME_INIT = 0, 1, 2, 3
local ME_DEFAULT, ME_IGNORE, ME_DATA = 0, 32, 33
local soft_return = "\141\n"

-- The paragraphs of a text: split at CR LF (or a lone LF), soft returns removed, tabs expanded.
local function paragraphs_of(text, tab_size)
  text = text:gsub(soft_return, "")
  local paragraphs = {}
  for line in (text .. "\n"):gmatch("([^\n]*)\n") do
    line = line:gsub("\r$", "")
    local expanded = {}
    for index = 1, #line do
      local c = line:sub(index, index)
      if c == "\t" then
        local column = #table.concat(expanded)
        expanded[#expanded + 1] = string.rep(" ", tab_size - column % tab_size)
      else
        expanded[#expanded + 1] = c
      end
    end
    paragraphs[#paragraphs + 1] = table.concat(expanded)
  end
  if #paragraphs > 1 and paragraphs[#paragraphs] == "" and text:sub(-1) == "\n" then
    paragraphs[#paragraphs] = nil
  end
  return paragraphs
end

-- Wraps one paragraph into segments of at most `width` characters, breaking after the last
-- blank that fits (the blank stays at the end of its line) or, in a word longer than the line,
-- at the width. Each segment is {start = offset from 1, length}.
local function wrap(paragraph, width)
  local segments = {}
  local start = 1
  while #paragraph - start + 1 > width do
    local piece = paragraph:sub(start, start + width)
    local cut = nil
    for index = width + 1, 1, -1 do
      if piece:sub(index, index) == " " then
        cut = index
        break
      end
    end
    -- A blank just past the width hangs at the end of the full line.
    local length = cut or width
    segments[#segments + 1] = { start = start, length = length }
    start = start + length
  end
  segments[#segments + 1] = { start = start, length = #paragraph - start + 1 }
  return segments
end

function MEMOEDIT(text, top, left, bottom, right, edit, user_function, line_length, tab_size,
                  buffer_row, buffer_column, window_row, window_column)
  local original = type(text) == "string" and text or ""
  top, left = tonumber(top) or 0, tonumber(left) or 0
  bottom, right = tonumber(bottom) or rt.MAXROW(), tonumber(right) or rt.MAXCOL()
  if edit == nil then edit = true end
  if type(user_function) == "string" then user_function = _G[user_function] end
  if type(user_function) ~= "function" then user_function = nil end
  local height, width = bottom - top + 1, right - left + 1
  line_length = math.max(1, tonumber(line_length) or width)
  tab_size = math.max(1, tonumber(tab_size) or 4)

  local paragraphs = paragraphs_of(original, tab_size)
  local lines = {}  -- the display lines: {paragraph, start, length}
  local function layout()
    lines = {}
    for index, paragraph in ipairs(paragraphs) do
      for _, segment in ipairs(wrap(paragraph, line_length)) do
        lines[#lines + 1] = { paragraph = index, start = segment.start, length = segment.length }
      end
    end
  end
  layout()

  -- The cursor: a paragraph and a position in it (from 1, up to its length + 1).
  local cursor_paragraph, cursor_position = 1, 1
  local first_line, first_column = 1, 0
  local insert = false
  local changed = false

  local function line_of_cursor()
    local found = 1
    for index, line in ipairs(lines) do
      if line.paragraph == cursor_paragraph and line.start <= cursor_position then found = index end
      if line.paragraph > cursor_paragraph then break end
    end
    return found
  end
  local function cursor_column()
    return cursor_position - lines[line_of_cursor()].start
  end
  local function go_to_line(index, column)
    index = math.max(1, math.min(index, #lines))
    local line = lines[index]
    local limit = line.length
    local following = lines[index + 1]
    if following and following.paragraph == line.paragraph then
      limit = math.min(line.length - 1, line_length - 1)
    end
    cursor_paragraph = line.paragraph
    cursor_position = line.start + math.max(0, math.min(column, limit))
  end

  -- The start position from the buffer row and column (from 1 and 0).
  go_to_line(tonumber(buffer_row) or 1, tonumber(buffer_column) or 0)
  first_line = math.max(1, line_of_cursor() - (tonumber(window_row) or 0))
  first_column = math.max(0, cursor_column() - (tonumber(window_column) or 0))

  local standard = rt.colour(1)
  local function show()
    local line_index, column = line_of_cursor(), cursor_column()
    if line_index < first_line then first_line = line_index end
    if line_index > first_line + height - 1 then first_line = line_index - height + 1 end
    if column < first_column then first_column = column end
    if column > first_column + width - 1 then first_column = column - width + 1 end
    rt.DISPBEGIN()
    for row = 0, height - 1 do
      local line = lines[first_line + row]
      local shown = ""
      if line then
        shown = paragraphs[line.paragraph]:sub(line.start, line.start + line.length - 1)
      end
      rt.SAY(top + row, left, rt.fit(shown:sub(first_column + 1), width), standard)
    end
    rt.SETPOS(top + line_index - first_line, left + column - first_column)
    rt.DISPEND()
  end

  local function set_paragraph(index, value)
    paragraphs[index] = value
    changed = true
    layout()
  end
  local function insert_text(characters)
    local paragraph = paragraphs[cursor_paragraph]
    local before = paragraph:sub(1, cursor_position - 1)
    local after = paragraph:sub(cursor_position + (insert and 0 or #characters))
    set_paragraph(cursor_paragraph, before .. characters .. after)
    cursor_position = cursor_position + #characters
  end
  local function join_with_next()
    if cursor_paragraph >= #paragraphs then return end
    paragraphs[cursor_paragraph] = paragraphs[cursor_paragraph]
        .. table.remove(paragraphs, cursor_paragraph + 1)
    changed = true
    layout()
  end
  local function is_word(c) return c ~= "" and c ~= " " end

  local function the_text()
    local out = {}
    for index, paragraph in ipairs(paragraphs) do
      local pieces = {}
      for _, segment in ipairs(wrap(paragraph, line_length)) do
        pieces[#pieces + 1] = paragraph:sub(segment.start, segment.start + segment.length - 1)
      end
      out[index] = table.concat(pieces, soft_return)
    end
    return table.concat(out, "\r\n")
  end

  -- The action of a key; returns the text when the key ends the editor.
  local function act(pressed)
    local paragraph = paragraphs[cursor_paragraph]
    local line_index = line_of_cursor()
    if pressed == key.ctrl_w then
      return the_text()
    elseif pressed == key.esc then
      return original
    elseif pressed == key.left then
      if cursor_position > 1 then
        cursor_position = cursor_position - 1
      elseif cursor_paragraph > 1 then
        cursor_paragraph = cursor_paragraph - 1
        cursor_position = #paragraphs[cursor_paragraph] + 1
      end
    elseif pressed == key.right then
      if cursor_position <= #paragraph then
        cursor_position = cursor_position + 1
      elseif cursor_paragraph < #paragraphs then
        cursor_paragraph, cursor_position = cursor_paragraph + 1, 1
      end
    elseif pressed == key.up then
      go_to_line(line_index - 1, cursor_column())
    elseif pressed == key.down then
      go_to_line(line_index + 1, cursor_column())
    elseif pressed == key.pgup then
      first_line = math.max(1, first_line - height)
      go_to_line(line_index - height, cursor_column())
    elseif pressed == key.pgdn then
      first_line = math.max(1, math.min(first_line + height, #lines - height + 1))
      go_to_line(line_index + height, cursor_column())
    elseif pressed == key.home then
      go_to_line(line_index, 0)
    elseif pressed == key["end"] then
      go_to_line(line_index, lines[line_index].length)
    elseif pressed == key.ctrl_pgup then
      go_to_line(1, 0)
    elseif pressed == key.ctrl_pgdn then
      go_to_line(#lines, lines[#lines].length)
    elseif pressed == key.ctrl_home then
      go_to_line(first_line, 0)
    elseif pressed == key.ctrl_left then
      local at = cursor_position - 1
      while at >= 1 and not is_word(paragraph:sub(at, at)) do at = at - 1 end
      while at >= 1 and is_word(paragraph:sub(at, at)) do at = at - 1 end
      cursor_position = at + 1
    elseif pressed == key.ctrl_right then
      local at = cursor_position
      while at <= #paragraph and is_word(paragraph:sub(at, at)) do at = at + 1 end
      while at <= #paragraph and not is_word(paragraph:sub(at, at)) do at = at + 1 end
      cursor_position = at
    elseif pressed == key.ins then
      insert = not insert
      rt.SETCURSOR(insert and 2 or 1)
    elseif pressed == key.left_down then
      local row, col = rt.mouse_cell()
      if row >= top and row <= bottom and col >= left and col <= right then
        go_to_line(first_line + row - top, first_column + col - left)
      end
    elseif not edit then
      return nil
    elseif pressed == key.enter then
      if insert then
        table.insert(paragraphs, cursor_paragraph + 1, paragraph:sub(cursor_position))
        paragraphs[cursor_paragraph] = paragraph:sub(1, cursor_position - 1)
        changed = true
        layout()
        cursor_paragraph, cursor_position = cursor_paragraph + 1, 1
      else
        local following = lines[line_index + 1]
        if following == nil then
          paragraphs[#paragraphs + 1] = ""
          changed = true
          layout()
        end
        go_to_line(line_index + 1, 0)
      end
    elseif pressed == key.bs then
      if cursor_position > 1 then
        set_paragraph(cursor_paragraph,
                      paragraph:sub(1, cursor_position - 2) .. paragraph:sub(cursor_position))
        cursor_position = cursor_position - 1
      elseif cursor_paragraph > 1 then
        cursor_paragraph = cursor_paragraph - 1
        cursor_position = #paragraphs[cursor_paragraph] + 1
        join_with_next()
      end
    elseif pressed == key.del then
      if cursor_position <= #paragraph then
        set_paragraph(cursor_paragraph,
                      paragraph:sub(1, cursor_position - 1) .. paragraph:sub(cursor_position + 1))
      else
        join_with_next()
      end
    elseif pressed == key.tab then
      local column = cursor_position - 1
      local saved = insert
      insert = true
      insert_text(string.rep(" ", tab_size - column % tab_size))
      insert = saved
    elseif pressed == key.ctrl_y then
      local line = lines[line_index]
      local single = (lines[line_index - 1] == nil or lines[line_index - 1].paragraph ~= line.paragraph)
          and (lines[line_index + 1] == nil or lines[line_index + 1].paragraph ~= line.paragraph)
      if single and #paragraphs > 1 then
        table.remove(paragraphs, cursor_paragraph)
        changed = true
        layout()
        go_to_line(math.min(line_index, #lines), 0)
      else
        set_paragraph(cursor_paragraph, paragraph:sub(1, line.start - 1)
                      .. paragraph:sub(line.start + line.length))
        cursor_position = line.start
      end
    elseif pressed == key.ctrl_t then
      local at = cursor_position
      while at <= #paragraph and is_word(paragraph:sub(at, at)) do at = at + 1 end
      while at <= #paragraph and not is_word(paragraph:sub(at, at)) do at = at + 1 end
      set_paragraph(cursor_paragraph, paragraph:sub(1, cursor_position - 1) .. paragraph:sub(at))
    elseif pressed >= 32 and pressed < 256 then
      insert_text(string.char(pressed))
    end
    cursor_position = math.max(1, math.min(cursor_position, #paragraphs[cursor_paragraph] + 1))
    return nil
  end

  -- Keys that go to the user function before the editor acts on them.
  local function configurable(pressed)
    if pressed == key.ctrl_w or pressed == key.esc or pressed == key.ctrl_y
        or pressed == key.ctrl_t or pressed == key.ins then
      return true
    end
    local known = { key.left, key.right, key.up, key.down, key.pgup, key.pgdn, key.home,
                    key["end"], key.ctrl_pgup, key.ctrl_pgdn, key.ctrl_home, key.ctrl_left,
                    key.ctrl_right, key.enter, key.bs, key.del, key.tab, key.left_down }
    for _, each in ipairs(known) do if pressed == each then return false end end
    return not (pressed >= 32 and pressed < 256)
  end
  local function call_user(mode)
    local line_index = line_of_cursor()
    return user_function(mode, line_index, cursor_column())
  end

  local cursor_before = rt.SETCURSOR(1)
  show()
  local result
  -- At the start the user function configures the editor: each answer but 0 is a key whose
  -- action is done (Ins starts in insert mode), and it is asked again until it answers 0. A
  -- function that answers nothing asks for nothing.
  while user_function and result == nil do
    local answer = call_user(ME_INIT)
    if answer == nil or answer == ME_DEFAULT then break end
    if type(answer) == "number" and answer ~= ME_IGNORE and answer ~= ME_DATA and answer ~= 34
        and answer ~= 35 then
      result = act(answer)
    end
    show()
  end
  while result == nil do
    if user_function and rt.NEXTKEY() == 0 then
      call_user(ME_IDLE)
      show()
    end
    local pressed = rt.wait_key("")
    if user_function and configurable(pressed) then
      local answer = call_user(changed and ME_UNKEYX or ME_UNKEY)
      if answer == ME_DEFAULT then
        result = act(pressed)
      elseif answer == ME_DATA then
        if edit and pressed > 0 and pressed < 256 then
          insert_text(string.char(pressed))
        end
      elseif answer ~= ME_IGNORE and type(answer) == "number" and answer ~= 34
          and answer ~= 35 then
        result = act(answer)
      end
    else
      result = act(pressed)
    end
    if result == nil then show() end
  end
  rt.SETCURSOR(cursor_before)
  return result
end
