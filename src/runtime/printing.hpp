// The run time's printing: the print head that PROW and PCOL tell, the output that goes to the
// printer (DOS's PRN, handle 4) or to the file of SET PRINTER TO, and the file of SET ALTERNATE
// TO; EJECT, PROW, PCOL, SETPRC and ISPRINTER (docs/runtime.md, Printing). The screen
// functions send @ ... SAY there under SET DEVICE TO PRINTER and ? and ?? under SET PRINTER ON.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.hpp"
#include "runtime/settings.hpp"

namespace doslayer {

struct PrintState {
  int row = 0;  // PROW(), PCOL(): where the print head is
  int column = 0;
  std::optional<std::uint16_t> print_file;      // SET PRINTER TO's DOS handle; none: PRN
  std::optional<std::uint16_t> alternate_file;  // SET ALTERNATE TO's DOS handle
};

// Sends `text` to the printer (or the print file), moving the print head: CR to column 0, LF a
// row down, a form feed to the top of a page, other bytes a column on. A printer that is not
// ready, and a file that cannot be written, is a host run-time error.
void print_text(host::Host& host, PrintState& state, std::string_view text);

// Moves the print head to `row`, `column` as @ ... SAY does on the printer: a row above the
// head's starts a new page (a form feed), rows below are reached with CR LF, a column left of
// the head's with a CR; then blanks (and SET MARGIN's blanks before the column).
void print_position(host::Host& host, PrintState& state, const LanguageSettings& settings, int row,
                    int column);

// Writes `text` to the alternate file when one is open (SET ALTERNATE ON).
void write_alternate(host::Host& host, PrintState& state, std::string_view text);

// Registers EJECT, PROW, PCOL, SETPRC and ISPRINTER, and gives `files` what opens the files of
// SET PRINTER TO and SET ALTERNATE TO.
void register_printing_functions(host::Host& host, const std::shared_ptr<PrintState>& state,
                                 const std::shared_ptr<LanguageSettings>& settings,
                                 SettingFiles& files);

}  // namespace doslayer
