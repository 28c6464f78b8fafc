// The doslayer program: runs Lua application code on an emulated PC.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/doslayer/command_line.hpp"
#include "frontends/common/front_end_registry.hpp"
#include "frontends/common/psf_font.hpp"
#include "frontends/common/screenshot.hpp"
#include "layer/program.hpp"
#include "layer/routines.hpp"
#include "lua/lua_host.hpp"
#include "platform/speaker_audio.hpp"
#include "platform/video_bios.hpp"

#ifndef DOSLAYER_VERSION
#define DOSLAYER_VERSION "unknown"
#endif

namespace {

using doslayer::app::Command;
using doslayer::app::RunOptions;

void print_routines() {
  for (const doslayer::RoutineEntry& entry : doslayer::routine_table().entries()) {
    std::printf("%-10.*s  %.*s -> %.*s%s\n", static_cast<int>(entry.name.size()), entry.name.data(),
                static_cast<int>(entry.parameters.size()), entry.parameters.data(),
                static_cast<int>(entry.result.size()), entry.result.data(),
                entry.bound ? "" : "  (not bound in the original)");
  }
}

const doslayer::frontends::FrontEndKind& choose_front_end(const RunOptions& options) {
  if (options.front_end) return *doslayer::frontends::find_front_end(*options.front_end);
  if (isatty(STDOUT_FILENO) == 1) {
    if (const auto* terminal = doslayer::frontends::find_front_end("terminal")) return *terminal;
  }
  return *doslayer::frontends::find_front_end("headless");
}

// Opens the front-end for the run and closes it on every way out.
class OpenFrontEnd {
 public:
  OpenFrontEnd(const doslayer::frontends::FrontEndKind& kind, doslayer::platform::Machine& machine)
      : front_end_(kind.create()), machine_(machine) {
    front_end_->open(machine_);
  }
  ~OpenFrontEnd() { close(); }
  OpenFrontEnd(const OpenFrontEnd&) = delete;
  OpenFrontEnd& operator=(const OpenFrontEnd&) = delete;
  void close() noexcept {
    if (front_end_) front_end_->close(machine_);
    front_end_.reset();
  }

 private:
  std::unique_ptr<doslayer::frontends::SessionFrontEnd> front_end_;
  doslayer::platform::Machine& machine_;
};

// The machine as the options describe it, with the DOS drives: C: on the current folder unless
// --drive maps it, and C: mapped first so that it is the current drive.
doslayer::platform::MachineConfig machine_config(const RunOptions& options) {
  doslayer::platform::MachineConfig config = options.machine;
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

// The video BIOS ROM's fonts are the console fonts the front-ends draw with. Without them (no
// console fonts on the host) the ROM's glyphs stay blank; nothing else depends on them.
void install_rom_fonts(doslayer::platform::Machine& machine) {
  for (const int height : {8, 14, 16}) {
    try {
      const doslayer::frontends::ScreenFont font = doslayer::frontends::load_screen_font(height);
      machine.video_bios().install_rom_font(height, font.rows);
    } catch (const std::runtime_error&) {
      // no such font on this host
    }
  }
}

int run(const RunOptions& options) {
  std::unique_ptr<doslayer::Program> program;
  try {
    program = std::make_unique<doslayer::Program>(machine_config(options));
  } catch (const std::invalid_argument& failure) {
    throw doslayer::app::UsageError(failure.what());
  }
  install_rom_fonts(program->machine());
  doslayer::lua::LuaHostOptions host_options;
  host_options.write_screenshot = [](doslayer::platform::Machine& machine,
                                     const std::string& path) {
    doslayer::frontends::write_screenshot(machine, path);
  };
  doslayer::lua::LuaHost lua_host(*program, host_options);
  doslayer::lua::RunOutcome outcome;
  std::string output_failure;  // writing the screenshot or the audio file
  {
    OpenFrontEnd front_end(choose_front_end(options), program->machine());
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
      if (!doslayer::platform::write_speaker_wav(program->machine(), *options.audio, &error)) {
        output_failure = error;
      }
    }
  }
  if (!outcome.error.empty()) std::fprintf(stderr, "doslayer: %s\n", outcome.error.c_str());
  if (!output_failure.empty()) {
    std::fprintf(stderr, "doslayer: %s\n", output_failure.c_str());
    if (outcome.exit_status == 0) outcome.exit_status = 1;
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
