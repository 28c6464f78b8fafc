// The host operations of a foreign host (a doslayer_host_operations table), as the layer's
// HostInterface: what a routine called through the C interface talks to.
#pragma once

#include <string>

#include "doslayer/doslayer.h"
#include "host/host.hpp"
#include "host/host_error.hpp"
#include "host/host_interface.hpp"
#include "pc/core/program_termination.hpp"

namespace doslayer::library {

class ForeignHost final : public host::HostInterface {
 public:
  // `library` is the program's built-in host, whose host functions serve the call-backs the
  // foreign host has no function for. `ended` and `exit_code` (both null, or both the
  // program's) are the program's end: a call-back into the host during which a nested call
  // ended the program ends the routine that made the call-back too.
  ForeignHost(const doslayer_host_operations& operations, host::Host& library, const bool* ended,
              const int* exit_code)
      : ops_(operations), library_(library), ended_(ended), exit_code_(exit_code) {}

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
  // The foreign host's function, or, when it has none of that name (no call-back at all, or
  // one that answers DOSLAYER_UNKNOWN_ROUTINE), the library's (whose result is dropped, as
  // the layer's call-backs return none).
  void host_call_function(const char* name) override {
    if (name == nullptr) throw host::HostError("a routine called a nameless function");
    const int status = ops_.call_function != nullptr ? ops_.call_function(ops_.host, name)
                                                     : DOSLAYER_UNKNOWN_ROUTINE;
    end_if_ended();
    if (status == DOSLAYER_UNKNOWN_ROUTINE) {
      library_.call_function(name);
      return;
    }
    if (status != 0)
      throw host::HostError(std::string("the host function ") + name + " did not run");
  }
  void host_forward_call(const char* name) override {
    if (ops_.forward_call == nullptr) {
      throw host::HostError(std::string("the host cannot pass a call on to ") +
                            (name ? name : "(null)"));
    }
    const int failed = ops_.forward_call(ops_.host, name);
    end_if_ended();
    if (failed != 0) {
      throw host::HostError(std::string("the host function ") + (name ? name : "(null)") +
                            " did not take the call");
    }
  }

 private:
  void end_if_ended() const {
    if (ended_ != nullptr && *ended_) throw pc::ProgramTermination(*exit_code_);
  }

  const doslayer_host_operations& ops_;
  host::Host& library_;
  const bool* ended_;
  const int* exit_code_;
};

}  // namespace doslayer::library
