-- browse_port.lua: BROWSE.PRG ported to Lua
local top, rows, row, key = 3, 10, 0, 0
local member = AREA("MEMBERS")

local function show()
  local record, back = RECNO(), 0
  while back < row do
    DBSKIP(-1)
    if BOF() then break end
    back = back + 1
  end
  row = back
  DBGOTO(record)
  DBSKIP(-row)
  for line = 0, rows - 1 do
    local text = EOF() and string.rep(" ", 26) or
                 member.NAME .. PADL(member.VISITS, 6)
    SAY(top + line, 2, text, RECNO() == record and "N/W" or "W/B")
    DBSKIP()
  end
  DBGOTO(record)
end

local function edit()
  if not RLOCK() then
    ALERT("Another node is changing " .. member.NAME:gsub(" +$", ""))
    return
  end
  local getlist = {}
  SAY(15, 2, "Name:  ")
  local name = GET(getlist, 15, 9, member.NAME, "@!")
  SAY(16, 2, "Visits:")
  local visits = GET(getlist, 16, 9, member.VISITS, "99999")
  READ(getlist)
  if UPDATED() then
    member.NAME = name.value
    member.VISITS = visits.value
    DBCOMMIT()
  end
  DBUNLOCK()
  SCROLL(15, 0, 16, 79)
end

if not FILE("C:\\MEMBERS.DBF") then
  DBCREATE("C:\\MEMBERS", { { "NAME", "C", 20, 0 },
                           { "VISITS", "N", 5, 0 } })
end
DBUSEAREA(true, nil, "C:\\MEMBERS", nil, true)
if NETERR() then
  ALERT("MEMBERS.DBF is in use")
  return
end
if not FILE("C:\\MEMBNAME.NTX") then
  DBCREATEINDEX("C:\\MEMBNAME", "UPPER(NAME)")
else
  DBSETINDEX("C:\\MEMBNAME")
end
DBGOTOP()
SETCOLOR("W/B,N/W")
CLS()
SAY(1, 2, "Name                Visits", "W+/B")
while key ~= K.ESC do
  show()
  key = INKEY(0)
  if key == K.DOWN then
    DBSKIP()
    if EOF() then
      DBSKIP(-1)
    else
      row = math.min(row + 1, rows - 1)
    end
  elseif key == K.UP then
    DBSKIP(-1)
    if not BOF() then row = math.max(row - 1, 0) end
  elseif key == K.ENTER and not EOF() then
    edit()
  elseif key == K.INS then
    DBAPPEND()
    if not NETERR() then edit() end
  end
end
DBCLOSEAREA()
CLS()
