-- The language's array functions that change an array in place or call a code block, and the
-- value functions that must see Lua's own kinds (functions, objects, the NIL value): they work
-- on the caller's table itself, which a host function (given a copy) cannot. An array is a
-- table of elements 1..#t; the language's NIL in it is the global NIL, so it keeps its length.
local rt = require("doslayer.runtime")
local host_ascan, host_valtype, host_empty, host_len = ASCAN, VALTYPE, EMPTY, LEN

-- A parameter that must be an array (a table) or a code block (a function): another kind is a
-- run-time error naming the function and the parameter, as the language's argument error is.
local kind_words = { A = "an array", B = "a code block" }
local function expects(name, position, value, want)
  local fits = (want == "A" and type(value) == "table") or
               (want == "B" and type(value) == "function")
  if not fits then
    error(string.format("%s: parameter %d takes %s, not %s", name, position, kind_words[want],
                        value == NIL and "NIL" or type(value)), 3)
  end
end
rt.expects = expects

-- A value to store in an array: Lua's nil becomes NIL.
local function element(value)
  if value == nil then return NIL end
  return value
end
rt.element = element

-- The first and last position of `count` elements from `start` (defaults 1 and the rest) in
-- an array of `size`, kept within it.
local function span(size, start, count)
  start = math.max(math.tointeger(start) or 1, 1)
  local last = size
  if count ~= nil and count ~= NIL then last = math.min(size, start - 1 + math.floor(count)) end
  return start, last
end

-- AADD(array, value): appends the value; returns it.
function AADD(array, value)
  expects("AADD", 1, array, "A")
  array[#array + 1] = element(value)
  return value
end

-- ASIZE(array, size): grows the array with NIL or cuts it to the size; returns the array.
function ASIZE(array, size)
  expects("ASIZE", 1, array, "A")
  size = math.max(math.floor(size or 0), 0)
  for index = #array + 1, size do array[index] = NIL end
  for index = #array, size + 1, -1 do array[index] = nil end
  return array
end

-- Shifts array[position..] by one, `down` towards the end (the last element drops off, NIL at
-- the position: AINS) or up (the element at the position goes, NIL at the end: ADEL); the
-- length stays. A position outside the array changes nothing. Returns the array.
local function shift(name, array, position, down)
  expects(name, 1, array, "A")
  local size = #array
  position = math.tointeger(position)
  if position == nil or position < 1 or position > size then return array end
  if down then
    for index = size, position + 1, -1 do array[index] = array[index - 1] end
    array[position] = NIL
  else
    for index = position, size - 1 do array[index] = array[index + 1] end
    array[size] = NIL
  end
  return array
end

-- ADEL(array, position): removes the element, moves the rest up and puts NIL at the end.
function ADEL(array, position) return shift("ADEL", array, position, false) end

-- AINS(array, position): moves the elements from the position down and puts NIL there.
function AINS(array, position) return shift("AINS", array, position, true) end

-- AFILL(array, value [, start] [, count]): the value in count elements from start, within the
-- array. Returns the array.
function AFILL(array, value, start, count)
  expects("AFILL", 1, array, "A")
  local first, last = span(#array, start, count)
  for index = first, last do array[index] = element(value) end
  return array
end

-- ASCAN(array, value or function [, start] [, count]): with a function, the first element it
-- gives .T. for (called with the element); with a value, the first that = it (the host
-- function). 0 when none.
function ASCAN(array, wanted, start, count)
  if type(wanted) ~= "function" then return host_ascan(array, wanted, start, count) end
  local first, last = span(#array, start, count)
  for index = first, last do
    if wanted(array[index]) == true then return index end
  end
  return 0
end

-- AEVAL(array, function [, start] [, count]): calls function(element, index) for each element
-- of the span. Returns the array.
function AEVAL(array, block, start, count)
  expects("AEVAL", 1, array, "A")
  expects("AEVAL", 2, block, "B")
  local first, last = span(#array, start, count)
  for index = first, last do block(array[index], index) end
  return array
end

-- ACOPY(source, target [, start] [, count] [, target start]): copies elements into target,
-- no further than its length. Returns the target.
function ACOPY(source, target, start, count, target_start)
  expects("ACOPY", 1, source, "A")
  expects("ACOPY", 2, target, "A")
  local first, last = span(#source, start, count)
  local to = math.max(math.tointeger(target_start) or 1, 1)
  for index = first, last do
    if to > #target then break end
    target[to] = source[index]
    to = to + 1
  end
  return target
end

local function is_array(value)
  return type(value) == "table" and getmetatable(value) == nil
end

-- ACLONE(array): a copy in which every nested array is copied too; other values (objects,
-- functions) are the same ones. NIL for anything but an array.
function ACLONE(array)
  if not is_array(array) then return nil end
  local copy = {}
  for index = 1, #array do
    local value = array[index]
    copy[index] = is_array(value) and ACLONE(value) or value
  end
  return copy
end

function ATAIL(array)
  if type(array) ~= "table" or #array == 0 then return nil end
  return array[#array]
end

function LEN(value)
  if type(value) == "table" then return #value end
  return host_len(value)
end

-- VALTYPE: B for a function (a code block), O for an object (a table with a metatable), U for
-- NIL; the host's letter for the rest.
function VALTYPE(value)
  if type(value) == "function" then return "B" end
  if type(value) == "table" and getmetatable(value) ~= nil then return "O" end
  if value == NIL then return "U" end
  return host_valtype(value)
end

function EMPTY(value)
  if type(value) == "table" then return #value == 0 end
  if type(value) == "function" then return false end
  return host_empty(value)
end

-- EVAL(block, ...): the block called with the arguments.
function EVAL(block, ...)
  expects("EVAL", 1, block, "B")
  return block(...)
end

-- The order of two elements for ASORT without a function: values of one kind by their value
-- (.F. before .T.), of different kinds by kind (C, D, L, N, then the rest).
local kind_rank = { C = 1, D = 2, L = 3, N = 4 }
local function ascending(a, b)
  local kind_a, kind_b = VALTYPE(a), VALTYPE(b)
  if kind_a ~= kind_b then return (kind_rank[kind_a] or 9) < (kind_rank[kind_b] or 9) end
  if kind_a == "L" then return not a and b end
  if kind_a == "C" or kind_a == "N" or kind_a == "D" then return a < b end
  return false
end

-- A stable merge sort of array[first..last] by `before`: an order function that is not a
-- strict order still ends (table.sort would raise "invalid order function").
local function merge_sort(array, first, last, before)
  if last <= first then return end
  local middle = (first + last) // 2
  merge_sort(array, first, middle, before)
  merge_sort(array, middle + 1, last, before)
  local merged, left, right = {}, first, middle + 1
  while left <= middle and right <= last do
    if before(array[right], array[left]) == true then
      merged[#merged + 1] = array[right]
      right = right + 1
    else
      merged[#merged + 1] = array[left]
      left = left + 1
    end
  end
  for index = left, middle do merged[#merged + 1] = array[index] end
  for index = right, last do merged[#merged + 1] = array[index] end
  for offset = 1, #merged do array[first + offset - 1] = merged[offset] end
end

-- ASORT(array [, start] [, count] [, order]): sorts the span in place, ascending or by
-- order(a, b), true when a comes before b. Returns the array.
function ASORT(array, start, count, order)
  expects("ASORT", 1, array, "A")
  if order ~= nil then expects("ASORT", 4, order, "B") end
  local first, last = span(#array, start, count)
  merge_sort(array, first, last, order or ascending)
  return array
end

-- Whether `fn` is one of the run time's functions (a host function, a routine or a bundled
-- chunk's) rather than the program's own.
local function is_runtime_function(fn)
  if type(fn) ~= "function" then return false end
  local info = debug.getinfo(fn, "S")
  return info.what == "C" or (info.source:sub(1, 1) == "=" and info.source:sub(-4) == ".lua")
end
rt.is_runtime_function = is_runtime_function

-- As `doslayer routines` lists them.
rt.describe("AADD", "array, value",
            "the value, appended")
rt.describe("ASIZE", "array, size",
            "array: grown with NIL or cut")
rt.describe("ADEL", "array, position",
            "array: the element removed, NIL at the end")
rt.describe("AINS", "array, position",
            "array: NIL inserted, the last element dropped")
rt.describe("AFILL", "array, value [, start] [, count]",
            "array: the value in the span")
rt.describe("AEVAL", "array, function [, start] [, count]",
            "array; the function called with each element and its index")
rt.describe("ACOPY", "source, target [, start] [, count] [, target start]",
            "array: the target, the span copied in")
rt.describe("ASORT", "array [, start] [, count] [, order]",
            "array: the span sorted in place")
rt.describe("EVAL", "function [, arguments...]",
            "the function's result")
