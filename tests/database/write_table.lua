-- Writes C:\PEOPLE.DBF (and its .DBT, and C:\BYNAME.NTX) from C:\RECORDS.TXT, a line a
-- record: name, age, price, joined (YYYYMMDD or nothing), active (T or F) and the name of the
-- file that holds the notes, separated by tabs. Records whose name starts with "-" are marked
-- deleted.
DBCREATE("C:\\PEOPLE", { { "NAME", "C", 20, 0 }, { "AGE", "N", 3, 0 }, { "PRICE", "N", 9, 2 },
                         { "JOINED", "D", 8, 0 }, { "ACTIVE", "L", 1, 0 },
                         { "NOTES", "M", 10, 0 } })
DBUSEAREA(true, nil, "C:\\PEOPLE", nil, true)
DBCREATEINDEX("C:\\BYNAME", "UPPER(NAME)")
for line in MEMOREAD("C:\\RECORDS.TXT"):gmatch("[^\n]+") do
  local name, age, price, joined, active, notes = line:match("^(.-)\t(.-)\t(.-)\t(.-)\t(.-)\t(.-)$")
  DBAPPEND()
  FIELDPUT(1, name)
  FIELDPUT(2, math.tointeger(tonumber(age)))
  FIELDPUT(3, tonumber(price))
  FIELDPUT(4, STOD(joined))
  FIELDPUT(5, active == "T")
  FIELDPUT(6, MEMOREAD("C:\\" .. notes))
  if name:sub(1, 1) == "-" then DBDELETE() end
end
DBCLOSEALL()
