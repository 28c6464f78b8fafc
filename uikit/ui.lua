-- The UI kit of doslayer's programs, as one table: the screen furniture the file-area manager
-- and the demo share, drawn through the layer's routines and the host run time on an 80-column
-- screen of 25 to 50 rows. Each part is a module of its own (below); this table holds the
-- names of them all, so a program writes `ui.say`, `ui.read`, `ui.list`. A program finds the
-- kit by putting the folder above it on package.path:
-- `package.path = folder .. "/../?.lua;" .. package.path`.
--
--   text       dos, frame, letter, say, fit, centre, edge_title, hint
--   colours    colour, define_colours, schemes, define_schemes, use_scheme, current_scheme
--   hot_areas  area, areas_begin, areas_end, areas_clear, forget_areas, area_of, area_at
--   rows       setup_rows, last_row, middle, fit_display, page, status, tick, refresh_rows
--   input      start_mouse, stop_mouse, read, read_key_or_click, wheel_code, wheel_rows
--   scroll     scroll_bar, text_window
--   list       list
--   popup      popup, dialog, panel, buttons, choose, show_stored_screen,
--              show_stored_screen_until_key
--   alerts     chirp, buzz, alert_failure, message
local ui = {}

local parts = { "text", "colours", "hot_areas", "rows", "input", "scroll", "list", "popup",
                "alerts" }

for _, part in ipairs(parts) do
  for name, value in pairs(require("uikit." .. part)) do
    if ui[name] ~= nil then error("uikit: two parts name " .. name, 0) end
    ui[name] = value
  end
end

return ui
