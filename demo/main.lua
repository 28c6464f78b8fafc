-- The doslayer demo: a tour of the native routines on an 80 x 25 colour screen.
--
--   doslayer run --drive=D:demo/files demo/main.lua      (what `./dev run` starts)
--   doslayer run ... demo/main.lua --menu                 draws the main menu and stops
--
-- The introduction screen, then a main menu of push-buttons leading to the box gallery, the
-- help viewer and the file area (drive D:, the sample folder demo/files), and the goodbye
-- screen at the end (Esc or the Exit button). Written on the routines alone, as the
-- application itself uses them; the `pc` module is for tests and is not used here.

-- The UI kit (uikit/) stands beside this folder, in the tree and where it is installed.
local folder = debug.getinfo(1, "S").source:match("^@(.*)[/\\][^/\\]*$") or "."
package.path = folder .. "/../?.lua;" .. package.path

local ui = require("ui")
local buttons = require("buttons")
local gallery = require("gallery")
local help = require("help")
local files = require("files")

local stop_at_menu = false
for _, option in ipairs(arg or {}) do
  if option == "--menu" then stop_at_menu = true end
end

-- The colours the push-buttons take: black on green, the selected one bright white on green,
-- on a grey panel (CUA_TEXT's background), which gives their shadow dark grey on grey.
local function set_button_colours()
  CUA_TEXT("N/W")
  CUA_TITLE("N/G")
  CUA_HILITE("W+/G")
end

-- The introduction screen stays until a key or a click anywhere. It has no clock: the stored
-- screen has its own top and bottom rows.
local function introduction()
  ui.show_stored_screen_until_key(INTRO())
end

local menu = {
  { label = "Box gallery", hot = "B", note = "Frames, shadows, colours, an exploding box",
    run = gallery.run },
  { label = "Help viewer", hot = "H", note = "Formatted text in a window, scrolled by keys",
    run = help.run },
  { label = "File area", hot = "F", note = "Drive D: folders, file dates, a record lock",
    run = files.run },
  { label = "Introduction", hot = "I", note = "The introduction screen once more",
    run = introduction },
  { label = "Exit", hot = "E", note = "The goodbye screen, and back to DOS" },
}

local menu_top, menu_left, menu_bottom, menu_right = 3, 16, 21, 63

-- Lays the buttons out in a column in the middle of the panel, their labels centred to one
-- width.
for index, entry in ipairs(menu) do
  entry.label = PADC(entry.label, 16)
  entry.row = menu_top + 3 * index
  entry.column = 30
end

local function show_note(entry)
  ATSAY(menu_bottom - 1, menu_left + 2, PADC(entry.note, menu_right - menu_left - 3),
        ui.colour.dialog_note)
end

local function draw_menu(selected)
  ui.page("Main menu", "~↑↓~ or ~Tab~ move  ~Enter~ choose  ~B H F I E~ hot letters  ~Esc~ leave")
  ui.panel(menu_top, menu_left, menu_bottom, menu_right, "Main menu")
  ui.centre(menu_top + 1, menu_left, menu_right, "Arrows, Tab, a hot letter or the mouse",
            ui.colour.dialog_title)
  show_note(menu[selected])
end

-- The main menu until Exit or Esc. Each choice runs its screen as a pop-up, and the menu comes
-- back as it was: the screen is saved before (SAVE_SCRN) and restored after (REST_SCRN).
local function main_menu()
  local selected = 1
  -- The page is built in many steps; DISPBEGIN holds the screen until it is whole.
  DISPBEGIN()
  draw_menu(selected)
  buttons.draw_all(menu, selected)
  DISPEND()
  while true do
    local choice = buttons.choose(menu, { selected = selected, on_move = show_note })
    if not choice or not menu[choice].run then return end
    selected = choice
    ui.popup(menu[choice].run)
  end
end

local function goodbye()
  ui.show_stored_screen(GOODBYE())
  -- The terminal is given back when the program ends; the goodbye stays for two seconds, or
  -- until a key.
  INKEY(2)
end

VID_INIT()
SETCURSOR(0)  -- the demo has no input fields: a blinking cursor would only be in the way
set_button_colours()
if stop_at_menu then
  -- For a picture of the menu: no mouse pointer in the middle of it.
  draw_menu(1)
  buttons.draw_all(menu, 1)
  return
end
ui.start_mouse()
introduction()
main_menu()
goodbye()
ui.stop_mouse()
