-- The help viewer: a text with formatting codes shown by NG_DISP in a window, scrolled with
-- Up, Down, PgUp, PgDn, Home and End, the mouse wheel, or a click on the arrows of the scroll
-- bar.
local ui = require("ui")

local help = {}

-- The text, one line of the window per line. Every code shows at least once: ^B bold, ^U
-- underline, ^R reverse (each toggles), ^Axx an attribute, ^Cxx a character, ^^ a caret, and
-- ^ with any other letter (here ^N) back to normal. Each line ends in normal colours, so any
-- line can be the first one in the window.
local text = [[
^BWelcome to the doslayer demo^B
^A1F═══════════════════════════^N

This window is drawn by ^BNG_DISP^B: the text carries its own formatting
codes, each line is cut at the window's right edge and the cells a line
leaves empty are filled with blanks in the normal colour.

Scroll with ^R ↑ ^R and ^R ↓ ^R one line at a time, ^R PgUp ^R and ^R PgDn ^R a
window at a time, ^R Home ^R and ^R End ^R to either end, or click the arrows
of the scroll bar. ^R Esc ^R goes back to the main menu.

^UThe formatting codes^U

  ^A1F^^B^N     ^Bbold^B, the highlight colour, toggled on and off
  ^A1F^^U^N     ^Uunderline^U, magenta on a colour screen
  ^A1F^^R^N     ^Rreverse^R, black on cyan
  ^A1F^^Axx^N   any attribute by its two hex digits: ^A4F 4Fh ^N ^A2E 2Eh ^N ^A70 70h ^N
  ^A1F^^Cxx^N   any character by its code: ^C03 ^C04 ^C05 ^C06 ^C0E ^C0F ^C01 ^C02
  ^A1F^^^^^N     a caret of its own: 2^^10 = 1024
  ^A1F^^N^N     any other letter returns to normal: ^A4Ered ^Nnormal

A line break (CR) also returns to normal, and a line feed is passed
over, so a text written on DOS with CR LF shows as it should.

^UWhat the demo shows^U

^BBox gallery^B   ABOX draws nine boxes laid out like the numeric keypad,
              each with the shadow position of its key and a frame of
              its own. Their colours come from the CUA slots, COLOR2ATT
              and SETCOLOR. ^RX^R explodes a box with XBXX.

^BHelp viewer^B   this window: NG_DISP, and the keys read by INKEY.

^BFile area^B     drive D: is the sample folder demo/files. CHDIR and
              ISDIR walk its folders, MKDIR and RMDIR make and remove
              one, F_SETDATE and F_SETTIME stamp a file, DOSLOCK locks
              a record of a file opened with FOPEN, and DOS_ERROR tells
              why a call failed.

^UAround every screen^U

  ^C07 The clock in the top right corner is CLOCKH, read while the
    demo waits for a key (INKEY with a timeout of a tenth of a second).
  ^C07 The lights at the bottom right are KBD_SHIFT and KBD_SCROLL.
  ^C07 The push-buttons are BDRAW; each is a hot area (MT_SET) that
    ME_EVENT finds under the mouse and MT_INAREAD follows until the
    button is let go.
  ^C07 NOISE chirps when something is chosen and buzzes at a refusal.
  ^C07 SAVE_SCRN and REST_SCRN keep the menu while another screen runs;
    INTRO and GOODBYE are the two stored screens.

^UAbout doslayer^U

doslayer is the native extension layer of a text-mode DOS application,
rebuilt to run byte-exact on an emulated PC: BIOS, video memory, mouse
driver, timer, speaker and DOS, with the application's code in Lua.

                     ^A1E── end of the help text ──^N
]]

local lines = {}
for line in ui.dos(text):gmatch("([^\n]*)\n") do lines[#lines + 1] = line end

local top, left, bottom, right = 2, 2, 22, 77
local text_top, text_left, text_bottom, text_right = top + 1, left + 2, bottom - 1, right - 2
local height = text_bottom - text_top + 1
local bar_column = right - 1

-- The codes of the scroll bar's arrows, and the bar's look: a square thumb on the frame's
-- colour.
local code = { up = 1, down = 2 }
local function bar_look()
  return { thumb_glyph = "■", arrow = ui.colour.window, thumb = ui.colour.window_frame,
           track = ui.colour.window_frame }
end

-- Shows the window's lines from `first` on, the scroll bar's thumb and the place in the frame.
local function show(first)
  local last = math.min(first + height - 1, #lines)
  NG_DISP(table.concat(lines, "\r", first, last), text_top, text_left, text_bottom, text_right)
  ui.scroll_bar(bar_column, text_top, text_bottom, first, #lines - height + 1, bar_look())
  local place = string.format("╡ lines %d-%d of %d ╞", first, last, #lines)
  ui.say(bottom, left + 2, string.rep("═", 28), ui.colour.window_frame)
  ui.say(bottom, left + 2, place, ui.colour.window_frame)
end

-- Up, Down, PgUp, PgDn, Home, End, the wheel and the scroll bar's arrows scroll the text; Esc
-- goes back.
function help.run()
  ui.page("Help viewer", "~↑↓~ line  ~PgUp PgDn~ page  ~Home End~ either end  ~Esc~ back")
  ABOX(top, left, bottom, right, ui.frame.double, ui.colour.window_frame, ui.colour.window_frame,
       3, ui.colour.shadow)
  ui.edge_title(top, left, right, "Help", ui.colour.window)
  local saved = ui.areas_begin()
  ui.area(code.up, text_top, bar_column, text_top, bar_column)
  ui.area(code.down, text_bottom, bar_column, text_bottom, bar_column)
  local window = ui.text_window({ height = height, count = #lines, up = code.up,
                                  down = code.down })
  show(window.first)
  while true do
    local key, clicked, detail = ui.read()
    if key == K.ESC then break end
    local before = window.first
    if window:handle(key, clicked, detail) and window.first ~= before then show(window.first) end
  end
  ui.areas_end(saved)
end

return help
