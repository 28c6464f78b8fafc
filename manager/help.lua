-- The manager's help: a text for each screen, shown with NG_DISP in a window over the screen
-- (F1 anywhere). ^B marks bold, ^U underlined (NG_DISP's own codes); the window scrolls with
-- the keys and with the arrows of its scroll bar, and its Close button (BDRAW) closes it.
local ui = require("ui")

local help = {}

local bold = "^B"
local under = "^U"

help.topics = {
  areas = {
    bold .. "The areas" .. bold,
    "",
    "Every file area of the configuration, with its number,",
    "name, the count of listed files, the bytes on disk and the",
    "counts of " .. under .. "new" .. under .. " files (in the folder, not in FILES.BBS)",
    "and " .. under .. "offline" .. under .. " records (listed, not in the folder).",
    "",
    bold .. "Keys" .. bold,
    "  Up, Down, PgUp, PgDn,   move the highlight",
    "  Home, End",
    "  Enter                   open the area's files",
    "  F                       find files in all areas",
    "  U                       the users and their statistics",
    "  L                       the error log, newest first",
    "  C                       the configuration's areas",
    "  T                       the board's tools: lists",
    "                          for callers (NEWFILES and",
    "                          ALLFILES), the statistics",
    "  F1                      this help",
    "  Esc                     leave the manager (asks)",
    "",
    bold .. "Mouse" .. bold,
    "  A click highlights an area, a second click opens it.",
    "  The scroll bar's arrows and track scroll the list.",
    "  The keys of the status row are buttons too.",
  },
  files = {
    bold .. "The files of an area" .. bold,
    "",
    "The list joined with the folder, in list order or sorted.",
    "The marks before a name: " .. bold .. "√" .. bold .. " tagged, " .. bold .. "N" .. bold ..
      " new (no record),",
    bold .. "O" .. bold .. " offline (a record whose file is missing).",
    "The pane below shows the whole description.",
    "",
    bold .. "Keys" .. bold,
    "  Up, Down, PgUp, PgDn,   move the highlight",
    "  Home, End",
    "  Space                   tag or untag, then next file",
    "  +                       tag many: all, none,",
    "                          invert, by a mask, by date,",
    "                          the new, the offline",
    "  S                       sort: list order, name, date, size",
    "  Enter or E              edit the record",
    "  M                       move the tagged (or current)",
    "                          files to another area",
    "  R                       rename the current file",
    "  Del                     delete the tagged (or current)",
    "  V                       view: an archive's members, or",
    "                          the file's text",
    "  I                       import the new files and uploads",
    "  T                       tools: view, copy, the",
    "                          list sorted on disk or",
    "                          cleaned, descriptions read",
    "                          or wrapped again, ZIP, old",
    "                          files moved or deleted",
    "  F1                      this help",
    "  Esc                     back to the areas",
    "",
    bold .. "Mouse" .. bold,
    "  A click highlights a file, a second click edits it; a",
    "  click in the mark column tags it; a click on a column",
    "  head sorts by it; the status row's keys are buttons.",
    "",
    bold .. "Changes" .. bold,
    "Every change takes the area's lock. When another node",
    "holds it, the manager says so: Retry or Cancel.",
    "Moves, renames and deletions are confirmed first; each",
    "failure goes to ERRORS.LOG beside the configuration.",
    "A move or deletion of many files shows each file as it",
    "goes; Esc stops it after that file.",
  },
  archive = {
    bold .. "An archive's members" .. bold,
    "",
    "Name, size, packed size (- when the format keeps none),",
    "date, time and method of every member, in stored order.",
    "",
    "  Up, Down, PgUp, PgDn,   move the highlight",
    "  Home, End",
    "  Enter                   view the member's text",
    "  Esc                     back to the files",
    "",
    "A click highlights a member, a second click views it.",
    "A member that cannot be unpacked (encrypted, damaged) is",
    "named with the reason.",
  },
  viewer = {
    bold .. "The text viewer" .. bold,
    "",
    "The text in code page 437, as a PC shows it.",
    "",
    "  Up, Down, PgUp, PgDn,   scroll",
    "  Home, End",
    "  Left, Right             scroll sideways by 8 columns",
    "  F                       find a text (case not regarded)",
    "  N                       find the next place",
    "  G                       go to a line",
    "  Esc                     back",
    "",
    "The scroll bar's arrows scroll a line, its track a",
    "window; the status row's keys are buttons.",
  },
  import = {
    bold .. "Import" .. bold,
    "",
    "The area's new files (in its folder, not in FILES.BBS)",
    "and the files waiting in its upload folder, each with the",
    "description found inside its archive (FILE_ID.DIZ, else",
    "DESC.SDI) and its uploader from UPLOADS.LOG.",
    "",
    "Each is checked first; " .. bold .. "!" .. bold .. " marks a problem, told in",
    "the pane: another area has a file of its name, it has",
    "the same bytes (size and CRC-32) as a file of an area,",
    "or it is an archive that fails its test (a member cut",
    "off or failing its CRC check).",
    "",
    "  A                       accept: a record for the",
    "                          file, credited to its",
    "                          uploader (with a problem:",
    "                          after a question)",
    "  E                       accept, then edit the record",
    "  S                       skip the file for now (a",
    "                          problem is logged as why)",
    "  H                       hold: move it to the HOLD",
    "                          folder beside the",
    "                          configuration",
    "  U                       type the uploader's name",
    "  Esc                     done",
  },
  tools = {
    bold .. "The tools" .. bold,
    "",
    "Move, delete, copy, ZIP and the descriptions read or",
    "wrapped again take the tagged files (or the current).",
    "",
    "Writing the list sorted puts its records in that order",
    "in FILES.BBS itself; headers and banners stay where",
    "they are. Cleaning takes the offline records out, or",
    "marks them (offline). A ZIP holds every member of the",
    "archive, with the board's BBSAD.TXT when it has one.",
    "",
    "  Enter                   take the value",
    "  Esc                     cancel",
  },
  lists = {
    bold .. "A list for callers" .. bold,
    "",
    "NEWFILES or ALLFILES as text for callers to download:",
    "the board's header (LISTHEAD.TXT), each area with its",
    "files (size, date, downloads, the description wrapped",
    "at the width) and the totals.",
    "",
    "  List                    N new files since the date,",
    "                          A all files",
    "  Since                   YYYY-MM-DD",
    "  Areas                   1,3,7; blank: every area",
    "  Width                   60 to 132 columns",
    "  File                    the DOS file written",
    "  Esc                     cancel",
  },
  config = {
    bold .. "The configuration" .. bold,
    "",
    "The areas of the configuration file, on a working copy:",
    "nothing is written until you confirm.",
    "",
    "  A                       add an area (a form)",
    "  Enter or E              edit the current area",
    "  Del                     take the area out (its folder",
    "                          and files stay)",
    "  - and +                 move the area up or down",
    "  W                       write the changes (confirmed)",
    "  O                       the colours: each scheme shown",
    "                          at once as it is highlighted;",
    "                          Enter writes it (confirmed)",
    "  Esc                     back; unwritten changes are",
    "                          written, discarded, or kept",
    "",
    "Comment lines stay where they are; an area not changed",
    "keeps its line as it was. Every folder must exist; the",
    "folders (the paths) are fields of each area's form.",
  },
  search = {
    bold .. "Search results" .. bold,
    "",
    "The files of every area whose name matches the name",
    "given (* any run of characters, ? any one) and whose",
    "description holds the text given (case not regarded).",
    "",
    "  Up, Down, PgUp, PgDn,   move the highlight",
    "  Home, End",
    "  Enter                   open the file in its area;",
    "                          Esc there comes back here",
    "  Esc                     back to the areas",
    "",
    "A click highlights a result, a second click opens it.",
  },
  users = {
    bold .. "The users" .. bold,
    "",
    "Every record of USERS.DBF: name, access level, files and",
    "bytes uploaded and downloaded, the last upload. Under the",
    "list: the board's totals, the user with most uploads and",
    "the downloads per upload.",
    "",
    "  Up, Down, PgUp, PgDn,   move the highlight",
    "  Home, End",
    "  Enter                   edit the user's level (0-255)",
    "  S                       sort: table order, uploads, name",
    "  Esc                     back to the areas",
    "",
    "A click highlights a user, a second click edits.",
    "The record is changed under its lock, as other nodes do.",
  },
  editor = {
    bold .. "The record editor" .. bold,
    "",
    "First the download counter, in a form: type the number,",
    "Enter takes it, Esc keeps the old one. The uploader is",
    "shown as the upload log names it (FILES.BBS keeps none).",
    "Then the description, in an editor window:",
    "  arrows, Home, End, PgUp, PgDn   move",
    "  Ins                              insert or overwrite",
    "  Ctrl-Y                           delete the line",
    "  Ctrl-W                           save the record",
    "  Esc                              leave without saving",
    "Lines wrap at the width the list uses and are saved as",
    "they are shown.",
    "",
    "The record is saved under the area's lock; when another",
    "node holds it you may retry or cancel.",
  },
}

-- The window from row 3 to three rows above the status row (21 in 25 rows): the text's rows,
-- then a row for the line count and the Close button, and one for the button's shadow.
local top, left, right = 3, 10, 69
local bottom, height = 21, 14

local function fit_rows()
  bottom = ui.last_row() - 3
  height = bottom - top - 4
end

-- The text's columns, between the frame's margin and the scroll bar's arrows.
local text_width = right - left - 3

-- The column (from 1) where a line's text goes on when it wraps: after a key's column in a
-- table of keys (the first run of two or more blanks after the key), else after the line's
-- own leading blanks.
local function wrap_indent(line)
  return line:match("^%s*%S.-%s%s+()%S") or line:match("^%s*()")
end

-- A line cut to `width` visible columns (the ^B and ^U marks take none) at its last blank that
-- fits, or at the width when a word is longer: the part that fits and the rest, or nil.
local function cut(line, width)
  local seen, last_blank, at = 0, nil, 1
  while at <= #line do
    if line:sub(at, at + 1) == bold or line:sub(at, at + 1) == under then
      at = at + 2
    else
      local next_at = utf8.offset(line, 2, at) or #line + 1
      seen = seen + 1
      if seen > width then
        local stop = last_blank or at
        return line:sub(1, stop - 1):gsub("%s+$", ""), line:sub(stop):gsub("^%s+", "")
      end
      if line:sub(at, at) == " " then last_blank = at end
      at = next_at
    end
  end
  return line, nil
end

-- The help's lines wrapped to the window's width: what does not fit goes on in the lines after,
-- indented to where the line's text stands.
function help.wrapped(lines, width)
  width = width or text_width
  local wrapped = {}
  for _, line in ipairs(lines) do
    local indent = string.rep(" ", wrap_indent(line) - 1)
    local first, rest = cut(line, width)
    wrapped[#wrapped + 1] = first
    while rest and rest ~= "" do
      first, rest = cut(indent .. rest, width)
      wrapped[#wrapped + 1] = first
    end
  end
  return wrapped
end

-- The hot areas' codes, and what closes the window.
local code = { close_mark = 1, up = 2, down = 3, close = 4 }
local closing_keys = { [K.ESC] = true, [K.F1] = true }
local closing_codes = { [code.close_mark] = true, [code.close] = true }

local function draw(lines, first)
  local shown = {}
  for index = first, math.min(#lines, first + height - 1) do
    shown[#shown + 1] = ui.dos(lines[index])
  end
  NG_DISP(table.concat(shown, "\r"), top + 1, left + 2, bottom - 3, right - 2, ui.colour.help)
  ui.say(top + 1, right - 1, "▲", ui.colour.dialog_frame)
  ui.say(bottom - 3, right - 1, "▼", ui.colour.dialog_frame)
  ui.say(bottom - 2, left + 2,
         string.format("lines %d-%d of %d   Esc closes", first,
                       math.min(#lines, first + height - 1), #lines), ui.colour.dialog)
  ui.buttons(bottom - 2, right - 12, ui.colour.dialog, { { "Close", code.close } })
end

-- Shows the help of `topic` until Esc or F1 (or a click on the close mark or on Close).
function help.show(topic)
  local lines = help.wrapped(help.topics[topic] or help.topics.areas)
  -- Over a form or an editor the cursor stands in a field: hidden while the help is up.
  local cursor = SETCURSOR(0)
  fit_rows()
  ui.popup(function()
    ui.dialog(top, left, bottom, right, "Help")
    local window = ui.text_window({ height = height, count = #lines, up = code.up,
                                    down = code.down })
    ui.area(code.close_mark, top, right - 4, top, right - 1)
    ui.area(code.up, top + 1, right - 1, top + 1, right - 1)
    ui.area(code.down, bottom - 3, right - 1, bottom - 3, right - 1)
    ui.say(top, right - 4, "[■]", ui.colour.dialog_frame)
    while true do
      draw(lines, window.first)
      local key, clicked, detail = ui.read()
      if closing_keys[key] or closing_codes[clicked] then return end
      window:handle(key, clicked, detail)
    end
  end)
  SETCURSOR(cursor)
end

-- Runs `work` (a form's READ, MEMOEDIT) with F1 showing the help of `topic`: the run time's
-- wait states run a key's SETKEY function instead of taking the key. Returns what `work`
-- returns.
function help.during(topic, work)
  local before = SETKEY(K.F1, function() help.show(topic) end)
  local results = table.pack(pcall(work))
  SETKEY(K.F1, before)
  if not results[1] then error(results[2], 0) end
  return table.unpack(results, 2, results.n)
end

return help
