-- The light-bar menu of MENU TO without the screen: the prompts (each with its place, text and
-- message), the current one, and what each key and click does. menu.lua draws it and waits.
--
--   local menu = model.new(prompts, { initial = 1, wrap = false,
--                                     pointer = function() return row, column end })
--   local result = menu:press(code)   -- the prompt chosen (0: none) when the key ends the menu
local rt = require("doslayer.runtime")
local key = rt.key

local model = {}
package.loaded["doslayer.menu_model"] = model

local Menu = {}
Menu.__index = Menu

-- prompts: a list of { row, col, text, message }; settings: initial (the prompt highlighted
-- first; one outside the list is 1), wrap (Up on the first goes to the last and Down on the last
-- to the first), pointer (the screen cell of the mouse pointer, asked on a left click).
function model.new(prompts, settings)
  local initial = math.tointeger(settings.initial)
  if initial == nil or initial < 1 or initial > #prompts then initial = 1 end
  return setmetatable({ prompts = prompts, current = initial, wrap = settings.wrap,
                        pointer = settings.pointer }, Menu)
end

function Menu:step(by)
  local target = self.current + by
  if target < 1 then target = self.wrap and #self.prompts or 1 end
  if target > #self.prompts then target = self.wrap and 1 or #self.prompts end
  self.current = target
end

-- The hot letter of a prompt: its first character that is not a blank, in upper case.
local function hot_letter(text)
  return (text:match("%S") or ""):upper()
end

-- The prompt under the screen cell, or nil.
function Menu:prompt_at(row, col)
  for index, prompt in ipairs(self.prompts) do
    if row == prompt.row and col >= prompt.col and col < prompt.col + #prompt.text then
      return index
    end
  end
  return nil
end

local function previous(menu) menu:step(-1) end
local function following(menu) menu:step(1) end
local function choose(menu) return menu.current end

-- The keys of the menu: each moves the highlight or ends the menu with its result.
local handlers = {
  [key.UP] = previous, [key.LEFT] = previous,
  [key.DOWN] = following, [key.RIGHT] = following,
  [key.HOME] = function(menu) menu.current = 1 end,
  [key.END] = function(menu) menu.current = #menu.prompts end,
  [key.ENTER] = choose, [key.PGUP] = choose, [key.PGDN] = choose,
  [key.ESC] = function() return 0 end,
  [key.LBUTTONDOWN] = function(menu)
    local chosen = menu:prompt_at(menu.pointer())
    if chosen then
      menu.current = chosen
      return chosen
    end
  end,
}

-- The key's action; the prompt chosen (0 for Esc) when it ends the menu. A letter chooses the
-- first prompt whose hot letter it is, at once.
function Menu:press(code)
  local handler = handlers[code]
  if handler then return handler(self) end
  if code >= 32 and code < 256 then
    local letter = string.char(code):upper()
    for index, prompt in ipairs(self.prompts) do
      if hot_letter(prompt.text) == letter then
        self.current = index
        return index
      end
    end
  end
  return nil
end
