// A small foreign host for tests of the C interface: typed parameters (character, numeric,
// logical), one result slot, and host memory from the C heap; it calls routines with
// doslayer_call as a binding of another run time would.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "doslayer/doslayer.h"

namespace doslayer::testing {

// One parameter or result. The constructors are implicit so that a test can list mixed values in
// braces. type() depends on the order of the variant's alternatives: moving one would report wrong
// types to the routines.
struct ForeignValue {
  std::variant<std::monostate, std::string, std::int32_t, bool> value;
  ForeignValue() = default;
  // Needed beside the std::string constructor: without it a literal would turn into a bool,
  // because the built-in conversion from pointer to bool wins over one to std::string.
  ForeignValue(const char* text) : value(std::string(text)) {}  // NOLINT: reads as a literal
  ForeignValue(std::string text) : value(std::move(text)) {}    // NOLINT
  ForeignValue(std::int32_t number) : value(number) {}          // NOLINT
  ForeignValue(bool logical) : value(logical) {}                // NOLINT
  std::uint16_t type() const {
    switch (value.index()) {
      case 1:
        return DOSLAYER_TYPE_CHARACTER;
      case 2:
        return DOSLAYER_TYPE_NUMERIC;
      case 3:
        return DOSLAYER_TYPE_LOGICAL;
      default:
        return DOSLAYER_TYPE_NIL;
    }
  }
};

// Holds the parameters and the result of one call at a time. call() stores the parameters and
// starts the routine, the routine reads them and sets the result through the table, and the test
// then reads result(). The table points back at this object, so copying is forbidden: a copy's
// call-backs would work on the original.
class ForeignHost {
 public:
  ForeignHost() {
    ops_.host = this;
    ops_.param_count = [](void* h) { return static_cast<uint16_t>(self(h).parameters_.size()); };
    ops_.param_type = [](void* h, int n) -> uint16_t {
      if (n == 0) return static_cast<uint16_t>(self(h).parameters_.size());
      const ForeignValue* value = self(h).at(n);
      return value != nullptr ? value->type() : 0;
    };
    ops_.param_string = [](void* h, int n) -> const char* {
      const ForeignValue* value = self(h).at(n);
      // A parameter of another type gives null, not a converted text; the other readers give 0 in
      // the same case.
      const auto* text = value != nullptr ? std::get_if<std::string>(&value->value) : nullptr;
      return text != nullptr ? text->c_str() : nullptr;
    };
    ops_.param_length = [](void* h, int n) -> uint16_t {
      const ForeignValue* value = self(h).at(n);
      const auto* text = value != nullptr ? std::get_if<std::string>(&value->value) : nullptr;
      return text != nullptr ? static_cast<uint16_t>(text->size()) : 0;
    };
    ops_.param_int = [](void* h, int n) -> int16_t {
      // Keeps the low 16 bits, so a value above 32767 reaches the routine as negative.
      return static_cast<int16_t>(self(h).number(n));
    };
    ops_.param_long = [](void* h, int n) -> int32_t { return self(h).number(n); };
    ops_.param_logical = [](void* h, int n) -> int16_t {
      const ForeignValue* value = self(h).at(n);
      const auto* logical = value != nullptr ? std::get_if<bool>(&value->value) : nullptr;
      return logical != nullptr && *logical ? 1 : 0;
    };
    // Widened explicitly to the number alternative. The logical call-back compares with 0 for a
    // like reason: it must store a bool.
    ops_.return_int = [](void* h, int16_t v) { self(h).result_ = std::int32_t{v}; };
    ops_.return_long = [](void* h, int32_t v) { self(h).result_ = v; };
    ops_.return_logical = [](void* h, int16_t v) { self(h).result_ = v != 0; };
    ops_.return_string = [](void* h, const char* text) {
      self(h).result_ = std::string(text != nullptr ? text : "");
    };
    ops_.return_bytes = [](void* h, const char* bytes, uint16_t length) {
      // Built from pointer and length, so zero bytes within the result are kept.
      self(h).result_ = std::string(bytes, length);
    };
    ops_.return_nil = [](void* h) { self(h).result_ = ForeignValue(); };
    ops_.release_locks = [](void*) {};
    ops_.alloc = [](void*, uint16_t size) -> void* { return std::malloc(size != 0 ? size : 1); };
    ops_.free = [](void*, void* block) { std::free(block); };
    // This host's GET_SETCOL runs on_get_setcol (by default it leaves the colours as they
    // are); it has no other function.
    ops_.call_function = [](void* h, const char* name) -> int {
      if (std::strcmp(name, "GET_SETCOL") != 0) return 1;
      // An empty on_get_setcol counts as having run. Calling an empty std::function would throw
      // instead.
      return self(h).on_get_setcol ? self(h).on_get_setcol() : 0;
    };
  }
  ForeignHost(const ForeignHost&) = delete;
  ForeignHost& operator=(const ForeignHost&) = delete;

  // Calls `name` with `parameters`; returns the status, the result is result().
  int call(doslayer_program* program, const char* name, std::vector<ForeignValue> parameters = {}) {
    // A nested call on the same object would replace the parameters of the routine still running.
    // Code that runs inside a call-back therefore uses a second ForeignHost.
    parameters_ = std::move(parameters);
    // Cleared first, so a routine that sets no result leaves NIL and not the result of the call
    // before.
    result_ = ForeignValue();
    return doslayer_call(program, name, &ops_);
  }
  const ForeignValue& result() const { return result_; }
  std::int32_t result_number() const {
    const auto* number = std::get_if<std::int32_t>(&result_.value);
    // The number -99999 marks a result that is no number, so that comparing it with an expected
    // value fails.
    return number != nullptr ? *number : -99999;
  }
  bool result_logical() const {
    const auto* logical = std::get_if<bool>(&result_.value);
    return logical != nullptr && *logical;
  }
  doslayer_host_operations& operations() { return ops_; }

  // What GET_SETCOL does: 0 when it ran.
  std::function<int()> on_get_setcol;

 private:
  static ForeignHost& self(void* host) { return *static_cast<ForeignHost*>(host); }
  const ForeignValue* at(int n) const {
    // Parameters count from 1; 0 and numbers past the end give null, which the readers turn into
    // their empty value.
    return n >= 1 && static_cast<std::size_t>(n) <= parameters_.size() ? &parameters_[n - 1]
                                                                       : nullptr;
  }
  std::int32_t number(int n) const {
    const ForeignValue* value = at(n);
    const auto* number = value != nullptr ? std::get_if<std::int32_t>(&value->value) : nullptr;
    return number != nullptr ? *number : 0;
  }

  doslayer_host_operations ops_{};
  std::vector<ForeignValue> parameters_;
  ForeignValue result_;
};

}  // namespace doslayer::testing
