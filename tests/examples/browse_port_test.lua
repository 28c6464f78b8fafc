-- examples/lua/browse_port.lua, the table port the porting guide shows beside its original:
-- the members in name order with the current one highlighted, a record edited under its lock
-- and moving to its new place in the order, a record another node holds refused with an ALERT,
-- a member added; the table and its index as the port leaves them. Run with a fresh folder as
-- drive C:.
local root = arg[0]:match("^(.*)/tests/examples/[^/]*$") or "."
package.path = root .. "/tests/lua/?.lua;" .. package.path
local t = require("testing")

local legend = { [0x17] = ".", [0x70] = "h", [0x1F] = "W" }

local function browse() return dofile(root .. "/examples/lua/browse_port.lua") end
local function look(seen)
  return function() seen[#seen + 1] = { t.planes(3, 2, 7, 27, legend) } end
end
local function typed(text) return function() KEYBOARD(text) end end
local function keys(codes) return function() pc.type(codes) end end

local function members()
  FERASE("C:\\MEMBERS.DBF")
  FERASE("C:\\MEMBNAME.NTX")
  DBCREATE("C:\\MEMBERS", { { "NAME", "C", 20, 0 }, { "VISITS", "N", 5, 0 } })
  DBUSEAREA(true, nil, "C:\\MEMBERS")
  for _, member in ipairs({ { "dora", 4 }, { "Bert", 2 }, { "alice", 1 }, { "Carol", 3 } }) do
    DBAPPEND()
    FIELDPUT(1, member[1])
    FIELDPUT(2, member[2])
  end
  DBCLOSEALL()
end

local function row(name, visits) return string.format("%-20s%6d", name, visits) end

local function table_in_order()
  DBUSEAREA(true, nil, "C:\\MEMBERS", nil, true)
  DBSETINDEX("C:\\MEMBNAME")
  local names = {}
  DBGOTOP()
  while not EOF() do
    names[#names + 1] = FIELDGET(1):gsub(" +$", "") .. "=" .. FIELDGET(2)
    DBSKIP()
  end
  DBCLOSEALL()
  return table.concat(names, " ")
end

t.case("the members in name order; an edited record moves to its new place", function()
  members()
  local seen = {}
  t.drive({ look(seen), keys({ K.DOWN, K.DOWN }), look(seen), keys({ K.ENTER }),
            typed("zed" .. string.char(25, 13) .. "7" .. string.char(13)), look(seen),
            keys({ K.ESC }) }, browse)
  local blank = string.rep(" ", 26)
  t.eq(seen[1][1], t.lines(row("alice", 1), row("Bert", 2), row("Carol", 3), row("dora", 4), blank),
       "the names in order")
  t.eq(seen[1][2], t.lines(string.rep("h", 26), string.rep(".", 26), string.rep(".", 26),
                           string.rep(".", 26), string.rep(".", 26)), "the first highlighted")
  t.eq(seen[2][2], t.lines(string.rep(".", 26), string.rep(".", 26), string.rep("h", 26),
                           string.rep(".", 26), string.rep(".", 26)), "Down twice: the third")
  t.eq(seen[3][1], t.lines(row("Bert", 2), row("dora", 4), row("ZED", 7), blank, blank),
       "ZED after dora, still on the third row")
  t.eq(table_in_order(), "alice=1 Bert=2 dora=4 ZED=7")
end)

t.case("a record another node holds is refused; a member is added", function()
  members()
  local seen = {}
  local function hold()
    local before = SELECT()
    DBUSEAREA(true, nil, "C:\\MEMBERS", "OTHER", true)
    DBGOTO(3)  -- alice, the first in the order
    seen.locked = RLOCK()
    DBSELECTAREA(before)
  end
  local function release()
    DBSELECTAREA("OTHER")
    DBCLOSEAREA()
    DBSELECTAREA("MEMBERS")
  end
  t.drive({ hold, keys({ K.ENTER }), function() seen.alert = pc.screen() end, keys({ K.ENTER }),
            release, keys({ K.INS }), typed("eve" .. string.char(13) .. "9" .. string.char(13)),
            keys({ K.ESC }) }, browse)
  t.truthy(seen.locked, "the other area locked alice")
  t.truthy(seen.alert:find("Another node is changing alice", 1, true), seen.alert)
  t.eq(table_in_order(), "alice=1 Bert=2 Carol=3 dora=4 EVE=9")
end)

t.finish()
