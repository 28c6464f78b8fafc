-- The manager's screen furniture: the UI kit (uikit/) in the manager's colours and colour
-- schemes, with its name and the lights on the title row, and the retry-or-cancel of a change
-- of the data layer while another node holds its lock.
local dosfile = require("dosfile")
local ui = require("uikit.ui")

ui.define_colours({
  list_frame = 0x1F,    -- bright white on blue
  list_head = 0x1E,     -- yellow on blue: column heads
  tagged = 0x1A,        -- light green on blue: a tagged row
  offline = 0x17,       -- grey on blue: an offline record
  new = 0x1D,           -- light magenta on blue: a file no record lists
  details = 0x30,       -- black on cyan: the details pane
  details_frame = 0x3F, -- bright white on cyan
  progress = 0x2F,      -- bright white on green: the done part of a progress bar
  help = 0x1F,          -- bright white on blue
})

-- The colour schemes the configuration screen offers: each changes some of the colours (the
-- first is the colours as defined).
ui.define_schemes({
  { name = "blue", label = "Blue desk, blue lists" },
  { name = "black", label = "Black desk, black lists", colours = {
    desk = 0x08, list = 0x07, list_frame = 0x0F, list_head = 0x0E, tagged = 0x0A,
    offline = 0x08, new = 0x0D, bar = 0x08, thumb = 0x0F, clock = 0x0F, help = 0x0F } },
  { name = "grey", label = "Grey lists, cyan pane", colours = {
    desk = 0x78, list = 0x70, list_frame = 0x7F, list_head = 0x71, tagged = 0x72,
    offline = 0x78, new = 0x75, bar = 0x78, thumb = 0x70, highlight = 0x1F, clock = 0x70,
    help = 0x70 } },
})

ui.setup_rows({
  title = "≡ File areas",
  lights = { row = 0, column = 56, shift = "SHIFT", scroll = "SCRL" },
})

-- Runs a change of the data layer. While another node holds a lock (DOS error 33) the user is
-- asked to retry or cancel; another failure is shown with the error log's words. Returns
-- true and the change's results, or false and the failure.
function ui.change(work)
  while true do
    local results = table.pack(pcall(work))
    if results[1] then return table.unpack(results, 1, results.n) end
    local failure = results[2]
    if not dosfile.is_failure(failure) then error(failure, 0) end
    local message = ui.message(failure):gsub(";", ",")
    if failure.code == 33 then
      local answer = ui.alert_failure(ui.dos("Another node is using this now.;" .. message),
                                      { "Retry", "Cancel" })
      if answer ~= 1 then return false, failure end
    else
      ui.alert_failure(ui.dos(message))
      return false, failure
    end
  end
end

return ui
