-- DBEDIT: the language's browse of the selected work area, a TBROWSEDB with the keys of a
-- browse and the program's user function.
local rt = require("doslayer.runtime")
local key = rt.key
local FCOUNT, FIELDNAME, FIELDPOS = FCOUNT, FIELDNAME, FIELDPOS
local FIELDGET, LASTREC = FIELDGET, LASTREC

-- The modes of the user function and its answers.
local modes = { idle = 0, hit_top = 1, hit_bottom = 2, empty = 3, exception = 4 }
local answers = { quit = 0, continue = 1, refresh = 2 }

-- The moves of the keys a browse handles itself.
local moves = {
  [key.DOWN] = "down", [key.UP] = "up", [key.PGDN] = "pageDown", [key.PGUP] = "pageUp",
  [key.CTRL_PGDN] = "goBottom", [key.CTRL_PGUP] = "goTop", [key.RIGHT] = "right",
  [key.LEFT] = "left", [key.HOME] = "home", [key.END] = "end", [key.CTRL_HOME] = "panHome",
  [key.CTRL_END] = "panEnd", [key.CTRL_LEFT] = "panLeft", [key.CTRL_RIGHT] = "panRight",
}

-- The item of a parameter for column `index`: the element of a table, or a text for every
-- column, or nil.
local function item(parameter, index)
  if type(parameter) == "table" then return parameter[index] end
  if type(parameter) == "string" then return parameter end
  return nil
end

-- The fields of the selected area, then the memory variables and the globals: what a column's
-- expression sees.
local field_environment = setmetatable({}, {
  __index = function(_, name)
    local position = FIELDPOS(name)
    if position > 0 then return FIELDGET(position) end
    local value = M[name]
    if value == nil then value = _G[name] end
    return value
  end,
})

-- A column's block: a function as it is; a field's name reads the field; any other text is an
-- expression in Lua's syntax over the fields, the memory variables and the globals.
local function block_of(column)
  if type(column) == "function" then return column end
  local position = FIELDPOS(column)
  if position > 0 then return function() return FIELDGET(position) end end
  local chunk, problem = load("return " .. column, "=DBEDIT", "t", field_environment)
  if chunk == nil then
    error("DBEDIT: the column " .. column .. " is no expression (" .. problem .. ")", 3)
  end
  return chunk
end

local function browse_of(top, left, bottom, right, columns, settings)
  local browse = TBROWSEDB(top, left, bottom, right)
  if type(columns) ~= "table" then
    columns = {}
    for position = 1, FCOUNT() do columns[position] = FIELDNAME(position) end
  end
  browse.headSep = type(settings.head_separators) == "string" and settings.head_separators or ""
  browse.colSep = type(settings.column_separators) == "string" and settings.column_separators or " "
  browse.footSep = type(settings.foot_separators) == "string" and settings.foot_separators or ""
  for index, column in ipairs(columns) do
    local heading = item(settings.headings, index)
    if heading == nil then heading = type(column) == "string" and column or "" end
    local browse_column = TBCOLUMNNEW(heading, block_of(column))
    browse_column.picture = item(settings.pictures, index)
    browse_column.footing = item(settings.footings, index) or ""
    if type(settings.head_separators) == "table" then
      browse_column.headSep = settings.head_separators[index]
    end
    if type(settings.column_separators) == "table" then
      browse_column.colSep = settings.column_separators[index]
    end
    if type(settings.foot_separators) == "table" then
      browse_column.footSep = settings.foot_separators[index]
    end
    browse:addColumn(browse_column)
  end
  return browse
end

-- DBEDIT([top], [left], [bottom], [right], [columns], [user function], [pictures], [headings],
-- [heading separators], [column separators], [footing separators], [footings]): browses the
-- selected work area in the window (default the screen). `columns` are field names,
-- expressions (Lua's syntax, over the fields) or functions (default: every field); the
-- pictures, headings (default the column's text), separators and footings are a table with
-- one a column or a text for all. The arrows, PgUp, PgDn, Ctrl-PgUp, Ctrl-PgDn, Home, End,
-- Ctrl-Home, Ctrl-End, Ctrl-Left and Ctrl-Right move. Without a user function Enter and Esc end
-- DBEDIT; with one (a function or the name of a global one), f(mode, column) is called with
-- mode 0 when the browse is stable and no key waits, 1 and 2 when a move hit the top or the
-- bottom, 3 while the area has no records, 4 for any other key (LASTKEY() tells it), and
-- answers 0 (end DBEDIT), 1 (go on) or 2 (read the records again and go on). Returns NIL.
function DBEDIT(top, left, bottom, right, columns, user_function, pictures, headings,
                head_separators, column_separators, foot_separators, footings)
  if type(user_function) == "string" then user_function = _G[user_function] end
  if type(user_function) ~= "function" then user_function = nil end
  local browse = browse_of(top, left, bottom, right, columns, {
    pictures = pictures, headings = headings, head_separators = head_separators,
    column_separators = column_separators, foot_separators = foot_separators,
    footings = footings,
  })
  -- The user function's answer for a mode; true when DBEDIT ends.
  local function ask(mode)
    local answer = user_function(mode, browse.colPos)
    if answer == answers.quit then return true end
    if answer == answers.refresh then browse:refreshAll() end
    return false
  end
  while true do
    while not browse:stabilize() and rt.NEXTKEY() == 0 do end
    if user_function and rt.NEXTKEY() == 0 then
      browse:forceStable()
      if ask(LASTREC() == 0 and modes.empty or modes.idle) then return nil end
      browse:forceStable()
    end
    local pressed = rt.wait_key()
    local move = moves[pressed]
    if move then
      browse[move](browse)
      if user_function and (browse.hitTop or browse.hitBottom) then
        browse:forceStable()
        if ask(browse.hitTop and modes.hit_top or modes.hit_bottom) then return nil end
      end
    elseif user_function then
      if ask(modes.exception) then return nil end
    elseif pressed == key.ENTER or pressed == key.ESC then
      return nil
    end
  end
end

rt.describe("DBEDIT", "[top], [left], [bottom], [right], [columns], [user function], " ..
            "[pictures], [headings], [heading, column, footing separators], [footings]",
            "NIL; browses the selected work area")
