-- Without --printer, LPT1 has no printer: ISPRINTER says so, and printing is a run-time error.
assert(not ISPRINTER(), "no printer")
SET(_SET_DEVICE, "PRINTER")
assert(DEVPOS(0, 0) == nil, "no movement at the top of the page prints nothing")
SAY(0, 0, "a report")
