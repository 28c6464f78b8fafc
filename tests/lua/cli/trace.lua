-- A few calls for the --trace test: a routine with a call-back, one whose DOS call fails and
-- records the error, a host function.
VID_INIT()
ATSAY(0, 0, "hi", 0x1F)
CHDIR("NO_SUCH")
PADR("x", 3)
