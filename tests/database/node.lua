-- One node of the two-node test (two_nodes_test.py): `setup` makes C:\SHARED.DBF with two
-- records; `A` and `B` then run at once on the same folder, each step waiting for the other's
-- marker file, and fail at the first result that is not the one the other node's locks give.
local role = arg[1]

local function expect(actual, expected, what)
  if actual ~= expected then
    error(string.format("node %s: %s gave %s, not %s", role, what, tostring(actual),
                        tostring(expected)), 2)
  end
end

local function signal(name) MEMOWRIT("C:\\" .. name .. ".MRK", role) end

local function wait_for(name)
  for _ = 1, 20000000 do
    if FILE("C:\\" .. name .. ".MRK") then return end
  end
  error("node " .. role .. " waited in vain for " .. name)
end

local function name_of() return (FIELDGET(1):gsub(" +$", "")) end

local steps = {}

function steps.setup()
  DBCREATE("C:\\SHARED", { { "NAME", "C", 20, 0 }, { "COUNT", "N", 5, 0 } })
  DBUSEAREA(true, nil, "C:\\SHARED")
  for _, name in ipairs({ "first", "second" }) do
    DBAPPEND()
    FIELDPUT(1, name)
    FIELDPUT(2, 0)
  end
  DBCLOSEALL()
end

function steps.A()
  DBUSEAREA(true, nil, "C:\\SHARED", nil, true)
  expect(NETERR(), false, "a shared USE")
  expect(RLOCK(), true, "RLOCK of record 1")
  FIELDPUT(1, "changed by A")
  DBCOMMIT()
  signal("A_LOCKED")
  wait_for("B_TRIED")
  DBUNLOCK()
  signal("A_FREED")
  wait_for("B_FLOCK")
  DBAPPEND()
  expect(NETERR(), true, "DBAPPEND while B holds FLOCK")
  DBGOTO(2)
  expect(RLOCK(), false, "RLOCK of record 2 while B holds FLOCK")
  DBUSEAREA(true, nil, "C:\\SHARED", "MINE", false)
  expect(NETERR(), true, "an EXCLUSIVE USE while B has the table open")
  expect(USED(), false, "the area of the refused USE")
  DBSELECTAREA("SHARED")
  signal("A_KEPT")
  wait_for("B_FREED")
  DBAPPEND()
  expect(NETERR(), false, "DBAPPEND once B let go")
  expect(RECNO(), 3, "the appended record")
  FIELDPUT(1, "appended by A")
  DBCLOSEALL()
  signal("A_DONE")
  wait_for("B_ALONE")
  DBUSEAREA(true, nil, "C:\\SHARED", nil, true)
  expect(NETERR(), true, "a shared USE while B has the table EXCLUSIVE")
  signal("A_OUT")
end

function steps.B()
  wait_for("A_LOCKED")
  DBUSEAREA(true, nil, "C:\\SHARED", nil, true)
  expect(RLOCK(), false, "RLOCK of record 1 while A holds it")
  expect(FLOCK(), false, "FLOCK while A holds a record")
  expect(DBRLOCK(2), true, "DBRLOCK of record 2")
  signal("B_TRIED")
  wait_for("A_FREED")
  DBGOTO(1)
  expect(RLOCK(), true, "RLOCK of record 1 once A let go")
  expect(name_of(), "changed by A", "record 1 read again under the lock")
  expect(FLOCK(), true, "FLOCK")
  signal("B_FLOCK")
  wait_for("A_KEPT")
  DBUNLOCK()
  signal("B_FREED")
  wait_for("A_DONE")
  expect(RECCOUNT(), 3, "RECCOUNT after A's append")
  DBGOBOTTOM()
  expect(name_of(), "appended by A", "the record A appended")
  DBCLOSEALL()
  DBUSEAREA(true, nil, "C:\\SHARED", nil, false)
  expect(NETERR(), false, "an EXCLUSIVE USE once A closed the table")
  signal("B_ALONE")
  wait_for("A_OUT")
  DBCLOSEALL()
end

steps[role]()
