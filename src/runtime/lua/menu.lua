-- @ row, col PROMPT text MESSAGE message and MENU TO variable: a light-bar menu of the prompts
-- given since the last MENU TO. __ATPROMPT shows a prompt and adds it to the menu; __MENUTO
-- highlights one prompt at a time in the enhanced colour (the others in the standard one) and
-- shows its message on the SET MESSAGE row (centred with SET MCENTER), until a key or a click
-- chooses one. menu_model.lua holds what the keys do.
local rt = require("doslayer.runtime")
local model = require("doslayer.menu_model")

local pending = {}
rt.on_reset(function() pending = {} end)

-- __ATPROMPT(row, col, prompt [, message]): the prompt in the standard colour, the cursor after
-- it; it joins the next menu. Returns NIL.
function __ATPROMPT(row, col, prompt, message)
  prompt = tostring(prompt or "")
  pending[#pending + 1] = { row = row, col = col, text = prompt,
                            message = type(message) == "string" and message or nil }
  rt.SAY(row, col, prompt, rt.colour(1))
  return nil
end

local function draw(menu, message_row, centre)
  rt.DISPBEGIN()
  for index, prompt in ipairs(menu.prompts) do
    rt.SAY(prompt.row, prompt.col, prompt.text, rt.colour(index == menu.current and 2 or 1))
  end
  if message_row > 0 then
    local width = rt.MAXCOL() + 1
    local message = menu.prompts[menu.current].message or ""
    rt.SAY(message_row, 0, string.rep(" ", width), rt.colour(1))
    local col = centre and math.max(0, (width - #message) // 2) or 0
    rt.SAY(message_row, col, message, rt.colour(1))
  end
  local current = menu.prompts[menu.current]
  rt.SETPOS(current.row, current.col)
  rt.DISPEND()
end

-- __MENUTO(variable [, name]): the menu of the prompts given since the last call; the result is
-- the number of the prompt chosen, 0 for Esc or when there are none. `variable` is the number
-- of the prompt highlighted first (one outside the menu is 1) or a set-get function of the
-- variable (called with no argument it gives the value, with one it stores the result).
-- `name` is the variable's name that SETKEY functions receive. The prompts are taken at the
-- start, so a SETKEY function may build a menu of its own.
function __MENUTO(variable, name)
  local prompts = pending
  pending = {}
  local getset = type(variable) == "function" and variable or nil
  local initial = getset and getset() or variable
  local result = 0
  if #prompts > 0 then
    local menu = model.new(prompts, { initial = initial, wrap = rt.settings.wrap,
                                      pointer = rt.mouse_cell })
    local message_row, centre = rt.settings.message_row, rt.settings.message_centre
    while true do
      draw(menu, message_row, centre)
      local chosen = menu:press(rt.wait_key(name))
      if chosen then
        result = chosen
        break
      end
    end
  end
  if getset then getset(result) end
  return result
end

-- As `doslayer routines` lists them.
rt.describe("__ATPROMPT", "row, column, prompt [, message]",
            "NIL; @ ... PROMPT: a prompt of the next menu")
rt.describe("__MENUTO", "variable [, name]",
            "numeric: MENU TO: the prompt chosen, 0 for Esc")
