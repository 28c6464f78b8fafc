-- Prints every record of the table named on the command line, a line a record: the record
-- number, D for a deleted record (else -), and each field: character and memo fields as hex
-- digits of their bytes, numbers as Lua writes them, dates as DTOS, logicals as T or F.
local function hex(bytes)
  return (bytes:gsub(".", function(c) return string.format("%02X", c:byte()) end))
end

local shown = {
  C = hex, M = hex, N = tostring, D = function(value) return DTOS(value) end,
  L = function(value) return value and "T" or "F" end,
}

DBUSEAREA(true, nil, arg[1], nil, true, true)
local structure = DBSTRUCT()
DBGOTOP()
while not EOF() do
  local parts = { tostring(RECNO()), DELETED() and "D" or "-" }
  for position, field in ipairs(structure) do
    parts[#parts + 1] = shown[field[2]](FIELDGET(position))
  end
  print(table.concat(parts, "\t"))
  DBSKIP()
end
DBCLOSEALL()
