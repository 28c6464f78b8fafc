-- Under --strict a macro that names no variable is reported, once for its line.
M.cWho = "Alice"
for _ = 1, 2 do MACRO("cMissing") end
assert(MACROTEXT("Hello &cWho. &cAlsoMissing") == "Hello Alice &cAlsoMissing")
