// The sixteen host operations through which a native routine reads its parameters, sets its
// result and takes host memory, plus the one call-back into host code and the hand-over of a
// whole call to a host library function. The native layer uses
// nothing else of its host; the built-in host (host.hpp) and a foreign host reached through the
// C ABI (include/doslayer/doslayer.h) both implement this interface.
#pragma once

#include <cstdint>

namespace doslayer::host {

class HostInterface {
 public:
  virtual ~HostInterface() = default;

  // Number of parameters the caller wrote, explicit NILs included.
  virtual std::uint16_t host_param_count() = 0;
  // Type code of parameter n (TypeCode, + 32 when passed by reference); n = 0 gives the count.
  virtual std::uint16_t host_param_type(int n) = 0;
  // The NUL-terminated bytes of character parameter n, pinned until host_release_locks or the
  // end of the call; null when parameter n is not a character string.
  virtual const char* host_param_string(int n) = 0;
  // Length in bytes of a character parameter, NULs included; 0 for anything else.
  virtual std::uint16_t host_param_length(int n) = 0;
  virtual std::int16_t host_param_int(int n) = 0;
  virtual std::int32_t host_param_long(int n) = 0;
  virtual std::int16_t host_param_logical(int n) = 0;

  virtual void host_return_int(std::int16_t value) = 0;
  virtual void host_return_long(std::int32_t value) = 0;
  virtual void host_return_logical(std::int16_t value) = 0;
  // Copies the bytes at `text` up to the first NUL; null gives the empty string.
  virtual void host_return_string(const char* text) = 0;
  virtual void host_return_bytes(const char* bytes, std::uint16_t length) = 0;
  virtual void host_return_nil() = 0;

  virtual void host_release_locks() = 0;
  virtual void* host_alloc(std::uint16_t size) = 0;
  virtual void host_free(void* block) = 0;
  // Sets the first `length` bytes of `block` (from host_alloc) as the result and gives the
  // block back: host_return_bytes then host_free, which is what this does unless the host can
  // take the block itself as the result instead of copying it.
  virtual void host_return_block(void* block, std::uint16_t length) {
    host_return_bytes(static_cast<const char*>(block), length);
    host_free(block);
  }

  // Runs the host function `name` with no parameters on behalf of the current routine. Host
  // code may call native routines meanwhile; this call's parameters, their pinned strings and
  // its result slot are as they were when it returns.
  virtual void host_call_function(const char* name) = 0;

  // Passes the current call on to the host function `name`, as a routine that jumps to a host
  // library function does: the function reads this call's parameters, untouched, and its
  // result becomes this call's result.
  virtual void host_forward_call(const char* name) = 0;
};

}  // namespace doslayer::host
