-- ADIR([pattern] [, names] [, sizes] [, dates] [, times] [, attributes]): the number of files that
-- match the pattern (default "*.*"). Each table given is filled from its first element with the
-- matching entries' names, sizes, dates, times and attribute letters, no further than its
-- length, as the language fills arrays without resizing them. With an attributes table,
-- hidden, system and directory entries count as well.
local rt = require("doslayer.runtime")

function ADIR(pattern, names, sizes, dates, times, attributes)
  local rows = DIRECTORY(pattern, attributes ~= nil and "HSD" or "")
  local columns = { names, sizes, dates, times, attributes }
  for column = 1, 5 do
    local target = columns[column]
    if type(target) == "table" then
      for index = 1, math.min(#target, #rows) do target[index] = rows[index][column] end
    end
  end
  return #rows
end

-- As `doslayer routines` lists them.
rt.describe("ADIR", "[pattern] [, names] [, sizes] [, dates] [, times] [, attributes]",
            "numeric: the matching files; the tables given filled in place")
