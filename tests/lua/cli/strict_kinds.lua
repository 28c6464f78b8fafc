-- Under --strict a standard function given a value of another kind is reported, once a line;
-- the call goes on with the function's default ("" for a string it cannot read).
for _ = 1, 2 do assert(SUBSTR(123, 1) == "") end
assert(STR("12") == "" and LEN(5) == 0)
assert(SUBSTR("abc", 2, nil) == "bc", "NIL is no kind: the default")
