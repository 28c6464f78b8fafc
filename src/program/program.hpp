// One emulated program: the machine it runs on, the layer's state, the built-in host and the
// routine table. Tests, the command line and the C ABI each create one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "host/host.hpp"
#include "layer/table/layer_state.hpp"
#include "pc/machine/machine.hpp"
#include "runtime/library.hpp"

namespace doslayer {

class Program {
 public:
  explicit Program(const pc::MachineConfig& config = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Back to the state of a program just built: the machine reset (Machine::reset), the
  // layer's state and the host as new. The tables' pending records are written first; the
  // tables are then forgotten, as the machine's DOS forgot their handles. The machine object stays,
  // its memory storage reused. While the host offers just the host library's functions (none
  // registered, replaced or described since, no override set), the new host takes those over, their
  // records put back as at the start, instead of registering them all again.
  void reset();

  pc::Machine& machine() { return *machine_; }
  LayerState& state() { return *state_; }
  host::Host& host() { return *host_; }

  // The program ends: the database run time writes its tables' pending records and closes
  // them. The destructor does it too; a host whose code blocks an index may need (a Lua key
  // block) calls it before it goes. Nothing is thrown; calling it again does nothing.
  void close_tables() noexcept;

  // How the run time's INKEY waits (runtime/keyboard.hpp): a host that runs its own loop
  // installs its own; null puts the default back. It stays across reset().
  void set_keyboard_idle(std::shared_ptr<KeyboardIdle> idle);

  host::Value call(std::string_view routine, std::span<const host::Value> parameters = {}) {
    return host_->call(routine, parameters);
  }
  host::Value call(std::string_view routine, std::initializer_list<host::Value> parameters) {
    return host_->call(routine,
                       std::span<const host::Value>(parameters.begin(), parameters.size()));
  }

 private:
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<LayerState> state_;
  std::unique_ptr<host::Host> host_;
  HostLibrary library_;
  std::shared_ptr<KeyboardIdle> keyboard_idle_;
  std::uint64_t library_changes_ = 0;  // the host's function_changes() with just the library
};

}  // namespace doslayer
