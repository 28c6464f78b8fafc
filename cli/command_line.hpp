// The command line of the doslayer program: `doslayer run [OPTIONS] SCRIPT.lua [ARGS...]`,
// `doslayer routines`, `doslayer --help`, `doslayer --version`.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/machine/machine.hpp"

namespace doslayer::app {

// A mistake in the command line; the program prints it with a hint and exits with status 2.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

enum class Command : std::uint8_t { run, routines, help, version };

struct DriveMapping {
  char letter = 'C';
  std::filesystem::path folder;
};

// A printer port mapped to the host: LPT1 (0) to LPT3 (2), and a file or "|command".
struct PrinterMapping {
  int port = 0;
  std::string target;
};

struct RunOptions {
  Command command = Command::help;
  std::optional<std::string> front_end;  // none: terminal when standard output is one
  pc::MachineConfig machine;
  std::vector<DriveMapping> drives;  // C: is the current folder unless mapped
  std::optional<std::string> screenshot;
  std::optional<std::string> audio;
  std::vector<PrinterMapping> printers;  // none: no printer on any port
  bool printer_utf8 = false;             // --printer-text=utf8: glyphs as UTF-8
  std::optional<std::string> log;        // the script's output, stamped with virtual time
  std::optional<std::string> trace;      // every routine, host function and DOS call
  bool strict = false;                   // every routine call checked against its parameters
  std::optional<std::string> record;     // the live run's input and screen checksums
  std::optional<std::string> replay;     // a recording fed to this run, its screens compared
  std::optional<bool> sound;             // live sound; none: on for live front-ends, off headless
  std::string script;
  std::vector<std::string> script_arguments;
};

// Parses the arguments after the program name. An option's value follows its name after "="
// or as the next argument (--drive=C:dir, --drive C:dir). Throws UsageError for an unknown
// command or option, a missing or malformed value, a drive folder that does not exist (or is
// a file), or a missing script.
RunOptions parse_command_line(const std::vector<std::string>& arguments);

std::string help_text();

}  // namespace doslayer::app
