-- A first box: a framed window with a shadow on a cleared screen, a title in its top edge and
-- two lines of text; any key closes it and the screen under it comes back.
--   doslayer run first_box.lua
VID_INIT()
SETCOLOR("W/B")
CLS()
SAY(24, 0, "The screen under the box", "GR+/B")

-- SAVE_SCRN keeps the rectangle the box and its shadow will cover (the shadow falls one row
-- below and one column right of the frame: position 3, as on the numeric keypad).
local saved = SAVE_SCRN(8, 20, 15, 60)
local frame = TOCP437("╔═╗║╝═╚║ ")
ABOX(8, 20, 14, 59, frame, COLOR2ATT("W+/B"), COLOR2ATT("W/B"), 3, COLOR2ATT("N+/N"))
ATSAY(8, 34, TOCP437("╡ doslayer ╞"), COLOR2ATT("W+/B"))
ATSAY(10, 23, "A box drawn by ABOX, and its shadow.", COLOR2ATT("GR+/B"))
ATSAY(12, 23, "Press any key.", COLOR2ATT("W/B"))

local key = INKEY(0)
REST_SCRN(saved)
SAY(23, 0, "The box closed with key " .. key)
