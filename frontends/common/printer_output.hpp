// Where the emulated printer's pages go on the host: a file, or a command that reads them on
// its standard input (`|lp`), attached to a printer port as a front-end is attached to the
// screen (the command line's --printer, the C interface's doslayer_attach_printer).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "pc/bios/printer.hpp"

namespace doslayer::frontends {

// What reaches the host: the printer's bytes as they are (code page 437), or with the bytes
// from 80h up as the UTF-8 of their glyphs (control characters, CR, LF and form feed, stay).
enum class PrinterText : std::uint8_t { code_page_437, utf8 };

class HostPrinterOutput final : public pc::PrinterOutput {
 public:
  // `target` is a file (created, or emptied when it exists) or "|" and a command run by the
  // shell. Throws std::runtime_error with the reason when it cannot be opened.
  HostPrinterOutput(const std::string& target, PrinterText text);
  // Flushes and closes; a command is waited for.
  ~HostPrinterOutput() override;
  HostPrinterOutput(const HostPrinterOutput&) = delete;
  HostPrinterOutput& operator=(const HostPrinterOutput&) = delete;

  // False once the file or the command refuses bytes (a full disk, a command that ended): the
  // printer then reports an I/O error.
  bool print(std::uint8_t byte) override;
  // Ends the output: a command's exit status (0 for a file), or -1 when writing failed.
  int close();

 private:
  bool write(const char* bytes, std::size_t length);

  std::FILE* file_ = nullptr;
  bool command_ = false;
  bool failed_ = false;
  PrinterText text_;
};

}  // namespace doslayer::frontends
