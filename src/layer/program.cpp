#include "layer/program.hpp"

#include "layer/host_library.hpp"
#include "layer/routines.hpp"

namespace doslayer {

Program::Program(const platform::MachineConfig& config)
    : machine_(std::make_unique<platform::Machine>(config)),
      state_(std::make_unique<LayerState>()),
      host_(std::make_unique<host::Host>(*machine_, *state_, routine_table())),
      restore_library_(register_host_library(*host_)),
      library_changes_(host_->function_changes()) {}

Program::~Program() = default;

void Program::reset() {
  machine_->reset();  // first: it is refused with a front-end attached, before anything changed
  auto state = std::make_unique<LayerState>();
  auto host = std::make_unique<host::Host>(*machine_, *state, routine_table());
  if (host_->function_changes() == library_changes_) {
    host->take_functions(*host_);
    restore_library_();
  } else {
    restore_library_ = register_host_library(*host);
  }
  library_changes_ = host->function_changes();
  host_ = std::move(host);  // the old host goes before the state it refers to
  state_ = std::move(state);
}

}  // namespace doslayer
