#include "cli/command_line.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "frontends/common/front_end_registry.hpp"
#include "pc/core/adapter.hpp"
#include "pc/core/cpu_profile.hpp"
#include "pc/dos/dos_memory.hpp"

namespace doslayer::app {
namespace {

std::optional<int> parse_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string cpu_names() {
  std::string names;
  for (const pc::CpuProfile& profile : pc::cpu_profiles()) {
    if (!names.empty()) names += ", ";
    names += profile.name;
  }
  return names;
}

std::string adapter_names() {
  std::string names;
  for (const pc::AdapterProfile adapter : pc::all_adapters()) {
    if (!names.empty()) names += "|";
    names += pc::adapter_name(adapter);
  }
  return names;
}

DriveMapping parse_drive(const std::string& value) {
  if (value.size() < 3 || value[1] != ':' || !std::isalpha(static_cast<unsigned char>(value[0]))) {
    throw UsageError("--drive=" + value + ": give a drive letter, a colon and a folder (C:FOLDER)");
  }
  DriveMapping drive;
  drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
  drive.folder = value.substr(2);
  std::error_code error;
  if (!std::filesystem::is_directory(drive.folder, error)) {
    if (std::filesystem::exists(drive.folder, error)) {
      throw UsageError("--drive=" + value + ": " + drive.folder.string() +
                       " is a file; a drive is mapped to a folder");
    }
    throw UsageError("--drive=" + value + ": the folder " + drive.folder.string() +
                     " does not exist");
  }
  drive.folder = std::filesystem::absolute(drive.folder, error);
  return drive;
}

// The options of `run` that take a value.
constexpr std::string_view value_options[] = {"--frontend", "--adapter", "--mode",  "--rows",
                                              "--cpu",      "--mouse",   "--drive", "--screenshot",
                                              "--audio",    "--sound",   "--log",   "--trace",
                                              "--record",   "--replay",  "--env"};

bool takes_value(std::string_view name) {
  return std::find(std::begin(value_options), std::end(value_options), name) !=
         std::end(value_options);
}

void apply_option(RunOptions& options, const std::string& name, const std::string& value,
                  std::optional<std::uint8_t>& rows) {
  if (name == "--frontend") {
    if (frontends::find_front_end(value) == nullptr) {
      std::string known;
      for (const frontends::FrontEndKind* kind : frontends::front_ends()) {
        known += known.empty() ? kind->name : ", " + kind->name;
      }
      throw UsageError("--frontend=" + value + ": this build has no such front-end (it has " +
                       known + ")");
    }
    options.front_end = value;
  } else if (name == "--adapter") {
    const std::optional<pc::AdapterProfile> adapter = pc::adapter_from_name(value);
    if (!adapter) throw UsageError("--adapter=" + value + ": choose one of " + adapter_names());
    options.machine.adapter = *adapter;
  } else if (name == "--mode") {
    const std::optional<int> mode = parse_number(value);
    if (!mode || *mode < 0 || *mode > 7)
      throw UsageError("--mode=" + value + ": a text mode is 0 to 3 or 7");
    options.machine.mode = static_cast<std::uint8_t>(*mode);
  } else if (name == "--rows") {
    const std::optional<int> count = parse_number(value);
    if (!count || (*count != 25 && *count != 28 && *count != 43 && *count != 50)) {
      throw UsageError("--rows=" + value + ": choose 25, 28, 43 or 50");
    }
    rows = static_cast<std::uint8_t>(*count);
  } else if (name == "--cpu") {
    const std::optional<pc::CpuProfile> profile = pc::cpu_profile_from_name(value);
    if (!profile) throw UsageError("--cpu=" + value + ": choose one of " + cpu_names());
    options.machine.cpu = *profile;
  } else if (name == "--mouse") {
    if (value == "none") {
      options.machine.mouse_buttons = 0;
    } else if (value == "2" || value == "3") {
      options.machine.mouse_buttons = value[0] - '0';
    } else {
      throw UsageError("--mouse=" + value + ": choose none, 2 or 3 (buttons)");
    }
  } else if (name == "--drive") {
    DriveMapping drive = parse_drive(value);
    std::erase_if(options.drives,
                  [&](const DriveMapping& other) { return other.letter == drive.letter; });
    options.drives.push_back(std::move(drive));
  } else if (name == "--screenshot") {
    std::string lower = value;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!lower.ends_with(".png") && !lower.ends_with(".txt")) {
      throw UsageError("--screenshot=" + value + ": a screenshot is a .png or a .txt file");
    }
    options.screenshot = value;
  } else if (name == "--audio") {
    std::string lower = value;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!lower.ends_with(".wav")) {
      throw UsageError("--audio=" + value + ": the speaker's sound is written as a .wav file");
    }
    options.audio = value;
  } else if (name == "--printer") {
    PrinterMapping printer;
    printer.target = value;
    std::string prefix = value.substr(0, 5);
    std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (prefix.size() == 5 && prefix.starts_with("LPT") && prefix[3] >= '1' && prefix[3] <= '3' &&
        prefix[4] == ':') {
      printer.port = prefix[3] - '1';
      printer.target = value.substr(5);
    }
    if (printer.target.empty() || printer.target == "|") {
      throw UsageError("--printer=" + value + ": give a file, or | and a command");
    }
    std::erase_if(options.printers,
                  [&](const PrinterMapping& other) { return other.port == printer.port; });
    options.printers.push_back(std::move(printer));
  } else if (name == "--printer-text") {
    if (value != "cp437" && value != "utf8") {
      throw UsageError("--printer-text=" + value + ": choose cp437 or utf8");
    }
    options.printer_utf8 = value == "utf8";
  } else if (name == "--env") {
    const std::size_t equals = value.find('=');
    if (equals == std::string::npos || equals == 0) {
      throw UsageError("--env=" + value + ": give a variable as NAME=VALUE");
    }
    options.machine.environment.push_back(value);
    try {
      pc::dos_environment(options.machine.environment);
    } catch (const std::invalid_argument& error) {
      throw UsageError("--env=" + value + ": " + error.what());
    }
  } else if (name == "--log") {
    if (value.empty()) throw UsageError("--log needs a file");
    options.log = value;
  } else if (name == "--trace") {
    if (value.empty()) throw UsageError("--trace needs a file");
    options.trace = value;
  } else if (name == "--record") {
    if (value.empty()) throw UsageError("--record needs a file");
    options.record = value;
  } else if (name == "--replay") {
    if (value.empty()) throw UsageError("--replay needs a file");
    options.replay = value;
  } else if (name == "--sound") {
    if (value != "on" && value != "off")
      throw UsageError("--sound=" + value + ": choose on or off");
    options.sound = value == "on";
  } else {
    throw UsageError("unknown option " + name);
  }
}

}  // namespace

RunOptions parse_command_line(const std::vector<std::string>& arguments) {
  RunOptions options;
  if (arguments.empty()) throw UsageError("no command given");
  const std::string& command = arguments[0];
  if (command == "--help" || command == "-h" || command == "help") return options;
  if (command == "--version") {
    options.command = Command::version;
    return options;
  }
  if (command == "routines") {
    if (arguments.size() > 1) throw UsageError("routines takes no arguments");
    options.command = Command::routines;
    return options;
  }
  if (command != "run") throw UsageError("unknown command " + command);
  options.command = Command::run;
  std::optional<std::uint8_t> rows;
  std::size_t position = 1;
  for (; position < arguments.size(); ++position) {
    const std::string& argument = arguments[position];
    if (argument == "--") {
      ++position;
      break;
    }
    if (!argument.starts_with("--")) break;
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    if (equals == std::string::npos) {
      if (name == "--help") {
        options.command = Command::help;
        return options;
      }
      if (name == "--version") {
        options.command = Command::version;
        return options;
      }
      if (name == "--strict") {
        options.strict = true;
        continue;
      }
      if (!takes_value(name)) throw UsageError("unknown option " + argument);
      if (position + 1 >= arguments.size()) throw UsageError(name + " needs a value");
      apply_option(options, name, arguments[++position], rows);
      continue;
    }
    if (name == "--strict") throw UsageError("--strict takes no value");
    apply_option(options, name, argument.substr(equals + 1), rows);
  }
  if (rows) options.machine.rows = *rows;
  if (options.record && options.replay) {
    throw UsageError("--record and --replay: a run either records its input or replays it");
  }
  if (position >= arguments.size())
    throw UsageError("run needs a script (doslayer run SCRIPT.lua)");
  options.script = arguments[position];
  options.script_arguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(position) + 1,
                                  arguments.end());
  return options;
}

std::string help_text() {
  std::string front_ends;
  for (const frontends::FrontEndKind* kind : frontends::front_ends()) {
    front_ends += "                         " + kind->name + ": " + kind->description + "\n";
  }
  std::string cpus;
  for (const pc::CpuProfile& profile : pc::cpu_profiles()) {
    cpus += "                         " + std::string(profile.name) + ": " +
            std::string(profile.description) + "\n";
  }
  return "usage: doslayer run [OPTIONS] SCRIPT.lua [ARGS...]\n"
         "       doslayer routines      the routines and host functions with their parameters\n"
         "       doslayer --help | --version\n"
         "\n"
         "Runs a Lua script on an emulated PC; ARGS are in the script's arg table. An option's\n"
         "value follows it after '=' or as the next argument; '--' ends the options.\n"
         "\n"
         "options:\n"
         "  --frontend=NAME        where the screen goes (default: terminal when standard\n"
         "                         output is a terminal, else window when there is a\n"
         "                         display, else headless)\n" +
         front_ends + "  --adapter=" + adapter_names() +
         "\n"
         "                         the display adapter (default vga)\n"
         "  --mode=N               the text mode at start (default 3; 7 for mda, vga-mono)\n"
         "  --rows=25|28|43|50     text rows, where the adapter offers them (default 25)\n"
         "  --cpu=PROFILE          the speed of the emulated processor (default " +
         std::string(pc::default_cpu_profile().name) + "):\n" + cpus +
         "  --mouse=none|2|3       no mouse driver, or a mouse with 2 or 3 buttons (default 2)\n"
         "  --drive=C:FOLDER       maps a DOS drive to a folder (repeatable; default: C: is the\n"
         "                         current folder; C: is the current drive)\n"
         "  --env=NAME=VALUE       a variable of the program's DOS environment, which GETENV\n"
         "                         reads (repeatable; COMSPEC and PATH are there already)\n"
         "  --screenshot=FILE      writes the screen when the script ends (.png or .txt;\n"
         "                         default none)\n"
         "  --audio=FILE.wav       writes what the speaker played (16-bit PCM, 48 kHz mono;\n"
         "                         default none)\n"
         "  --printer=[LPTn:]FILE|'|COMMAND'\n"
         "                         what the program prints on LPT1 (or LPTn, n 1 to 3) goes to\n"
         "                         the file, or to the command's standard input (repeatable;\n"
         "                         default: no printer, which reports not ready)\n"
         "  --printer-text=cp437|utf8\n"
         "                         the printer's bytes as they are, or those from 80h up as the\n"
         "                         UTF-8 of their glyphs (default cp437)\n"
         "  --sound=on|off         plays the speaker live (default: on with the terminal and\n"
         "                         the window, off headless)\n"
         "  --log=FILE             the script's print, io.write and io.stderr output, each line\n"
         "                         stamped with virtual time (default: straight to standard\n"
         "                         output and error; held until the screen is given back while\n"
         "                         a live front-end shows it)\n"
         "  --strict               warns of every routine call whose parameters do not match\n"
         "                         what the routine reads, once per call site (default off)\n"
         "  --trace=FILE           every routine call, host function call and DOS call with its\n"
         "                         parameters, result and virtual time (default none)\n"
         "  --record=FILE          writes every key, shift and mouse change the front-end\n"
         "                         delivers, and a screen checksum at each wait (default none)\n"
         "  --replay=FILE          feeds a recording to this run (headless unless --frontend\n"
         "                         is given) and reports the first point where the screen\n"
         "                         differs (default none)\n"
         "  --help, --version\n"
         "\n"
         "exit status: 0 when the script ends; the status of os.exit or of the program's own\n"
         "end; 1 for a Lua error, an unreadable script, an output file that could not be\n"
         "written or a replay whose screen differs; 2 for a mistake in the command line; 128 + N "
         "when signal N ended it.\n"
         "\n"
         "documentation: docs/scripting.md (this command line, the Lua host, the pc module),\n"
         "docs/routines.md (every routine), docs/frontends.md, docs/dos.md; README.md lists all.\n";
}

}  // namespace doslayer::app
