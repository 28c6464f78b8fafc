-- A first box: a double frame with a shadow below-right, a title and a line of text, until a
-- key is pressed.
--   doslayer run examples/lua/first_box.lua
VID_INIT()
local frame = pc.cp437("╔═╗║╝═╚║ ")  -- corners and edges clockwise from the top-left, the fill
ABOX(0, 0, 24, 79, pc.cp437("░░░░░░░░░"), 0x17, 0x17, 0)  -- the background
ABOX(8, 20, 14, 59, frame, COLOR2ATT("W+/B"), COLOR2ATT("W/B"), 3, 8)  -- shadow 3: below-right
ATSAY(8, 33, pc.cp437("╡ first box ╞"), COLOR2ATT("W+/B"))
ATSAY(11, 26, "Rows and columns count from 0.", COLOR2ATT("GR+/B"))
ATSAY(13, 30, "Press any key to leave", COLOR2ATT("W/B"))
INKEY(0)
