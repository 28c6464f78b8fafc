-- Alt-C in a wait state ends the program while SET CANCEL is on (at first).
local getlist = {}
GET(getlist, 5, 10, "ab")
pc.type({ K.ALT_C })
READ(getlist)
error("READ went on after Alt-C")
