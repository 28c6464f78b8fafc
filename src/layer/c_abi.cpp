// The C interface of include/doslayer/doslayer.h over Program and the routine table.
#include <cstring>
#include <exception>
#include <string>

#include "doslayer/doslayer.h"
#include "host/host_error.hpp"
#include "layer/program.hpp"
#include "layer/routines.hpp"
#include "platform/program_termination.hpp"

namespace {

using doslayer::host::HostError;

// The host operations of a foreign host, as the layer's HostInterface.
class ForeignHost final : public doslayer::host::HostInterface {
 public:
  explicit ForeignHost(const doslayer_host_operations& operations) : ops_(operations) {}

  std::uint16_t host_param_count() override { return ops_.param_count(ops_.host); }
  std::uint16_t host_param_type(int n) override { return ops_.param_type(ops_.host, n); }
  const char* host_param_string(int n) override { return ops_.param_string(ops_.host, n); }
  std::uint16_t host_param_length(int n) override { return ops_.param_length(ops_.host, n); }
  std::int16_t host_param_int(int n) override { return ops_.param_int(ops_.host, n); }
  std::int32_t host_param_long(int n) override { return ops_.param_long(ops_.host, n); }
  std::int16_t host_param_logical(int n) override { return ops_.param_logical(ops_.host, n); }
  void host_return_int(std::int16_t value) override { ops_.return_int(ops_.host, value); }
  void host_return_long(std::int32_t value) override { ops_.return_long(ops_.host, value); }
  void host_return_logical(std::int16_t value) override { ops_.return_logical(ops_.host, value); }
  void host_return_string(const char* text) override { ops_.return_string(ops_.host, text); }
  void host_return_bytes(const char* bytes, std::uint16_t length) override {
    ops_.return_bytes(ops_.host, bytes, length);
  }
  void host_return_nil() override { ops_.return_nil(ops_.host); }
  void host_release_locks() override { ops_.release_locks(ops_.host); }
  void* host_alloc(std::uint16_t size) override { return ops_.alloc(ops_.host, size); }
  void host_free(void* block) override { ops_.free(ops_.host, block); }
  void host_call_function(const char* name) override {
    if (ops_.call_function(ops_.host, name) != 0) {
      throw HostError(std::string("the host function ") + (name ? name : "(null)") +
                      " did not run");
    }
  }
  void host_forward_call(const char* name) override {
    if (ops_.forward_call == nullptr) {
      throw HostError(std::string("the host cannot pass a call on to ") + (name ? name : "(null)"));
    }
    if (ops_.forward_call(ops_.host, name) != 0) {
      throw HostError(std::string("the host function ") + (name ? name : "(null)") +
                      " did not take the call");
    }
  }

 private:
  const doslayer_host_operations& ops_;
};

bool complete(const doslayer_host_operations& ops) {
  return ops.param_count && ops.param_type && ops.param_string && ops.param_length &&
         ops.param_int && ops.param_long && ops.param_logical && ops.return_int &&
         ops.return_long && ops.return_logical && ops.return_string && ops.return_bytes &&
         ops.return_nil && ops.release_locks && ops.alloc && ops.free && ops.call_function;
}

void write_error(char* error, size_t error_size, const std::string& message) {
  if (error == nullptr || error_size == 0) return;
  const size_t length = std::min(message.size(), error_size - 1);
  std::memcpy(error, message.data(), length);
  error[length] = '\0';
}

}  // namespace

struct doslayer_program {
  std::unique_ptr<doslayer::Program> program;
  std::string last_error;
  int exit_code = 0;
};

extern "C" {

doslayer_program* doslayer_program_create(const doslayer_machine_options* options, char* error,
                                          size_t error_size) {
  try {
    doslayer::platform::MachineConfig config;
    if (options != nullptr) {
      if (options->adapter != nullptr) {
        const auto adapter = doslayer::platform::adapter_from_name(options->adapter);
        if (!adapter)
          throw std::invalid_argument(std::string("unknown adapter ") + options->adapter);
        config.adapter = *adapter;
      }
      if (options->mode != 0) config.mode = static_cast<std::uint8_t>(options->mode);
      if (options->rows != 0) config.rows = static_cast<std::uint8_t>(options->rows);
      if (options->mouse_buttons != 0) {
        config.mouse_buttons = options->mouse_buttons < 0 ? 0 : options->mouse_buttons;
      }
      if (options->cpu != nullptr) {
        const auto cpu = doslayer::platform::cpu_profile_from_name(options->cpu);
        if (!cpu) throw std::invalid_argument(std::string("unknown CPU profile ") + options->cpu);
        config.cpu = *cpu;
      }
    }
    auto* created = new doslayer_program;
    created->program = std::make_unique<doslayer::Program>(config);
    return created;
  } catch (const std::exception& failure) {
    write_error(error, error_size, failure.what());
    return nullptr;
  }
}

void doslayer_program_destroy(doslayer_program* program) {
  delete program;
}

int doslayer_call(doslayer_program* program, const char* name,
                  const doslayer_host_operations* host) {
  if (program == nullptr || name == nullptr || host == nullptr || !complete(*host)) {
    if (program != nullptr) program->last_error = "a null argument or an incomplete host";
    return DOSLAYER_BAD_ARGUMENT;
  }
  const doslayer::RoutineEntry* routine = doslayer::routine_table().find(name);
  if (routine == nullptr) {
    program->last_error = std::string("there is no native routine named '") + name + "'";
    return DOSLAYER_UNKNOWN_ROUTINE;
  }
  try {
    ForeignHost foreign(*host);
    doslayer::Program& emulated = *program->program;
    doslayer::Context context{foreign, emulated.machine(), emulated.state()};
    routine->function(context);
    emulated.machine().end_of_host_call();
    return DOSLAYER_OK;
  } catch (const doslayer::platform::ProgramTermination& ended) {
    program->exit_code = ended.exit_code();
    program->last_error = ended.what();
    return DOSLAYER_PROGRAM_ENDED;
  } catch (const std::exception& failure) {
    program->last_error = failure.what();
    return DOSLAYER_HOST_ERROR;
  }
}

int doslayer_exit_code(const doslayer_program* program) {
  return program == nullptr ? 0 : program->exit_code;
}

const char* doslayer_last_error(const doslayer_program* program) {
  return program == nullptr ? "" : program->last_error.c_str();
}

size_t doslayer_routine_count(void) {
  return doslayer::routine_table().entries().size();
}

const char* doslayer_routine_name(size_t index) {
  const auto entries = doslayer::routine_table().entries();
  // Entry names are string_views over string literals, which are NUL-terminated.
  return index < entries.size() ? entries[index].name.data() : nullptr;
}

}  // extern "C"
