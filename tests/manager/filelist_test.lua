-- FILES.BBS parsing and saving: every kind of line is recognised, and a list saved after an
-- edit differs from the original only in the lines of the records edited.
--
--   doslayer run --frontend=headless filelist_test.lua
local root = arg[0]:match("^(.*)/tests/manager/[^/]*$") or "."
package.path = root .. "/tests/lua/?.lua;" .. root .. "/manager/?.lua;" .. package.path
local t = require("testing")
local filelist = require("filelist")

-- A hand-made list with every kind of line: a header and a rule, blank lines, plain records,
-- sized records (two date spellings), download counters, continuations indented, with "|"
-- and with "+", CP437 bytes (box drawing, accented letters), a line ended by LF alone, a
-- comment between records, a final line without a line end and an end-of-file mark.
local hand_made = table.concat({
  "\205\205\205 Utilities \205\205\205\r\n",
  "------------------------------------------\r\n",
  "\r\n",
  "PKZ204G.EXE  [07] Archiver, the \130lite version\r\n",
  "             second line, indented\r\n",
  "             | third line, with a bar\r\n",
  "LIST90H.ZIP  File viewer for text files\r\n",
  "+ continued with a plus\r\n",
  "  \r\n",
  "; a comment between records\r\n",
  "QEDIT.ZIP      123456  03-15-93  [12] Quick editor\r\n",
  "                                  its second line\r\n",
  "4DOS.ZIP        98765  12/31/1995  Command shell\n",
  "-- end of utilities --\r\n",
  "LAST.TXT     no line end on the last record\r\n",
  "\26",
})

t.case("saving an untouched list gives its bytes back", function()
  t.eq(filelist.parse(hand_made):bytes(), hand_made)
end)

t.case("each kind of line is read as what it is", function()
  local list = filelist.parse(hand_made)
  local records = list:records()
  local expected = {
    { name = "PKZ204G.EXE", downloads = 7, sized = false, lines = 3,
      first = "Archiver, the \130lite version", last = "third line, with a bar" },
    { name = "LIST90H.ZIP", sized = false, lines = 2, first = "File viewer for text files",
      last = "continued with a plus" },
    { name = "QEDIT.ZIP", downloads = 12, sized = true, size = 123456, year = 1993, lines = 2,
      first = "Quick editor", last = "its second line" },
    { name = "4DOS.ZIP", sized = true, size = 98765, year = 1995, lines = 1,
      first = "Command shell" },
    { name = "LAST.TXT", sized = false, lines = 1, first = "no line end on the last record" },
  }
  t.eq(#records, #expected, "records")
  for index, want in ipairs(expected) do
    local record = records[index]
    t.eq(record.name, want.name, "name " .. index)
    t.eq(record.downloads, want.downloads, want.name .. " downloads")
    t.eq(record.sized, want.sized, want.name .. " sized")
    t.eq(record.size, want.size, want.name .. " size")
    t.eq(record.date and record.date.year, want.year, want.name .. " year")
    t.eq(#record.description, want.lines, want.name .. " lines")
    t.eq(record.description[1], want.first, want.name .. " first line")
    t.eq(record.description[#record.description], want.last or want.first, want.name .. " last")
  end
end)

t.case("first words that are records and words that are not", function()
  local cases = {
    { "GAME.ZIP", true }, { "A", true }, { "README", true }, { "NAME.", false },
    { "TOOLONGNAME.ZIP", false }, { "A.ZIPX", false }, { "----", false }, { "==", false },
    { "-A-.ZIP", true }, { "A.B.C", false }, { "HI~1.TXT", true }, { "\130T\130.TXT", false },
    { "Games", false }, { "game.zip", true }, { "ReadMe", false },
  }
  for _, case in ipairs(cases) do
    t.eq(filelist.is_record_name(case[1]), case[2], case[1])
  end
end)

-- The lines of a text, with their endings.
local function lines_of(bytes)
  local lines = {}
  for line in bytes:gmatch("[^\n]*\n?") do
    if line ~= "" then lines[#lines + 1] = line end
  end
  return lines
end

-- The lines of `after` that are not in `before` at the same place once the changed stretch
-- is taken out: compares the common head and tail and returns the middle of each.
local function changed_middle(before, after)
  local a, b = lines_of(before), lines_of(after)
  local head = 0
  while head < #a and head < #b and a[head + 1] == b[head + 1] do head = head + 1 end
  local tail = 0
  while tail < #a - head and tail < #b - head and a[#a - tail] == b[#b - tail] do
    tail = tail + 1
  end
  local removed, added = {}, {}
  for index = head + 1, #a - tail do removed[#removed + 1] = a[index] end
  for index = head + 1, #b - tail do added[#added + 1] = b[index] end
  return removed, added
end

t.case("an edit changes only the lines of the record edited", function()
  local edits = {
    { what = "a counter", name = "PKZ204G.EXE",
      change = function(record) record.downloads = 8 end,
      removed = 3, added = { "PKZ204G.EXE  [08] Archiver, the \130lite version\r\n",
                             "             second line, indented\r\n",
                             "             third line, with a bar\r\n" } },
    { what = "a sized record's description", name = "QEDIT.ZIP",
      change = function(record) record.description = { "Quick editor 2.0" } end,
      removed = 2, added = { "QEDIT.ZIP      123456  03-15-93  [12] Quick editor 2.0\r\n" } },
    { what = "the last record", name = "LAST.TXT",
      change = function(record) record.description = { "now", "two lines" } end,
      removed = 1, added = { "LAST.TXT     now\r\n", "             two lines\r\n" } },
  }
  for _, edit in ipairs(edits) do
    local list = filelist.parse(hand_made)
    local record = list:find(edit.name)
    edit.change(record)
    list:touch(record)
    local removed, added = changed_middle(hand_made, list:bytes())
    t.eq(#removed, edit.removed, edit.what .. ": lines replaced")
    t.eq(#added, #edit.added, edit.what .. ": lines written")
    for index, line in ipairs(edit.added) do
      t.eq(added[index], line, edit.what .. " line " .. index)
    end
  end
end)

t.case("a record is added after the last record, before the end-of-file mark", function()
  local list = filelist.parse(hand_made)
  list:add({ name = "NEW.ZIP", description = { "Brand new" } })
  local bytes = list:bytes()
  local ending = "LAST.TXT     no line end on the last record\r\nNEW.ZIP      [00] Brand new\r\n\26"
  t.eq(bytes:sub(-#ending), ending)
  t.eq(bytes:sub(1, #hand_made - 1), hand_made:sub(1, -2), "the lines before stay")
end)

t.case("a list whose last line has no ending gets one before a new record", function()
  local list = filelist.parse("A.ZIP  first\nB.ZIP  second")
  list:add({ name = "C.ZIP", description = { "third" } })
  t.eq(list:bytes(), "A.ZIP  first\nB.ZIP  second\nC.ZIP        third\n")
end)

t.case("a record keeps its lines when it is removed from one list and added to another", function()
  local from = filelist.parse(hand_made)
  local to = filelist.parse("; area two\r\nONE.ZIP  one\r\n")
  to:add(from:remove("PKZ204G.EXE"))
  t.eq(to:bytes(), "; area two\r\nONE.ZIP  one\r\nPKZ204G.EXE  [07] Archiver, the \130lite " ..
       "version\r\n             second line, indented\r\n             | third line, with a " ..
       "bar\r\n")
  local removed, added = changed_middle(hand_made, from:bytes())
  t.eq(#removed, 3, "lines removed")
  t.eq(#added, 0, "lines added")
end)

t.case("a renamed record is written anew with its fields", function()
  local list = filelist.parse(hand_made)
  list:rename("4dos.zip", "4DOS7.ZIP")
  local removed, added = changed_middle(hand_made, list:bytes())
  t.eq(removed[1], "4DOS.ZIP        98765  12/31/1995  Command shell\n")
  t.eq(added[1], "4DOS7.ZIP       98765  12-31-95  Command shell\n")
end)

t.finish()
