-- The demo's screen furniture: the UI kit (uikit/) in the demo's colours, with its name on
-- the title row and the lights at the right of the status row.
local ui = require("uikit.ui")

-- The kit's colours give a blue desk, grey dialogs and panels with a dark shadow, a cyan title
-- row and a grey status row with red hot keys; the demo adds its own.
ui.define_colours({
  dialog_title = 0x71,  -- blue on grey: a line of a panel that names what is in it
  dialog_note = 0x78,   -- dark grey on grey
  window = 0x1F,        -- bright white on blue
  window_frame = 0x1B,  -- light cyan on blue
  button_hot = 0x2E,    -- yellow on green: the hot letter of a push-button
})

ui.setup_rows({
  title = "≡ doslayer demo",
  lights = { row = "status", column = 65, shift = "Shift", scroll = "Scroll" },
})

return ui
