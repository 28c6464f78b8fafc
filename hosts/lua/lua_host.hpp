// The scripting host: Lua 5.4 application code running on one emulated program. Every routine
// of the routine table and every host function is a Lua global under its host name; the `pc`
// module gives scripts the machine's side. A script may replace a host function by defining a
// global Lua function of that name: native code that calls the host function then runs it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/value.hpp"
#include "hosts/lua/input_watchdog.hpp"
#include "program/program.hpp"

struct lua_State;

namespace doslayer::lua {

// A Lua error raised in a callback that native code ran (a replaced host function, a pc.at
// event); it carries the Lua message and traceback up to the script's own call.
class ScriptError : public std::runtime_error {
 public:
  explicit ScriptError(const std::string& message) : std::runtime_error(message) {}
};

class StrictChecks;

// The two streams a script writes to: print and io.write go to standard output, io.stderr to
// standard error.
enum class OutputStream : std::uint8_t { standard_output, standard_error };

struct LuaHostOptions {
  // Writes a screenshot of the machine's screen to a .png or .txt file (pc.screenshot); none
  // leaves pc.screenshot out.
  std::function<void(pc::Machine& machine, const std::string& path)> write_screenshot;
  // Where the script's output goes: print, io.write, io.stdout:write and io.stderr:write, and
  // the strict mode's warnings (as standard error). None leaves Lua's own output (the
  // process's standard output and error).
  std::function<void(OutputStream stream, std::string_view bytes)> write_output;
  // Checks every routine call against its parameter list (hosts/lua/strict_checks.hpp).
  bool strict = false;
  // How pc.reset puts the program back to its start state: Program::reset, then whatever the
  // embedder set up on the program once it was built (the application's host functions, the
  // ROM fonts, a call trace). It runs with no front-end attached, and may throw to refuse (the
  // program unchanged). None: Program::reset alone.
  std::function<void(Program& program)> reset_program;
  // The cells the display shows now (columns, rows), where it has a size of its own (a
  // terminal), for pc.display; none, or an empty answer, and pc.display gives nil.
  std::function<std::optional<std::pair<int, int>>()> display_cells;
};

// How a script run ended: its exit status and, for a failure, the message with the Lua
// traceback.
struct RunOutcome {
  int exit_status = 0;
  std::string error;  // empty when the script ended normally or through os.exit / ProgramExit
};

class LuaHost {
 public:
  explicit LuaHost(Program& program, LuaHostOptions options = {});
  ~LuaHost();
  LuaHost(const LuaHost&) = delete;
  LuaHost& operator=(const LuaHost&) = delete;

  // Loads and runs a script file; `arguments` become arg[1..] (arg[0] is the script) and the
  // chunk's varargs. The script's folder is searched first by require.
  RunOutcome run_file(const std::string& path, std::span<const std::string> arguments = {});
  // Runs a chunk of Lua source (tests and benchmarks).
  RunOutcome run_string(const std::string& source, const std::string& chunk_name = "=chunk");

  lua_State* state() const { return state_; }

  // The functions the bundled run time defines in Lua, with what each takes and gives (as
  // `doslayer routines` lists them), by name; and its abbreviations of the standard functions,
  // each with the full name it stands for.
  // Puts the bundled run time's own records back as at its start (pc.reset does, after the
  // program's reset).
  void reset_bundled_runtime();

  struct BundledFunction {
    std::string name;
    std::string parameters;
    std::string result;
  };
  std::vector<BundledFunction> bundled_functions() const;
  std::vector<std::pair<std::string, std::string>> abbreviations() const;
  Program& program() const { return program_; }

  // Puts the program back to its start state between calls (pc.reset): the machine as at
  // power-on (its pending pc.at events dropped), the layer's state and the host as new
  // (options().reset_program), the run time's keyboard state and SETKEY functions with it.
  // The front-end stays attached, and so does what this host set up on the program (the
  // override that runs replaced host functions, the strict checks).
  // Lua's own state stays as it is: globals, loaded modules, open Lua files. Throws
  // std::logic_error inside a routine, a host function or an event and on a live machine (its
  // front-end shows it in real time); what reset_program throws comes through, the program
  // as it was.
  void reset_program();

  // ---- used by the Lua C functions of this host ----
  // The Lua thread that is running now (a coroutine or the main thread).
  lua_State* running_thread() const { return running_ != nullptr ? running_ : state_; }
  void set_running_thread(lua_State* thread) { running_ = thread; }
  const LuaHostOptions& options() const { return options_; }
  // Writes to the script's output (options().write_output, else the process's streams).
  void write_output(OutputStream stream, std::string_view bytes) const;
  // The strict mode's checks, or null when it is off.
  StrictChecks* strict_checks() const { return strict_checks_.get(); }
  // A pending end of the program (os.exit, a ProgramExit from native code): once set, every
  // further call into the host raises the end again until the script has unwound.
  std::optional<int> pending_exit() const { return pending_exit_; }
  void set_pending_exit(int exit_status) { pending_exit_ = exit_status; }
  // Lets a live front-end hand over its pending input while Lua code runs without calling
  // into the host (the input watchdog's hook calls it about once per InputWatchdog::tick).
  void poll_live_input(lua_State* thread);
  // Every entry into the host from Lua and its return (the input watchdog counts them).
  void host_entry(bool entering) {
    const pc::Machine& machine = program_.machine();
    input_watchdog_->host_entry(entering, machine.front_end() != nullptr && machine.live());
  }
  // Argument vectors reused per call depth, so a routine call allocates no vector.
  std::vector<host::Value>& argument_buffer(std::size_t depth);
  // True while a pc.at callback runs. Events run inside whatever the machine was doing, often
  // a routine that is busy-waiting; they do not nest, so a callback may not wait for input.
  bool in_event() const { return event_depth_ > 0; }
  void enter_event() { ++event_depth_; }
  void leave_event() { --event_depth_; }
  // A Lua function (at `index`) as a host value: an unclassified value that carries it, so a
  // host function that keeps the value (SETKEY) gives the same function back.
  host::Value function_value(lua_State* lua, int index);
  // Pushes the function that a value of function_value carries and returns true; false, with
  // nothing pushed, for any other value (another host's object among them).
  bool push_function(lua_State* lua, const host::Value& value);

 private:
  // Runs a Lua function that a value carries (a code block the run time runs), or gives
  // nothing for another value.
  std::optional<host::Value> call_function_value(const host::Value& code,
                                                 std::span<const host::Value> arguments);
  // Calls the function pushed above the traceback handler at base + 1 with the arguments and
  // gives its result; a Lua error becomes a ScriptError, the program's end a ProgramExit.
  host::Value call_pushed(lua_State* lua, int base, std::span<const host::Value> arguments);
  std::optional<host::Value> call_replacement(std::string_view name,
                                              std::span<const host::Value> arguments);
  // What this host sets up on the program's host, and takes off again.
  void attach_to_host();
  void detach_from_host();
  RunOutcome run_loaded(int argument_count, int load_status);

  Program& program_;
  LuaHostOptions options_;
  lua_State* state_ = nullptr;
  lua_State* running_ = nullptr;
  std::optional<int> pending_exit_;
  std::unique_ptr<InputWatchdog> input_watchdog_;
  std::unique_ptr<StrictChecks> strict_checks_;
  std::vector<std::unique_ptr<std::vector<host::Value>>> argument_buffers_;
  int event_depth_ = 0;
  // The registry references of functions that no value holds any more. A value may go while
  // Lua cannot be touched (a C++ frame unwinding), so the references are given back at the
  // next function_value.
  friend class LuaFunction;
  std::vector<int> released_functions_;
  // Events that pc.at scheduled hold this token; they do nothing once the host is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  std::weak_ptr<bool> alive_token() const { return alive_; }
};

// ---- value mapping, shared by the host's C functions ----
// Pushes a host value: NIL as nil, a string as a Lua string, numerics as integer or float, a
// logical as a boolean, a date as a date value, an array as a table (its NIL elements as the
// global NIL, so the table keeps the array's length), anything else as nil.
void push_value(lua_State* lua, const host::Value& value);
// The host value of the Lua value at `index`: see push_value; REF(v) gives v by reference, a
// table gives an array of its elements 1..#t, the global NIL is NIL, functions and other
// userdata are unclassified.
host::Value to_value(lua_State* lua, int index);

}  // namespace doslayer::lua
