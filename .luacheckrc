-- luacheck's configuration for the repository's Lua; `./dev tidy` runs
--   luacheck .luacheckrc $(git ls-files '*.lua')
-- Lines are held to 100 columns, as the C++ is. A script run by the doslayer program finds Lua
-- 5.4's globals and the host's below; tests/lua/luacheckrc_test.lua fails when the host defines
-- a global that is not declared here, or this file declares one that the host does not define.

-- The words of a text, as a list.
local function words(text)
  local list = {}
  for word in text:gmatch("%S+") do list[#list + 1] = word end
  return list
end

-- The routine table (src/layer/table), in its order.
local routines = words([[
VID_INIT SCR_SETATT REG_AX REG_BX REG_CX REG_DX REG_SI REG_DI REG_DS REG_ES REG_FLAGS REG_AH REG_AL
REG_BH REG_BL REG_CH REG_CL REG_DH REG_DL REG_CARRY INTERRUPT BIN2NUM BYTE2BIN DEC2HEX PAD MBUTTON
MROW MCOL MT_SET ME_EVENT ME_MESSAGE MT_NEXTMSG MT_INAREAD MT_SAVE MT_RESTORE COLOR2ATT STANDARD
__SETCOL CUA_TEXT CUA_SCROLL CUA_TITLEB CUA_TITLE CUA_HILITE KBD_SHIFT KBD_SCROLL KBD_FLAGS
KBD_INSERT KBD_CAPS KBD_NUM KBD_ALT KBD_CTRL KBD_LSHIFT KBD_RSHIFT CLOCKH DELAY NOISE CUR_DRIVE
CHDIR MKDIR RMDIR ISDIR F_EOF F_SETDATE F_SETTIME DOSLOCK DOS_ERROR NG_DISP SAVE_SCRN REST_SCRN
INTRO GOODBYE ABOX AB_SHADOW AB_SHADOWA SHADOW ATSAY BDRAW XBXX
]])

-- The run time's host functions (src/runtime); the two whose names are cut to ten characters
-- are there under their full names too.
local host_functions = words([[
CDOW CLS CMONTH COL COLORSELEC CTOD CURDIR DATE DAY DEVOUT DEVPOS DIRECTORY DISKSPACE DISPBEGIN
DISPBOX DISPCOUNT DISPEND DISPOUT DOSERRTEXT DOW DTOC FCLOSE FCREATE FERASE FERROR FILE FOPEN FREAD
FREADSTR FRENAME FROMCP437 FSEEK FWRITE GET_SETCOL INKEY ISCOLOR KEYBOARD LASTKEY MAXCOL MAXROW
MEMOREAD MEMOWRIT MONTH NEXTKEY PADC PADL PADR QOUT QQOUT RESTSCREEN ROW SAVESCREEN SAY SCROLL
SECONDS SETBLINK SETCENTURY SETCOLOR SETCURSOR SETDATEFOR SETEPOCH SETKEY SETPOS TIME TOCP437 YEAR
SETDATEFORMAT COLORSELECT
SUBSTR LEFT RIGHT AT RAT CONTAINS STRTRAN STUFF ALLTRIM TRIM RTRIM LTRIM UPPER LOWER REPLICATE
SPACE CHR ASC ISALPHA ISDIGIT ISUPPER ISLOWER HARDCR MEMOLINE MLCOUNT MLPOS
STR STRZERO VAL ROUND INT MOD ABS MAX MIN SQRT EXP LOG
VALTYPE EMPTY IIF LEN DESCEND ARRAY ACLONE ATAIL EQUALS ASCAN SET SETCANCEL
TONE GETENV DOSERROR ERRORLEVEL QUIT EJECT PROW PCOL SETPRC ISPRINTER
]])

-- The language's setting numbers, as the Lua host publishes them (_SET_EXACT, ...).
local settings = {}
for name in ([[
EXACT FIXED DECIMALS DATEFORMAT EPOCH PATH DEFAULT EXCLUSIVE SOFTSEEK UNIQUE DELETED CANCEL DEBUG
TYPEAHEAD COLOR CURSOR CONSOLE ALTERNATE ALTFILE DEVICE EXTRA EXTRAFILE PRINTER PRINTFILE MARGIN
BELL CONFIRM ESCAPE INSERT EXIT INTENSITY SCOREBOARD DELIMITERS DELIMCHARS WRAP MESSAGE MCENTER
SCROLLBREAK
]]):gmatch("%S+") do settings[#settings + 1] = "_SET_" .. name end

-- The manager's archive functions (manager/archives), which the doslayer program registers.
local archive_functions = words("ARC_ERROR ARC_LIST ARC_READ ARC_TEST ARC_ZIP FILE_CRC HOST_SIZE")

-- The database run time's host functions (src/runtime/database).
local database_functions = words([[
ALIAS BOF DBAPPEND DBCLEARFIL DBCLEARIND DBCLEARREL DBCLOSEALL DBCLOSEARE DBCOMMIT DBCOMMITAL
DBCREATE DBCREATEIN DBDELETE DBEVAL DBF DBFILTER DBGOBOTTOM DBGOTO DBGOTOP DBRECALL DBREINDEX
DBRELATION DBRLOCK DBRLOCKLIS DBRSELECT DBRUNLOCK DBSEEK DBSELECTAR DBSETFILTE DBSETINDEX
DBSETORDER DBSETRELAT DBSKIP DBSTRUCT DBUNLOCK DBUNLOCKAL DBUSEAREA DELETED EOF FCOUNT FIELD
FIELDGET FIELDNAME FIELDPOS FIELDPUT FLOCK FOUND HEADER INDEXKEY INDEXORD LASTREC LOCK LUPDATE
NETERR ORDCONDSET ORDCREATE ORDDESTROY ORDFOR ORDKEY ORDLISTADD ORDLISTCLE ORDLISTREB ORDNAME
ORDNUMBER ORDSETFOCU RECCOUNT RECNO RECSIZE RLOCK SELECT SETDEFAULT SETDELETED SETEXCLUSI
SETSOFTSEE SETUNIQUE USED __DBAPP __DBCONTIN __DBCOPY __DBLOCATE __DBPACK __DBZAP
]])

-- What the bundled run time's Lua defines (src/runtime/lua): the dialogs, AREA, SET, the array
-- functions, the memory variables and macros, the menus and browses, and the database
-- functions' full names.
local bundled = words([[
ACHOICE ADIR ALERT GET MEMOEDIT READ READEXIT READINSERT TRANSFORM UPDATED AREA DEVOUTPICT SET
AADD ASIZE ADEL AINS AFILL AEVAL ACOPY ASORT EVAL TYPE
__MSAVE __MRESTORE MACRO MACROTEXT READKILL __KILLREAD READVAR __KEYBOARD
__ATPROMPT __MENUTO TBROWSENEW TBCOLUMNNEW TBROWSEDB DBEDIT
DBCLEARFILTER DBCLEARINDEX DBCLEARRELATION DBCLOSEAREA DBCOMMITALL DBCREATEINDEX DBRLOCKLIST
DBSELECTAREA DBSETFILTER DBSETRELATION DBUNLOCKALL ORDLISTCLEAR ORDLISTREBUILD ORDSETFOCUS
SETEXCLUSIVE SETSOFTSEEK __DBCONTINUE
]])

-- The abbreviations the bundled run time makes of the standard functions (aliases.lua): every
-- part of four characters or more of these names, short of the whole, that names nothing else.
local abbreviations = {}
local taken = {}
for _, name in ipairs(database_functions) do taken[name] = true end
for name in ([[
CMONTH DELETED DEVPOS EMPTY FCOUNT FIELDNAME FLOCK FOUND INKEY LASTREC LOWER LTRIM MONTH RECCOUNT
RECNO REPLICATE RLOCK ROUND RTRIM SECONDS SELECT SETPOS SPACE SUBSTR TRANSFORM UPPER VALTYPE
]]):gmatch("%S+") do
  for length = 4, #name - 1 do
    local short = name:sub(1, length)
    if not taken[short] then
      abbreviations[#abbreviations + 1] = short
      taken[short] = true
    end
  end
end

-- The key codes of K under their names (src/runtime/key_codes.cpp).
local function key_names()
  local names = words([[
UP DOWN LEFT RIGHT HOME END PGUP PGDN CTRL_LEFT CTRL_RIGHT CTRL_HOME CTRL_END CTRL_PGUP CTRL_PGDN
INS DEL SH_TAB ENTER RETURN CTRL_RET ESC TAB BS CTRL_BS SPACE
MOUSEMOVE LBUTTONDOWN LBUTTONUP RBUTTONDOWN RBUTTONUP
]])
  for letter in ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"):gmatch(".") do
    if letter:match("%a") then names[#names + 1] = "CTRL_" .. letter end
    names[#names + 1] = "ALT_" .. letter
  end
  for _, prefix in ipairs({ "F", "SH_F", "CTRL_F", "ALT_F" }) do
    for number = 1, 12 do names[#names + 1] = prefix .. number end
  end
  return names
end

-- The functions of the pc module (hosts/lua/pc_module.cpp).
local pc_functions = words([[
adapter advance at cell click cpu display drag heap keys mouse now peek peekw poke pokew reset
screen screenshot setdate setmode settime speaker text type wait_for wheel
]])

-- Names as luacheck's definitions of fields that cannot be indexed further.
local function fields(names)
  local set = {}
  for _, name in ipairs(names) do set[name] = {} end
  return { fields = set }
end

local function join(...)
  local list = {}
  for _, part in ipairs({ ... }) do
    for _, name in ipairs(part) do list[#list + 1] = name end
  end
  return list
end

-- Everywhere the host's globals are read only: the Lua host's dates, references, key codes and
-- the pc module among them.
local host_globals = join(routines, host_functions, database_functions, archive_functions,
                          bundled, abbreviations, settings, words("STOD DTOS REF NIL"))
-- The memory variables (PUBLIC, PRIVATE) are M's fields, which a program sets.
host_globals.M = { other_fields = true, read_only = false }
host_globals.K = fields(key_names())
host_globals.pc = fields(pc_functions)
stds.doslayer = { read_globals = host_globals }

std = "lua54+doslayer"
max_line_length = 100
-- The program's arguments are read by the programs' main scripts and the tests only.
not_globals = { "arg" }

-- The bundled run time defines its globals and SET's settings' numbers, and gives the host's
-- SAY its PICTURE clause.
local runtime_globals = join(bundled, settings, words("SAY M"))
files["src/runtime/lua/*.lua"] = { globals = runtime_globals }
-- arrays.lua gives the host functions of arrays and values Lua's own kinds; aliases.lua makes
-- the abbreviations.
files["src/runtime/lua/arrays.lua"] = {
  globals = join(runtime_globals, words("ASCAN ACLONE ATAIL LEN VALTYPE EMPTY")) }
files["src/runtime/lua/aliases.lua"] = { globals = join(runtime_globals, abbreviations) }
-- The programs' main scripts read their arguments.
files["demo/main.lua"] = { read_globals = { "arg" } }
files["manager/screens.lua"] = { read_globals = { "arg" } }
-- The tests read theirs, and some replace a global to see what uses it: the walk of the
-- manager's screens gives the manager its arguments, the strict-mode test sends print to its
-- own report, and the host tests replace host functions with Lua ones.
files["tests/**/*.lua"] = { read_globals = { "arg" } }
files["tests/screens/walk.lua"] = { globals = { "arg" } }
files["tests/lua/strict_test.lua"] = { globals = { "print" } }
files["tests/lua/machine_test.lua"] = { globals = { "GET_SETCOL" } }
files["tests/lua/subsystems_test.lua"] = { globals = { "GET_SETCOL", "PADR" } }
