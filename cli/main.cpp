// The doslayer program: runs Lua application code on an emulated PC.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/rom_fonts.hpp"
#include "cli/script_output.hpp"
#include "frontends/common/front_end_registry.hpp"
#include "frontends/common/input_recording.hpp"
#include "frontends/common/printer_output.hpp"
#include "frontends/common/psf_font.hpp"
#include "frontends/common/screenshot.hpp"
#include "frontends/sound/live_sound.hpp"
#include "hosts/lua/lua_host.hpp"
#include "layer/table/routines.hpp"
#include "manager/archives/archive_functions.hpp"
#include "pc/bios/printer.hpp"
#include "pc/bios/speaker_audio.hpp"
#include "pc/bios/video_bios.hpp"
#include "program/call_trace.hpp"
#include "program/program.hpp"

#ifndef DOSLAYER_VERSION
#define DOSLAYER_VERSION "unknown"
#endif

namespace {

using doslayer::app::Command;
using doslayer::app::RunOptions;

// The routine table and the host functions, each with its parameters (optional ones in
// brackets) and result, as docs/routines.md and docs/host-interface.md write them.
void print_routines() {
  std::printf("Routines (docs/routines.md):\n");
  for (const doslayer::RoutineEntry& entry : doslayer::routine_table().entries()) {
    std::printf("  %-10.*s  %.*s -> %.*s%s\n", static_cast<int>(entry.name.size()),
                entry.name.data(), static_cast<int>(entry.parameters.size()),
                entry.parameters.data(), static_cast<int>(entry.result.size()), entry.result.data(),
                entry.bound ? "" : "  (unbound)");
  }
  doslayer::Program program;
  doslayer::archives::register_archive_functions(program.host());
  std::printf("\nHost functions (docs/host-interface.md, docs/manager.md):\n");
  for (const std::string& name : program.host().function_names()) {
    const auto* description = program.host().function_description(name);
    if (description == nullptr) {
      std::printf("  %s\n", name.c_str());
    } else {
      std::printf("  %-10s  %s -> %s\n", name.c_str(), description->parameters.c_str(),
                  description->result.c_str());
    }
  }
  // The run time's functions written in Lua, as the scripting host loads them.
  doslayer::lua::LuaHost lua_host(program);
  std::printf("\nFunctions of the run time in Lua (docs/runtime.md):\n");
  for (const auto& function : lua_host.bundled_functions()) {
    std::printf("  %-10s  %s -> %s\n", function.name.c_str(), function.parameters.c_str(),
                function.result.c_str());
  }
  std::string shortened;
  for (const auto& [abbreviation, name] : lua_host.abbreviations()) {
    shortened += (shortened.empty() ? "" : " ") + abbreviation;
  }
  std::printf(
      "  the standard functions abbreviated to four characters or more (docs/runtime.md):\n");
  for (std::size_t from = 0; from < shortened.size();) {
    std::size_t to = std::min(shortened.size(), from + 76);
    if (to < shortened.size()) to = shortened.rfind(' ', to);
    std::printf("    %s\n", shortened.substr(from, to - from).c_str());
    from = to + 1;
  }
  std::printf(
      "\nLua globals of the scripting host (docs/scripting.md):\n"
      "  STOD        text YYYYMMDD -> date\n"
      "  DTOS        date -> character: YYYYMMDD\n"
      "  REF         value -> the value passed by reference\n"
      "  NIL         the language's NIL inside an array (docs/runtime.md)\n"
      "  M           the memory variables, PUBLIC and PRIVATE (docs/runtime.md)\n"
      "  _SET_EXACT  ... _SET_SCROLLBREAK: the numbers of SET()'s settings\n"
      "  K           the key codes under the host language's names (K.ESC, K.F1, K.CTRL_PGDN, "
      "...)\n"
      "  pc          the module of the machine's side (pc.cell, pc.type, pc.advance, ...)\n");
}

bool display_available() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// The front-end --frontend names; without it the terminal when standard output is one, else
// the window when there is a display, else headless, which is said on standard error (a
// script that waits for a key would otherwise seem to hang or stop for no reason).
const doslayer::frontends::FrontEndKind& choose_front_end(const RunOptions& options) {
  if (options.front_end) return *doslayer::frontends::find_front_end(*options.front_end);
  if (options.replay) return *doslayer::frontends::find_front_end("headless");
  if (isatty(STDOUT_FILENO) == 1) {
    if (const auto* terminal = doslayer::frontends::find_front_end("terminal")) return *terminal;
  }
  if (display_available()) {
    if (const auto* window = doslayer::frontends::find_front_end("window")) return *window;
  }
  std::fputs(
      "doslayer: standard output is not a terminal and there is no display: running headless "
      "(nothing is shown and no key can be typed)\n",
      stderr);
  return *doslayer::frontends::find_front_end("headless");
}

// The front-end for the run, with live sound when it is asked for (by default with the live
// front-ends; only a run that asked for it says why it has none).
std::unique_ptr<doslayer::frontends::SessionFrontEnd> create_front_end(
    const doslayer::frontends::FrontEndKind& kind, const RunOptions& options,
    const doslayer::pc::Machine& machine) {
  std::unique_ptr<doslayer::frontends::SessionFrontEnd> front_end = kind.create();
  if (options.sound.value_or(kind.live)) {
    using doslayer::frontends::sound::SoundFailure;
    front_end = doslayer::frontends::sound::with_live_sound(
        std::move(front_end), machine, options.sound ? SoundFailure::said : SoundFailure::silent);
  }
  return front_end;
}

// Opens the front-end for the run and closes it on every way out.
class OpenFrontEnd {
 public:
  OpenFrontEnd(doslayer::frontends::SessionFrontEnd& front_end, doslayer::pc::Machine& machine)
      : front_end_(front_end), machine_(machine) {
    front_end_.open(machine_);
  }
  ~OpenFrontEnd() { front_end_.close(machine_); }
  OpenFrontEnd(const OpenFrontEnd&) = delete;
  OpenFrontEnd& operator=(const OpenFrontEnd&) = delete;

 private:
  doslayer::frontends::SessionFrontEnd& front_end_;
  doslayer::pc::Machine& machine_;
};

// The machine as the options describe it, with the DOS drives: C: on the current folder unless
// --drive maps it, and C: mapped first so that it is the current drive.
doslayer::pc::MachineConfig machine_config(const RunOptions& options) {
  doslayer::pc::MachineConfig config = options.machine;
  const auto mapped = [&options](char letter) {
    return std::any_of(options.drives.begin(), options.drives.end(),
                       [letter](const auto& drive) { return drive.letter == letter; });
  };
  if (!mapped('C')) config.drives.push_back({'C', std::filesystem::current_path()});
  for (const auto& drive : options.drives) {
    if (drive.letter == 'C') config.drives.push_back({drive.letter, drive.folder});
  }
  for (const auto& drive : options.drives) {
    if (drive.letter != 'C') config.drives.push_back({drive.letter, drive.folder});
  }
  return config;
}

// Refuses an output file that cannot be written (a folder, no permission, a missing folder),
// so a long run does not end in losing its screenshot or sound.
void check_writable(const std::string& option, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path target(path);
  const fs::file_status status = fs::status(target, error);
  std::string problem;
  if (fs::exists(status)) {
    if (fs::is_directory(status)) {
      problem = "it is a folder";
    } else if (::access(path.c_str(), W_OK) != 0) {
      problem = std::strerror(errno);
    }
  } else {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, error)) {
      problem = "the folder " + folder.string() + " does not exist";
    } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
      problem = "the folder " + folder.string() + ": " + std::strerror(errno);
    }
  }
  if (!problem.empty()) {
    throw doslayer::app::UsageError(option + "=" + path + ": cannot be written (" + problem + ")");
  }
}

// A file every line of the call trace goes to.
class TraceFile {
 public:
  explicit TraceFile(const std::string& path) : file_(std::fopen(path.c_str(), "w")) {
    if (file_ == nullptr) {
      throw std::runtime_error("--trace=" + path + ": cannot be written (" + std::strerror(errno) +
                               ")");
    }
  }
  ~TraceFile() { std::fclose(file_); }
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  void write_line(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
  }

 private:
  std::FILE* file_;
};

// The video BIOS ROM's fonts are the console fonts the front-ends draw with, built into the
// program (cli/rom_fonts.hpp) so that a start reads no font file. Without them (no console
// fonts on the build host) the ROM's glyphs stay blank; nothing else depends on them. They are
// installed again whenever the program is reset.
std::vector<doslayer::frontends::ScreenFont> load_rom_fonts() {
  std::vector<doslayer::frontends::ScreenFont> fonts;
  for (const doslayer::app::RomFont& rom : doslayer::app::rom_fonts()) {
    doslayer::frontends::ScreenFont& font = fonts.emplace_back();
    font.height = rom.height;
    font.rows.assign(rom.rows, rom.rows + rom.size_bytes);
  }
  return fonts;
}

void install_rom_fonts(doslayer::pc::Machine& machine,
                       const std::vector<doslayer::frontends::ScreenFont>& fonts) {
  for (const doslayer::frontends::ScreenFont& font : fonts) {
    machine.video_bios().install_rom_font(font.height, font.rows);
  }
}

int run(const RunOptions& options) {
  const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
      {"--screenshot", &options.screenshot},
      {"--audio", &options.audio},
      {"--log", &options.log},
      {"--trace", &options.trace},
      {"--record", &options.record}};
  for (const auto& [option, path] : outputs) {
    if (*path) check_writable(option, **path);
  }
  std::unique_ptr<doslayer::Program> program;
  try {
    program = std::make_unique<doslayer::Program>(machine_config(options));
  } catch (const std::invalid_argument& failure) {
    throw doslayer::app::UsageError(failure.what());
  }
  // The printers are attached before the script starts and closed (a command waited for)
  // after the program is gone.
  std::vector<std::unique_ptr<doslayer::frontends::HostPrinterOutput>> printers;
  for (const doslayer::app::PrinterMapping& printer : options.printers) {
    const auto text = options.printer_utf8 ? doslayer::frontends::PrinterText::utf8
                                           : doslayer::frontends::PrinterText::code_page_437;
    try {
      printers.push_back(
          std::make_unique<doslayer::frontends::HostPrinterOutput>(printer.target, text));
    } catch (const std::runtime_error& failure) {
      throw doslayer::app::UsageError("--printer=" + printer.target + ": " + failure.what());
    }
    program->machine().attach_printer(printer.port, printers.back().get());
  }
  doslayer::app::ScriptOutput script_output(program->machine());
  if (options.log) script_output.open_log(*options.log);
  const std::vector<doslayer::frontends::ScreenFont> rom_fonts = load_rom_fonts();
  install_rom_fonts(program->machine(), rom_fonts);
  std::unique_ptr<TraceFile> trace_file;
  std::unique_ptr<doslayer::CallTrace> trace;
  const auto start_trace = [&trace, &trace_file](doslayer::Program& traced) {
    trace = std::make_unique<doslayer::CallTrace>(
        traced, [file = trace_file.get()](std::string_view line) { file->write_line(line); });
  };
  // The file-area manager's archive functions: host functions above the layer that the
  // scripting host offers like the rest, so they are registered before it makes its globals
  // (and again after each reset, whose new host offers the host library alone).
  doslayer::archives::register_archive_functions(program->host());
  doslayer::lua::LuaHostOptions host_options;
  host_options.write_screenshot = [](doslayer::pc::Machine& machine, const std::string& path) {
    doslayer::frontends::write_screenshot(machine, path);
  };
  host_options.write_output = [&script_output](doslayer::lua::OutputStream stream,
                                               std::string_view bytes) {
    script_output.write(stream, bytes);
  };
  host_options.strict = options.strict;
  // pc.reset: the program as this function built it, the trace going on in the same file.
  host_options.reset_program = [&](doslayer::Program& reset) {
    if (options.record || options.replay) {
      throw std::logic_error(
          "a run that records or replays its input is not reset: the recording's times would "
          "go back");
    }
    trace.reset();
    reset.reset();
    doslayer::archives::register_archive_functions(reset.host());
    install_rom_fonts(reset.machine(), rom_fonts);
    if (trace_file) start_trace(reset);
  };
  // pc.display: the session's front-end, once it is made.
  doslayer::frontends::SessionFrontEnd* shown_on = nullptr;
  host_options.display_cells = [&shown_on]() -> std::optional<std::pair<int, int>> {
    if (shown_on == nullptr) return std::nullopt;
    const std::optional<doslayer::frontends::DisplayCells> cells = shown_on->display_cells();
    if (!cells) return std::nullopt;
    return std::pair{cells->columns, cells->rows};
  };
  doslayer::lua::LuaHost lua_host(*program, host_options);
  if (options.trace) {
    trace_file = std::make_unique<TraceFile>(*options.trace);
    start_trace(*program);
  }
  std::unique_ptr<doslayer::frontends::SessionFrontEnd> session =
      create_front_end(choose_front_end(options), options, program->machine());
  doslayer::frontends::ReplayFrontEnd* replay = nullptr;
  if (options.replay) {
    auto replaying =
        std::make_unique<doslayer::frontends::ReplayFrontEnd>(std::move(session), *options.replay);
    replay = replaying.get();
    session = std::move(replaying);
  }
  if (options.record) {
    session = std::make_unique<doslayer::frontends::RecordingFrontEnd>(std::move(session),
                                                                       *options.record);
  }
  shown_on = session.get();
  doslayer::lua::RunOutcome outcome;
  std::string output_failure;  // writing the screenshot or the audio file
  {
    OpenFrontEnd front_end(*session, program->machine());
    script_output.set_holding(program->machine().live());
    outcome = lua_host.run_file(options.script, options.script_arguments);
    if (options.screenshot) {
      try {
        doslayer::frontends::write_screenshot(program->machine(), *options.screenshot);
      } catch (const std::exception& failure) {
        output_failure = failure.what();
      }
    }
    if (options.audio) {
      std::string error;
      if (!doslayer::pc::write_speaker_wav(program->machine(), *options.audio, &error)) {
        output_failure = error;
      }
    }
  }
  script_output.release();
  trace.reset();
  for (int port = 0; port < doslayer::pc::Printer::port_count; ++port) {
    program->machine().attach_printer(port, nullptr);
  }
  for (const std::unique_ptr<doslayer::frontends::HostPrinterOutput>& printer : printers) {
    if (printer->close() != 0 && outcome.exit_status == 0) {
      std::fprintf(stderr, "doslayer: the printer's output was not all taken\n");
      outcome.exit_status = 1;
    }
  }
  if (!outcome.error.empty()) std::fprintf(stderr, "doslayer: %s\n", outcome.error.c_str());
  if (!output_failure.empty()) {
    std::fprintf(stderr, "doslayer: %s\n", output_failure.c_str());
    if (outcome.exit_status == 0) outcome.exit_status = 1;
  }
  if (replay != nullptr) {
    const std::string problem = replay->problem();
    std::fprintf(stderr, "doslayer: %s\n",
                 problem.empty() ? replay->summary().c_str() : problem.c_str());
    if (!problem.empty() && outcome.exit_status == 0) outcome.exit_status = 1;
  }
  return outcome.exit_status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const RunOptions options =
        doslayer::app::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.command) {
      case Command::help:
        std::fputs(doslayer::app::help_text().c_str(), stdout);
        return 0;
      case Command::version:
        std::printf("doslayer %s\n", DOSLAYER_VERSION);
        return 0;
      case Command::routines:
        print_routines();
        return 0;
      case Command::run:
        return run(options);
    }
    return 0;
  } catch (const doslayer::app::UsageError& failure) {
    std::fprintf(stderr, "doslayer: %s\n(doslayer --help lists the options)\n", failure.what());
    return 2;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "doslayer: %s\n", failure.what());
    return 1;
  }
}
