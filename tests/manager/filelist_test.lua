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
      first = "Archiver, the \130lite version", last = "| third line, with a bar" },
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
      removed = 1, added = { "PKZ204G.EXE  [08] Archiver, the \130lite version\r\n" } },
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

-- Whether a list counts downloads is told without parsing the records whose first line has no
-- "[": a counter on the last record only counts, a bracket inside a description does not.
t.case("a new record gets a counter exactly when a record of the list has one", function()
  local cases = {
    { "A.ZIP  one\r\nB.ZIP  two\r\nC.ZIP  [03] three\r\n", "N.ZIP  [00] new\r\n" },
    { "A.ZIP  see [the manual]\r\nB.ZIP  two\r\n", "N.ZIP  new\r\n" },
    { "A.ZIP  one\r\n  [07] not a counter: a continuation\r\n", "N.ZIP  new\r\n" },
  }
  for _, case in ipairs(cases) do
    local list = filelist.parse(case[1])
    list:add({ name = "N.ZIP", description = { "new" } })
    t.eq(list:bytes(), case[1] .. case[2], case[1])
  end
end)

t.case("a list whose last line has no ending gets one before a new record", function()
  local list = filelist.parse("A.ZIP  first\nB.ZIP  second")
  list:add({ name = "C.ZIP", description = { "third" } })
  t.eq(list:bytes(), "A.ZIP  first\nB.ZIP  second\nC.ZIP  third\n")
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

t.case("a renamed record changes its name alone, in the record's columns", function()
  local list = filelist.parse(hand_made)
  list:rename("4dos.zip", "4DOS7.ZIP")
  local removed, added = changed_middle(hand_made, list:bytes())
  t.eq(removed[1], "4DOS.ZIP        98765  12/31/1995  Command shell\n")
  t.eq(added[1], "4DOS7.ZIP       98765  12/31/1995  Command shell\n")
end)


-- Lists in the styles real boards and CD-ROM collections used, each as a sysop would find it,
-- with what a person reads in it: every record's name, size, date, counter and description
-- lines. (The lines are written after the styles, not by this parser's rules.)
local styles = {
  { style = "plain, names padded to 13 columns, continuation indented",
    bytes = "ARJ241A.EXE  ARJ archiver v2.41a, self-extracting. Creates and\r\n" ..
            "             extracts .ARJ archives; multiple volumes, paths.\r\n" ..
            "LHA213.EXE   LHA 2.13 - the LZH archiver.\r\n" ..
            "PKZ204G.EXE  PKZIP/PKUNZIP 2.04g, the most widely used ZIP\r\n" ..
            "             archiver. Shareware.\r\n",
    records = {
      { "ARJ241A.EXE", lines = { "ARJ archiver v2.41a, self-extracting. Creates and",
                                 "extracts .ARJ archives; multiple volumes, paths." } },
      { "LHA213.EXE", lines = { "LHA 2.13 - the LZH archiver." } },
      { "PKZ204G.EXE", lines = { "PKZIP/PKUNZIP 2.04g, the most widely used ZIP",
                                 "archiver. Shareware." } },
    } },
  { style = "sized, size then MM-DD-YY, continuation marked with | in column 32",
    bytes = "4DOS602.ZIP    516429  06-15-98  4DOS 6.02 command line replacement.\r\n" ..
            "                               | Aliases, batch enhancements, history,\r\n" ..
            "                               | +----------+\r\n" ..
            "                               | | boxed in |\r\n" ..
            "                               | +----------+\r\n" ..
            "QEDIT31.ZIP    214233  11-22-95  QEdit 3.1 text editor, fast and small.\r\n" ..
            "                               |   Multiple files and windows.\r\n",
    records = {
      { "4DOS602.ZIP", size = 516429, date = "1998-06-15",
        lines = { "4DOS 6.02 command line replacement.", "Aliases, batch enhancements, history,",
                  "+----------+", "| boxed in |", "+----------+" } },
      { "QEDIT31.ZIP", size = 214233, date = "1995-11-22",
        lines = { "QEdit 3.1 text editor, fast and small.", "  Multiple files and windows." } },
    } },
  { style = "download counters, continuation under the description",
    bytes = "TETRIS.ZIP   [12] Tetris clone with sound\r\n" ..
            "                  Works on CGA, EGA and VGA.\r\n" ..
            "PACMAN.ZIP   [ 3] Pac-Man for DOS\r\n" ..
            "DIGDUG.ZIP   [105] Dig Dug\r\n",
    records = {
      { "TETRIS.ZIP", downloads = 12, lines = { "Tetris clone with sound",
                                                "Works on CGA, EGA and VGA." } },
      { "PACMAN.ZIP", downloads = 3, lines = { "Pac-Man for DOS" } },
      { "DIGDUG.ZIP", downloads = 105, lines = { "Dig Dug" } },
    } },
  { style = "date first, four-digit year, twelve-hour time, size in Bytes",
    bytes = "SETUP.EXE  12/15/2010 06:34 PM  11258 Bytes\r\n" ..
            "      Installer for the 2010 edition.\r\n" ..
            "      Runs on Windows 95 and later.\r\n" ..
            "README.TXT  12/15/2010 12:05 AM  2154 Bytes\r\n" ..
            "      Read this first.\r\n",
    records = {
      { "SETUP.EXE", size = 11258, date = "2010-12-15", time = "18:34:00",
        lines = { "", "Installer for the 2010 edition.", "Runs on Windows 95 and later." } },
      { "README.TXT", size = 2154, date = "2010-12-15", time = "00:05:00",
        lines = { "", "Read this first." } },
    } },
  { style = "a CD-ROM list: years counted from 1900, a folder line, the list itself named",
    bytes = "FILES.BBS        1234  06-21-102  This list\r\n" ..
            "UTILS        <DIR>       06-21-102\r\n" ..
            "DOSUTIL.ZIP     45678  06-21-102  Assorted DOS utilities\r\n" ..
            "OLDIE.ZIP       45678  06-21-99  From the last century\r\n",
    records = {
      { "FILES.BBS", size = 1234, date = "2002-06-21", lines = { "This list" } },
      { "DOSUTIL.ZIP", size = 45678, date = "2002-06-21", lines = { "Assorted DOS utilities" } },
      { "OLDIE.ZIP", size = 45678, date = "1999-06-21", lines = { "From the last century" } },
    } },
  { style = "continuation marked with + in the first column",
    bytes = "MODEM.ZIP   Modem setup strings for 300 modems\r\n" ..
            "+ Hayes, USR, Zoom, Practical Peripherals\r\n" ..
            "+ and many more.\r\n" ..
            "TERM.ZIP    Terminal program\r\n",
    records = {
      { "MODEM.ZIP", lines = { "Modem setup strings for 300 modems",
                               "Hayes, USR, Zoom, Practical Peripherals", "and many more." } },
      { "TERM.ZIP", lines = { "Terminal program" } },
    } },
  { style = "4DOS descriptions: lower case, one blank after the name",
    bytes = "4dos.com 4DOS command interpreter\r\n" ..
            "readme Read this before installing\r\n" ..
            "makefile Build rules for the sources\r\n" ..
            "descript.ion Descriptions of these files\r\n",
    records = {
      { "4DOS.COM", lines = { "4DOS command interpreter" } },
      { "README", lines = { "Read this before installing" } },
      { "MAKEFILE", lines = { "Build rules for the sources" } },
      { "DESCRIPT.ION", lines = { "Descriptions of these files" } },
    } },
  { style = "headers and banners around the records",
    bytes = "\201" .. string.rep("\205", 18) .. "\187\r\n" ..
            "\186  Disk utilities  \186\r\n" ..
            "\200" .. string.rep("\205", 18) .. "\188\r\n" ..
            "\r\n" ..
            "UTILITIES\r\n" ..
            "---------\r\n" ..
            "Area 1: Disk & file utilities\r\n" ..
            "SWEEP.ZIP    Sweeps a disk clean\r\n" ..
            "NEW FILES\r\n" ..
            "*** Uploaded this week ***\r\n" ..
            "UNDEL.ZIP    Undelete for FAT disks\r\n" ..
            "README       Read this first\r\n" ..
            "\26",
    records = {
      { "SWEEP.ZIP", lines = { "Sweeps a disk clean" } },
      { "UNDEL.ZIP", lines = { "Undelete for FAT disks" } },
      { "README", lines = { "Read this first" } },
    } },
  { style = "tabs after the name and before continuation lines",
    bytes = "GAME.ZIP\tSpace game\n\tSecond line of the game\n\t\tcentred under it\n",
    records = {
      { "GAME.ZIP", lines = { "Space game", "Second line of the game", "\tcentred under it" } },
    } },
  { style = "sizes with thousands separators, European and ISO dates",
    bytes = "NC55.ZIP    1,234,567  21.06.99  File manager\r\n" ..
            "DOOM19S.ZIP  2,393,318  1994-05-27  Doom shareware v1.9\r\n",
    records = {
      { "NC55.ZIP", size = 1234567, date = "1999-06-21", lines = { "File manager" } },
      { "DOOM19S.ZIP", size = 2393318, date = "1994-05-27", lines = { "Doom shareware v1.9" } },
    } },
  { style = "a FILE_ID.DIZ with a box and centred lines in an indented list",
    bytes = "CRAZY.ZIP    Crazy game\r\n" ..
            "             +------------------+\r\n" ..
            "             |  C R A Z Y  v1.0 |\r\n" ..
            "             +------------------+\r\n" ..
            "                 centred line\r\n" ..
            "SANE.ZIP     Sane game\r\n" ..
            "             second line\r\n",
    records = {
      { "CRAZY.ZIP", lines = { "Crazy game", "+------------------+", "|  C R A Z Y  v1.0 |",
                               "+------------------+", "    centred line" } },
      { "SANE.ZIP", lines = { "Sane game", "second line" } },
    } },
}

local function iso(date)
  return date and string.format("%04d-%02d-%02d", date.year, date.month, date.day)
end

t.case("the list styles of real boards are read as a person reads them", function()
  for _, style in ipairs(styles) do
    local list = filelist.parse(style.bytes)
    local records = list:records()
    t.eq(#records, #style.records, style.style .. ": records")
    for index, want in ipairs(style.records) do
      local record, what = records[index], style.style .. ": " .. want[1]
      t.eq(record.name, want[1], what)
      t.eq(record.size, want.size, what .. " size")
      t.eq(iso(record.date), want.date, what .. " date")
      if want.time then t.eq(record.time, want.time, what .. " time") end
      t.eq(record.downloads, want.downloads, what .. " downloads")
      t.eq(#record.description, #want.lines, what .. " lines")
      for line, text in ipairs(want.lines) do
        t.eq(record.description[line], text, what .. " " .. line)
      end
    end
    t.eq(list:bytes(), style.bytes, style.style .. ": read and saved untouched")
  end
end)

-- Lines whose reading is a decision (docs/app.md, FILES.BBS): each as the first record of a
-- list whose other record sets the layout, and what it is read as.
t.case("ambiguous lines are read as decided", function()
  local cases = {
    { "GAME.ZIP     12-15-93  3 levels of fun\r\n", date = "1993-12-15",
      first = "3 levels of fun" },
    { "GAME.ZIP     12-15-93 release of the year\r\n", first = "12-15-93 release of the year" },
    { "GAME.ZIP     1942 remake of the arcade game\r\n", first = "1942 remake of the arcade game" },
    { "GAME.ZIP     12-15-93 10:00  11258  The game\r\n", size = 11258, date = "1993-12-15",
      first = "The game" },
    { "GAME.ZIP     [beta] A test version\r\n", first = "[beta] A test version" },
    { "Games for DOS\r\n", record = false },
    { "UTILITIES\r\n", record = false },
    { "NEW FILES\r\n", record = false },
    { "README       Read this first\r\n", first = "Read this first" },
    { "GAMES        <DIR>\r\n", record = false },
  }
  for _, case in ipairs(cases) do
    local bytes = case[1] .. "OTHER.ZIP    The record that sets the columns\r\n"
    local record = filelist.parse(bytes):records()[1]
    if case.record == false then
      t.eq(record.name, "OTHER.ZIP", case[1] .. " is no record")
    else
      t.eq(record.description[1], case.first, case[1])
      t.eq(record.size, case.size, case[1] .. " size")
      t.eq(iso(record.date), case.date, case[1] .. " date")
    end
  end
end)

-- The lines of `before` and `after` that differ, as lists.
local function differing_lines(before, after)
  local removed, added = changed_middle(before, after)
  return removed, added
end

-- Each change on each style: only the first line of the record changed, and there only the
-- field changed (the bytes before and after it are the same, the columns of the other fields
-- kept); read again, the record has the new value and every other field as before.
t.case("a rename, a counter and a description line change only their field, in every style",
       function()
  for _, style in ipairs(styles) do
    for _, want in ipairs(style.records) do
      local name = want[1]
      local what = style.style .. ": " .. name
      -- A shorter name keeps the next field's column; a longer one keeps a blank before it.
      for _, new_name in ipairs({ "A.B", "LONGNAME.TXT" }) do
        local list = filelist.parse(style.bytes)
        local old_line = list:find(name).raw[1]
        list:rename(name, new_name)
        local removed, added = differing_lines(style.bytes, list:bytes())
        t.eq(#removed, 1, what .. " renamed to " .. new_name .. ": one line")
        t.eq(removed[1], old_line, what .. " the first line")
        local rest = old_line:sub(#name + 1)
        local new_rest = added[1]:sub(#new_name + 1)
        local kept = rest:match("^[ \t]*(.*)$")
        t.eq(new_rest:match("^[ \t]*(.*)$"), kept, what .. " the rest of the line")
        if #new_name < #name and rest:match("^  ") then
          t.eq(#new_rest, #rest + #name - #new_name, what .. " keeps the columns")
        end
        local again = filelist.parse(list:bytes()):find(new_name)
        t.eq(again.description[1], want.lines[1], what .. " renamed, description")
        t.eq(again.size, want.size, what .. " renamed, size")
      end
      -- The counter goes up.
      local list = filelist.parse(style.bytes)
      local record = list:find(name)
      record.downloads = (record.downloads or 0) + 1
      list:touch(record)
      local removed = differing_lines(style.bytes, list:bytes())
      t.eq(#removed, 1, what .. " counter: one line")
      local again = filelist.parse(list:bytes()):find(name)
      t.eq(again.downloads, (want.downloads or 0) + 1, what .. " counter read back")
      t.eq(again.description[1], want.lines[1], what .. " counter, description kept")
      t.eq(iso(again.date), want.date, what .. " counter, date kept")
      -- The last description line changes: that line alone, with its marker.
      list = filelist.parse(style.bytes)
      record = list:find(name)
      local last = #record.description
      local old_last = record.raw[last]
      record.description[last] = "Changed line"
      list:touch(record)
      removed = differing_lines(style.bytes, list:bytes())
      t.eq(#removed, 1, what .. " last line: one line")
      t.eq(removed[1], old_last, what .. " last line: that line")
      again = filelist.parse(list:bytes()):find(name)
      t.eq(again.description[last], "Changed line", what .. " last line read back")
      for line = 1, last - 1 do
        t.eq(again.description[line], want.lines[line], what .. " line " .. line .. " kept")
      end
    end
  end
end)

t.case("a record rewritten unchanged keeps its bytes, boxes and centred lines with it", function()
  for _, style in ipairs(styles) do
    local list = filelist.parse(style.bytes)
    for _, record in ipairs(list:records()) do
      local description = {}
      for index, line in ipairs(record.description) do description[index] = line end
      record.description = description
      list:touch(record)
    end
    t.eq(list:bytes(), style.bytes, style.style)
  end
end)

t.case("the rename of the report: the description is not cut at the new name's length", function()
  local bytes = "TESS-002.ZIP Miscellaneous CP/M Utilities.\r\n" ..
                "TESS-003.ZIP     48213  03-04-94  More CP/M utilities\r\n"
  local list = filelist.parse(bytes)
  list:rename("TESS-002.ZIP", "SHORT.ZIP")
  list:rename("TESS-003.ZIP", "S3.ZIP")
  t.eq(list:bytes(), "SHORT.ZIP Miscellaneous CP/M Utilities.\r\n" ..
                     "S3.ZIP           48213  03-04-94  More CP/M utilities\r\n")
end)

t.case("several records of one name are found, renamed and removed together", function()
  local bytes = "DISK1.ZIP    First part\r\nOTHER.ZIP    Other\r\nDISK1.ZIP    Listed again\r\n" ..
                "            in another section\r\n"
  local list = filelist.parse(bytes)
  t.eq(#list:find_all("disk1.zip"), 2)
  list:rename("DISK1.ZIP", "PART1.ZIP")
  t.eq(list:bytes(), "PART1.ZIP    First part\r\nOTHER.ZIP    Other\r\n" ..
       "PART1.ZIP    Listed again\r\n" ..
                     "            in another section\r\n")
  t.eq(#list:remove_all("PART1.ZIP"), 2)
  t.eq(list:bytes(), "OTHER.ZIP    Other\r\n")
end)

-- A new record in each style: its first line read again gives its fields, and its fields sit
-- in the columns the list's records use.
t.case("new records follow the form and columns most of the list's records use", function()
  local cases = {
    { "PKZ204G.EXE  PKZIP\r\nLHA213.EXE   LHA\r\n", "NEW.ZIP      Brand new\r\n" ..
      "             second line\r\n" },
    { "4DOS602.ZIP    516429  06-15-98  4DOS\r\n                               | more\r\n",
      "NEW.ZIP         48213  12-20-26  Brand new\r\n" ..
      "                               | second line\r\n" },
    { "SETUP.EXE  12/15/2010 06:34 PM  11258 Bytes\r\n      Installer\r\n",
      "NEW.ZIP    12/20/2026 03:04 PM  48213 Bytes Brand new\r\n      second line\r\n" },
    { "TETRIS.ZIP   [12] Tetris\r\n",
      "NEW.ZIP      [00] Brand new\r\n                  second line\r\n" },
    { "4dos.com 4DOS command interpreter\r\n", "NEW.ZIP Brand new\r\n        second line\r\n" },
    { "DOSUTIL.ZIP     45678  06-21-102  Utilities\r\n",
      "NEW.ZIP         48213  12-20-126  Brand new\r\n" ..
      "                                  second line\r\n" },
    { "", "NEW.ZIP      Brand new\r\n             second line\r\n" },
  }
  for _, case in ipairs(cases) do
    local list = filelist.parse(case[1])
    list:add({ name = "NEW.ZIP", size = 48213, date = { year = 2026, month = 12, day = 20 },
               time = "15:04:00", description = { "Brand new", "second line" } }, "plain")
    t.eq(list:bytes(), case[1] .. case[2], case[1])
  end
end)

t.case("a record moved into a list of the other form keeps its continuation text", function()
  local from = filelist.parse("CRAZY.ZIP    Crazy game\r\n             +-----+\r\n" ..
                              "             | box |\r\n             +-----+\r\n" ..
                              "               centred\r\n")
  local to = filelist.parse("4DOS602.ZIP    516429  06-15-98  4DOS\r\n" ..
                            "                               | more\r\n")
  local record = from:remove("CRAZY.ZIP")
  record.size, record.date = 777, { year = 1996, month = 1, day = 2 }
  to:add(record, "plain")
  t.eq(to:bytes(), "4DOS602.ZIP    516429  06-15-98  4DOS\r\n" ..
                   "                               | more\r\n" ..
                   "CRAZY.ZIP         777  01-02-96  Crazy game\r\n" ..
                   "                               | +-----+\r\n" ..
                   "                               | | box |\r\n" ..
                   "                               | +-----+\r\n" ..
                   "                               |   centred\r\n")
  local again = filelist.parse(to:bytes()):find("CRAZY.ZIP")
  t.eq(table.concat(again.description, "/"), "Crazy game/+-----+/| box |/+-----+/  centred")
end)

t.case("description lines added to a record take its own marker", function()
  local list = filelist.parse("4DOS602.ZIP    516429  06-15-98  4DOS\r\n" ..
                              "                               | more\r\n")
  local record = list:find("4DOS602.ZIP")
  record.description = { "4DOS", "more", "and more" }
  list:touch(record)
  t.eq(list:bytes(), "4DOS602.ZIP    516429  06-15-98  4DOS\r\n" ..
                     "                               | more\r\n" ..
                     "                               | and more\r\n")
end)

t.case("the wrap width is the list's own, 45 when none is evident", function()
  local function record(name, width)
    return name .. "  " .. string.rep("x", 30) .. "\r\n       " .. string.rep("y", width) .. "\r\n"
  end
  t.eq(filelist.parse("A.ZIP  one line\r\n"):wrap_width(), 45)
  t.eq(filelist.parse(record("A.ZIP", 38) .. record("B.ZIP", 30)):wrap_width(), 45,
       "two records with more than one line show no width")
  t.eq(filelist.parse(record("A.ZIP", 38) .. record("B.ZIP", 30) .. record("C.ZIP", 20))
       :wrap_width(), 38)
end)

-- Every style's records moved into a list of the same form (their lines kept byte for byte)
-- and into one of the other form (the first line in that list's columns): read again, each has
-- its description text exactly and is read as a record; only blanks that open every
-- continuation line of a record moved into an indented list read as part of its indent (a
-- decision: docs/manager.md).
t.case("a move keeps every record's text, in every style", function()
  local plain = "TARGET.ZIP   PKZIP\r\n             more\r\n"
  local sized = "TARGET.ZIP     516429  06-15-98  4DOS\r\n                               | more\r\n"
  for _, style in ipairs(styles) do
    for _, want in ipairs(style.records) do
      for _, target in ipairs({ plain, sized }) do
        local from, to = filelist.parse(style.bytes), filelist.parse(target)
        local record = from:remove(want[1])
        local lines_before = table.concat(record.raw)
        local same_form = (record.sized and sized or plain) == target
        record.size, record.date = 1234, { year = 1999, month = 9, day = 9 }
        to:add(record, "plain")
        local bytes = to:bytes()
        local what = style.style .. ": " .. want[1] .. (same_form and " to its form" or " across")
        -- (A name without an extension is written in the list's case and columns, to be read
        -- there as a record.)
        if same_form and want[1]:find(".", 1, true) then
          t.eq(bytes:sub(#target + 1), lines_before, what .. ": the lines kept")
        end
        local again = filelist.parse(bytes):find(want[1])
        t.eq(#again.description, #want.lines, what .. ": lines")
        local into_indent = not same_form and target == plain
        for line, text in ipairs(want.lines) do
          local got = again.description[line]
          if into_indent and line > 1 then
            got, text = got:match("^ *(.*)$"), text:match("^ *(.*)$")
          end
          t.eq(got, text, what .. " " .. line)
        end
      end
    end
  end
end)

t.finish()
