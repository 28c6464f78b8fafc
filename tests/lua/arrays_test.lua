-- The language's arrays in Lua: NIL elements that keep an array's length, the functions that
-- change an array in place or call a code block, and the value functions over Lua's own kinds.
local t = require("testing")

local function shown(array)
  local parts = {}
  for index = 1, #array do
    local value = array[index]
    parts[index] = type(value) == "table" and "{" .. shown(value) .. "}" or tostring(value)
  end
  return table.concat(parts, ",")
end

t.case("NIL elements keep an array's length, in and out of host functions", function()
  local made = ARRAY(3)
  t.eq(#made, 3, "ARRAY of 3")
  t.eq(made[2], NIL)
  t.eq(shown(ARRAY(2, 2)), "{NIL,NIL},{NIL,NIL}")
  t.eq(LEN({ 1, NIL, 3 }), 3)
  t.eq(ASCAN({ 1, NIL, 3 }, 3), 3, "the host function sees every element")
  t.eq(ATAIL({ 1, 2, NIL }), NIL)
  t.eq(VALTYPE(NIL), "U")
  t.truthy(EMPTY(NIL), "NIL is empty")
  t.eq(tostring(NIL), "NIL")
  t.eq(PADR(NIL, 2), "", "NIL has no text, as nil")
end)

t.case("the functions that change an array in place", function()
  local cases = {
    { function(a) return AADD(a, 4) end, { 1, 2, 3 }, "1,2,3,4", 4 },
    { function(a) return AADD(a, nil) end, { 1 }, "1,NIL", nil },
    { function(a) ASIZE(a, 5) end, { 1, 2 }, "1,2,NIL,NIL,NIL" },
    { function(a) ASIZE(a, 1) end, { 1, 2, 3 }, "1" },
    { function(a) ASIZE(a, 0) end, { 1, 2 }, "" },
    { function(a) ADEL(a, 2) end, { 1, 2, 3 }, "1,3,NIL" },
    { function(a) ADEL(a, 3) end, { 1, 2, 3 }, "1,2,NIL" },
    { function(a) ADEL(a, 4) end, { 1, 2, 3 }, "1,2,3" },       -- outside: unchanged
    { function(a) ADEL(a, 0) end, { 1, 2, 3 }, "1,2,3" },
    { function(a) AINS(a, 2) end, { 1, 2, 3 }, "1,NIL,2" },      -- the last drops off
    { function(a) AINS(a, 1) end, { 1 }, "NIL" },
    { function(a) AINS(a, 5) end, { 1, 2 }, "1,2" },
    { function(a) AFILL(a, 0) end, { 1, 2, 3 }, "0,0,0" },
    { function(a) AFILL(a, 0, 2) end, { 1, 2, 3 }, "1,0,0" },
    { function(a) AFILL(a, 0, 2, 1) end, { 1, 2, 3 }, "1,0,3" },
    { function(a) AFILL(a, 0, 2, 9) end, { 1, 2, 3 }, "1,0,0" },  -- within the array
    { function(a) AFILL(a, nil) end, { 1, 2 }, "NIL,NIL" },
    { function(a) AFILL(a, 0, 5) end, { 1, 2 }, "1,2" },
    { function(a) ASORT(a) end, { 3, 1, 2 }, "1,2,3" },
    { function(a) ASORT(a) end, { "b", "B", "a" }, "B,a,b" },    -- bytewise
    { function(a) ASORT(a, 2) end, { 3, 2, 1 }, "3,1,2" },
    { function(a) ASORT(a, 1, 2) end, { 3, 2, 1 }, "2,3,1" },
    { function(a) ASORT(a, nil, nil, function(x, y) return x > y end) end, { 1, 3, 2 }, "3,2,1" },
    { function(a) ASORT(a) end, { 2, "b", true, false, STOD("19940315"), 1, "a" },
      "a,b,03/15/94,false,true,1,2" },   -- by kind: C, D, L, N
    { function(a) ASORT(a, nil, nil, function() return true end) end, { 1, 2, 3 }, "3,2,1" },
  }
  for index, case in ipairs(cases) do
    local result = case[1](case[2])
    t.eq(shown(case[2]), case[3], "case " .. index)
    if #case == 4 then t.eq(result, case[4], "result of case " .. index) end
  end
end)

t.case("an array function given no array, or no block, is an error naming the parameter",
       function()
  t.fails("AADD: parameter 1 takes an array, not string", AADD, "x", 1)
  t.fails("AEVAL: parameter 2 takes a code block, not number", AEVAL, {}, 3)
  t.fails("ASORT: parameter 4 takes a code block, not string", ASORT, { 2, 1 }, 1, 2, "x")
  t.fails("ASIZE: parameter 1 takes an array, not NIL", ASIZE, NIL, 3)
end)

t.case("the returned array is the one given", function()
  local a = { 1, 2 }
  t.truthy(ASIZE(a, 3) == a and ADEL(a, 1) == a and AINS(a, 1) == a and AFILL(a, 0) == a and
           ASORT(a) == a and AEVAL(a, function() end) == a, "the same table")
end)

t.case("ASCAN, AEVAL and ACOPY over spans", function()
  local names = { "apple", "banana", "cherry", "banana" }
  t.eq(ASCAN(names, "banana"), 2)
  t.eq(ASCAN(names, "banana", 3), 4)
  t.eq(ASCAN(names, function(name) return name:sub(1, 1) == "c" end), 3)
  t.eq(ASCAN(names, function(name) return name == "banana" end, 3, 2), 4)
  t.eq(ASCAN(names, function() return 1 end), 0, "only .T. counts")
  t.eq(ASCAN(names, "kiwi"), 0)
  local seen = {}
  AEVAL(names, function(name, index) seen[#seen + 1] = index .. name:sub(1, 1) end, 2, 2)
  t.eq(table.concat(seen, " "), "2b 3c")
  local target = { 0, 0, 0 }
  ACOPY({ 1, 2, 3, 4 }, target, 2)
  t.eq(shown(target), "2,3,4")
  target = { 0, 0, 0 }
  ACOPY({ 1, 2, 3, 4 }, target, 1, 2, 3)
  t.eq(shown(target), "0,0,1", "no further than the target's length")
end)

t.case("ACLONE copies nested arrays, not objects or functions", function()
  local object = setmetatable({}, {})
  local original = { { 1, 2 }, object, print, NIL }
  local copy = ACLONE(original)
  t.truthy(copy ~= original and copy[1] ~= original[1], "arrays copied")
  t.truthy(copy[2] == object and copy[3] == print, "objects and functions kept")
  t.eq(shown(copy[1]) .. ";" .. tostring(copy[4]), "1,2;NIL")
  t.eq(ACLONE("x"), nil)
end)

t.case("VALTYPE, EMPTY, EVAL and TYPE of Lua's own kinds", function()
  t.eq(VALTYPE(function() end), "B")
  t.eq(VALTYPE(setmetatable({}, {})), "O")
  t.eq(VALTYPE({}), "A")
  t.eq(VALTYPE(nil), "U")
  t.truthy(EMPTY({}) and not EMPTY({ NIL }) and not EMPTY(print), "arrays and functions")
  t.eq(EVAL(function(a, b) return a + b end, 2, 3), 5)
  M.customer_name = "ALICE"     -- PUBLIC customer_name, customer_total
  M.customer_total = 12
  t.eq(TYPE("customer_name"), "C")
  t.eq(TYPE("customer_total * 2"), "N")
  t.eq(TYPE("no_such_variable"), "U")
  t.eq(TYPE("customer_name +"), "UE")
  t.eq(TYPE("SUBSTR(customer_name, 2)"), "C", "a run-time function is called")
  local called = false
  rawset(_G, "my_function", function() called = true return 1 end)
  t.eq(TYPE("my_function()"), "UI", "the program's own function is not called")
  t.truthy(not called, "not called")
  t.eq(TYPE("no_function()"), "UI")
  rawset(_G, "my_function", nil)
end)

t.finish()
