// The host language's screen functions: the cursor (SETPOS, DEVPOS, ROW, COL, SETCURSOR), output
// at the cursor (DEVOUT, DISPOUT, SAY, QOUT, QQOUT), the screen's size (MAXROW, MAXCOL), boxes
// and scrolling (DISPBOX, SCROLL, CLS), saved rectangles (SAVESCREEN, RESTSCREEN), SETBLINK and
// the display brackets DISPBEGIN, DISPEND, DISPCOUNT (docs/runtime.md). Cells go into the video
// memory of the displayed page, the cursor through the video BIOS.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/host.hpp"
#include "runtime/colours.hpp"
#include "runtime/dates.hpp"
#include "runtime/printing.hpp"
#include "runtime/settings.hpp"

namespace doslayer {

// The cursor shapes of SETCURSOR.
enum class CursorShape : std::uint8_t { none, normal, insert, full_block, upper_half };

// The start and end scan lines (INT 10h AH=01h's CH and CL) of a cursor shape for characters
// `height` scan lines high; `none` sets bit 5 of the start line, which hides the cursor.
std::pair<std::uint8_t, std::uint8_t> cursor_scan_lines(CursorShape shape, int height);

// The text the output functions write for a value: a string as it is, a number as STR() writes
// it under `settings` (integers in a width of 10, other numbers with SET DECIMALS' places, at
// first two, in a width of 13), a date as DTOC writes it under `dates`, a logical as .T. or
// .F., NIL as NIL; other kinds give "".
std::string display_text(const host::Value& value, const DateSettings& dates,
                         const LanguageSettings& settings);

// Returns what puts the functions' own record (the cursor as they know it, its shape, the open
// display brackets) back to a program's start.
// The output functions send to the printer and the alternate file as `settings` say (SET
// DEVICE, SET CONSOLE, SET PRINTER, SET ALTERNATE), through `print`.
std::function<void()> register_runtime_screen_functions(
    host::Host& host, const std::shared_ptr<ColourSetting>& colours,
    const std::shared_ptr<DateSettings>& dates, const std::shared_ptr<LanguageSettings>& settings,
    const std::shared_ptr<PrintState>& print);

}  // namespace doslayer
