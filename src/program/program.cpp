#include "program/program.hpp"

#include "layer/table/routines.hpp"
#include "runtime/library.hpp"

namespace doslayer {

Program::Program(const pc::MachineConfig& config)
    : machine_(std::make_unique<pc::Machine>(config)),
      state_(std::make_unique<LayerState>()),
      host_(std::make_unique<host::Host>(*machine_, *state_, routine_table())),
      library_(register_host_library(*host_, state_->colour)),
      library_changes_(host_->function_changes()) {}

Program::~Program() {
  close_tables();
}

void Program::close_tables() noexcept {
  if (library_.workspace) library_.workspace->finish(true);
}

void Program::reset() {
  if (library_.workspace) library_.workspace->finish(false);
  machine_->reset();  // first: it is refused with a front-end attached, before anything changed
  // The layer's state is put back in place: the host library's functions refer to it and may
  // be kept.
  *state_ = LayerState();
  auto host = std::make_unique<host::Host>(*machine_, *state_, routine_table());
  if (host_->function_changes() == library_changes_) {
    host->take_functions(*host_);
    library_.restore();
  } else {
    library_ = register_host_library(*host, state_->colour);
    library_.keyboard->installed_idle = keyboard_idle_;
  }
  library_changes_ = host->function_changes();
  host_ = std::move(host);
}

void Program::set_keyboard_idle(std::shared_ptr<KeyboardIdle> idle) {
  keyboard_idle_ = std::move(idle);
  library_.keyboard->installed_idle = keyboard_idle_;
}

}  // namespace doslayer
