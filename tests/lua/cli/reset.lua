-- A routine call, a reset half a second later and another call, for the tests of pc.reset with
-- --trace and with --record; the program's own host functions (the archives') are there after
-- the reset.
ATSAY(0, 0, "before", 7)
pc.advance(500)
pc.reset()
ATSAY(1, 0, "after", 7)
assert(ARC_ERROR() == "", "the archive functions after the reset")
