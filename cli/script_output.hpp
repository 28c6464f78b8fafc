// Where a script's output goes during a run: print and io.write (standard output) and
// io.stderr and the strict mode's warnings (standard error).
//  - With a log file (--log=FILE) everything goes there, each line stamped with the virtual
//    time at which it began ("[    12.345 ms] " and, for standard error, "stderr: " after it).
//  - Without one, while a live front-end shows the screen (the terminal, a window), the
//    output is held, so it neither lands on the emulated screen nor is lost with the alternate
//    screen, and is written to standard error once the front-end has given the screen back
//    (at most held_limit_bytes; what is beyond is counted and said).
//  - Otherwise (headless) it goes straight to the process's standard output and error.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "hosts/lua/lua_host.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::app {

class ScriptOutput {
 public:
  static constexpr std::size_t held_limit_bytes = 16 * 1024 * 1024;

  explicit ScriptOutput(pc::Machine& machine) : machine_(machine) {}
  // Sends everything to this file from now on. Throws std::runtime_error when it cannot be
  // opened.
  void open_log(const std::string& path);
  // Holds the output while a live front-end shows the screen (not with a log).
  void set_holding(bool holding) { holding_ = holding && log_ == nullptr; }
  void write(lua::OutputStream stream, std::string_view bytes);
  // Stops holding and writes what was held to standard error.
  void release();

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  pc::Machine& machine_;
  std::unique_ptr<std::FILE, FileCloser> log_;
  bool at_line_start_ = true;
  lua::OutputStream last_stream_ = lua::OutputStream::standard_output;
  bool holding_ = false;
  std::string held_;
  std::size_t dropped_bytes_ = 0;
};

}  // namespace doslayer::app
