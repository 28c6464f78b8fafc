#include "layer/program.hpp"

#include "layer/host_library.hpp"
#include "layer/routines.hpp"

namespace doslayer {

Program::Program(const platform::MachineConfig& config)
    : machine_(std::make_unique<platform::Machine>(config)),
      state_(std::make_unique<LayerState>()),
      host_(std::make_unique<host::Host>(*machine_, *state_, routine_table())) {
  register_host_library(*host_);
}

Program::~Program() = default;

void Program::reset() {
  host_.reset();
  machine_->reset();
  state_ = std::make_unique<LayerState>();
  host_ = std::make_unique<host::Host>(*machine_, *state_, routine_table());
  register_host_library(*host_);
}

}  // namespace doslayer
