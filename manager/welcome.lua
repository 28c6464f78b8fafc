-- The manager's first and last screens: the introduction (what the manager keeps, the
-- configuration it opened, where to find the keys) until a key or a click, and the goodbye.
-- Both are drawn on the page in the middle of the screen, so they fill any rows.
local ui = require("ui")

local welcome = {}

local intro_lines = {
  "Keeps a bulletin board's file areas: the FILES.BBS lists",
  "and the folders they describe, the uploads waiting, the",
  "users' statistics and the error and upload logs.",
  "",
  "■ list, tag, edit, move, rename and delete files with",
  "  their records, across areas and in bulk",
  "■ import uploads with the description inside each archive",
  "■ search every area; the users; the error log; the areas",
  "",
  "F1 on every screen tells its keys and its clicks.",
}

-- The introduction over the areas page until a key or a click anywhere; a turn of the wheel
-- is passed over.
function welcome.intro(app)
  local areas = #app:areas()
  ui.page("Welcome", " ~any key~ or a click continues")
  local top = ui.middle(5)
  ui.dialog(top, 9, top + 16, 70, "The file-area manager")
  for index, line in ipairs(intro_lines) do
    ui.say(top + 1 + index, 12, line, ui.colour.dialog)
  end
  -- The configuration's path is code page 437 bytes already.
  ATSAY(top + 13, 12, ui.fit(string.format("%s: %s", app.paths.config,
                                           ui.count(areas, "area")), 56), ui.colour.dialog)
  ui.centre(top + 15, 9, 70, "Press any key", ui.colour.dialog_frame)
  local saved = ui.areas_begin()
  ui.area(1, 0, 0, ui.last_row(), 79)
  -- Quiet: the clock stays as the page drew it, so the introduction looks the same however
  -- long it waits.
  ui.read_key_or_click({ quiet = true })
  ui.areas_end(saved)
end

-- The goodbye, shown for two seconds (or until a key).
function welcome.goodbye()
  ui.areas_clear()
  ui.page("Goodbye", "")
  local top = ui.middle(9)
  ui.dialog(top, 17, top + 5, 62, "Goodbye")
  ui.centre(top + 2, 17, 62, "The file-area manager has finished.", ui.colour.dialog)
  ui.centre(top + 3, 17, 62, "Every list and log is closed.", ui.colour.dialog)
  INKEY(2)
end

return welcome
