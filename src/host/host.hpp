// The built-in host: call frames with pins and a result slot, host memory blocks with a
// budget, host functions registered by name, and calls of native routines through the routine
// table. Tests, the C++ API and the Lua host call routines through it.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/host_error.hpp"
#include "host/host_interface.hpp"
#include "host/routine.hpp"
#include "host/routine_table.hpp"
#include "host/value.hpp"

namespace doslayer::host {

class Host;

inline constexpr std::size_t max_pins = 16;

// How a routine read one of its parameters.
enum class ParameterRead : std::uint8_t { type, string, length, integer, long_integer, logical };

// Watches the calls the host runs: tools that check or trace a program (a strict mode, a
// call trace) register one with Host::add_observer. Each hook does nothing unless overridden.
// `value` of parameter_read is null for a position beyond the parameters given.
class CallObserver {
 public:
  virtual ~CallObserver() = default;
  virtual void routine_entered(const RoutineEntry& /*routine*/,
                               std::span<const Value> /*parameters*/) {}
  virtual void parameter_read(const RoutineEntry& /*routine*/, int /*position*/,
                              ParameterRead /*read*/, const Value* /*value*/) {}
  // `result` is null when the call ended with an error or an end of the program.
  virtual void routine_left(const RoutineEntry& /*routine*/, std::span<const Value> /*parameters*/,
                            const Value* /*result*/) {}
  virtual void function_entered(std::string_view /*name*/, std::span<const Value> /*arguments*/) {}
  virtual void function_left(std::string_view /*name*/, const Value* /*result*/) {}
};

// In sanitizer builds a pin is a copy of the string that is freed when the pin is dropped, so a
// routine that uses a pointer after host_release_locks (or after its call) is caught as a
// use-after-free. Other builds pin the host's own bytes, which saves the copy.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool pins_are_copies = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool pins_are_copies = true;
#else
inline constexpr bool pins_are_copies = false;
#endif
#else
inline constexpr bool pins_are_copies = false;
#endif
inline constexpr bool blocks_are_exact = pins_are_copies;
inline constexpr std::size_t max_string_bytes = 65535;  // a host string's length is 16-bit

// One call of a native routine: its parameters, its pins and its result slot. It implements the
// sixteen operations for the routine while it runs. The routine's name (for messages) and the
// parameters are the caller's and must outlive the frame: the routine table's names do.
class HostFrame final : public HostInterface {
 public:
  HostFrame(Host& host, std::string_view routine_name, std::span<const Value> parameters);
  ~HostFrame() override;
  HostFrame(const HostFrame&) = delete;
  HostFrame& operator=(const HostFrame&) = delete;

  std::uint16_t host_param_count() override;
  std::uint16_t host_param_type(int n) override;
  const char* host_param_string(int n) override;
  std::uint16_t host_param_length(int n) override;
  std::int16_t host_param_int(int n) override;
  std::int32_t host_param_long(int n) override;
  std::int16_t host_param_logical(int n) override;
  void host_return_int(std::int16_t value) override;
  void host_return_long(std::int32_t value) override;
  void host_return_logical(std::int16_t value) override;
  void host_return_string(const char* text) override;
  void host_return_bytes(const char* bytes, std::uint16_t length) override;
  void host_return_nil() override;
  void host_release_locks() override;
  void* host_alloc(std::uint16_t size) override;
  void host_free(void* block) override;
  void host_return_block(void* block, std::uint16_t length) override;
  void host_call_function(const char* name) override;
  void host_forward_call(const char* name) override;

  const Value& result() const { return result_; }
  // The result, moved out: for the host once the routine has returned.
  Value take_result() { return std::move(result_); }
  std::size_t pins_held() const { return pin_count_; }
  std::string_view routine_name() const { return routine_name_; }
  // The routine this frame runs, for the observers (null for a frame made by hand).
  void set_routine(const RoutineEntry* routine) { routine_ = routine; }

 private:
  const Value* parameter(int n) const;
  // Tells the host's observers, if any, of a parameter read.
  void observe_read(int n, ParameterRead read) const;

  struct Pin {
    int position;
    const char* bytes;
  };

  Host& host_;
  std::string_view routine_name_;
  const RoutineEntry* routine_ = nullptr;
  std::span<const Value> parameters_;
  Value result_;
  // In the frame itself, left uninitialised past pin_count_: a call that reads string
  // parameters allocates nothing for its pins, and an empty frame costs nothing to make.
  std::array<Pin, max_pins> pins_;
  std::size_t pin_count_ = 0;
  // In sanitizer builds, the copies the pins point into.
  std::vector<std::unique_ptr<char[]>> pin_copies_;
};

// A host function: host code that native code or scripts call by name. It receives the
// arguments and returns one value.
using HostFunction = std::function<Value(Host& host, std::span<const Value> arguments)>;

// A hook consulted before the registered host functions: it runs its own function of that name
// (a scripting host's replacement) and returns its result, or returns nothing to let the
// registered function run.
using HostFunctionOverride =
    std::function<std::optional<Value>(std::string_view name, std::span<const Value> arguments)>;

// Runs host code that a value carries (a code block): given such a value and the arguments, it
// runs the code and gives its result, or gives nothing for a value that carries no code of this
// host. The host whose values they are installs it (Host::set_code_runner).
using CodeRunner =
    std::function<std::optional<Value>(const Value& code, std::span<const Value> arguments)>;

class Host {
 public:
  Host(pc::Machine& machine, RoutineStates& states, const RoutineTable& routines);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Calls a native routine with the given parameters and returns its result. Host run-time
  // errors (HostError) propagate to the caller with the call aborted and its pins dropped.
  Value call(std::string_view routine_name, std::span<const Value> parameters = {});
  Value call(const RoutineEntry& routine, std::span<const Value> parameters = {});

  void register_function(std::string_view name, HostFunction function);
  // What a host function takes and gives, as `doslayer routines` lists it (the parameters in
  // the routine table's style, optional ones in brackets).
  struct FunctionDescription {
    std::string parameters;
    std::string result;
  };
  void describe_function(std::string_view name, std::string parameters, std::string result);
  // The description given, or null.
  const FunctionDescription* function_description(std::string_view name) const;
  bool has_function(std::string_view name) const;
  // The names of the registered host functions, in alphabetical order.
  std::vector<std::string> function_names() const;
  // Runs a host function: the override's when it has one of that name, else the registered
  // one; an unknown name is a host run-time error.
  Value call_function(std::string_view name, std::span<const Value> arguments = {});
  // Runs the registered host function, bypassing the override.
  Value call_registered_function(std::string_view name, std::span<const Value> arguments = {});
  void set_function_override(HostFunctionOverride function_override);
  bool has_function_override() const { return function_override_ != nullptr; }
  // Code blocks: the host functions that take one (DBEVAL, a filter, an index key) run it
  // through the runner the scripting host installed; none removes it. run_code of a value that
  // carries no code the runner knows, or with no runner, is a host run-time error.
  void set_code_runner(CodeRunner runner) { code_runner_ = std::move(runner); }
  Value run_code(const Value& code, std::span<const Value> arguments = {});
  // Which registration of `name` is in force: a number no other registration of any name ever
  // had, or 0 when none is. Host code that calls a function on every colour it draws in keeps
  // what it found, and looks again once function_changes() has moved on (a function
  // registered or described, an override set or removed).
  std::uint64_t function_registration(std::string_view name) const;
  std::uint64_t function_changes() const { return function_changes_; }
  // Takes over `other`'s registered functions, their descriptions and its count of changes in
  // place of its own, leaving `other` with none: a host made anew offers what another offered
  // without every function registered again (Program::reset). Refused (std::logic_error)
  // while host functions run on either host.
  void take_functions(Host& other);

  // Host memory: a budget in bytes for the blocks live at once (none: no limit).
  void set_memory_budget(std::optional<std::size_t> bytes) { memory_budget_ = bytes; }
  std::optional<std::size_t> memory_budget() const { return memory_budget_; }
  std::size_t live_blocks() const { return blocks_.size(); }
  std::size_t live_block_bytes() const { return live_bytes_; }

  // The frame of the innermost call in progress, or null between calls.
  HostFrame* current_frame() const { return frames_.empty() ? nullptr : frames_.back(); }
  std::size_t call_depth() const { return frames_.size(); }

  // Parameters by reference. A host function receives its arguments as values; one that takes
  // an argument by reference (FREAD's buffer) stores the argument's new value here, and whoever
  // called the function (a scripting host) takes the updates after the call and assigns each
  // to the variable it passed at that position (counted from 1).
  struct ReferenceUpdate {
    std::size_t position = 0;
    Value value;
  };
  void update_reference(std::size_t position, Value value) {
    reference_updates_.push_back({position, std::move(value)});
  }
  std::vector<ReferenceUpdate> take_reference_updates() {
    return std::exchange(reference_updates_, {});
  }

  // Observers of every call, told in the order they were added. An observer must outlive its
  // registration; remove_observer of one that is not there does nothing.
  void add_observer(CallObserver* observer) { observers_.push_back(observer); }
  void remove_observer(CallObserver* observer) { std::erase(observers_, observer); }
  const std::vector<CallObserver*>& observers() const { return observers_; }

  const RoutineTable& routines() const { return routines_; }
  pc::Machine& machine() const { return machine_; }
  RoutineStates& states() const { return states_; }

 private:
  friend class HostFrame;
  void* allocate(std::uint16_t size, std::string_view routine_name);
  void release(void* block, std::string_view routine_name);
  // Takes `block` back and returns its first `length` bytes, the block's own storage where it
  // has one (no copy).
  std::shared_ptr<const std::string> adopt(void* block, std::uint16_t length,
                                           std::string_view routine_name);

  pc::Machine& machine_;
  RoutineStates& states_;
  const RoutineTable& routines_;
  // A host function runs through a plain pointer into these (no copy, no reference count per
  // call). One that host code replaces while host functions run is kept in retired_functions_
  // (or retired_overrides_) until the outermost of them returns, so no running function is
  // destroyed under its own feet.
  struct RegisteredFunction {
    std::unique_ptr<const HostFunction> function;
    std::uint64_t registration = 0;  // function_changes_ once it was registered
  };
  std::unordered_map<std::string, RegisteredFunction, NameHash, std::equal_to<>> functions_;
  std::unique_ptr<const HostFunctionOverride> function_override_;
  CodeRunner code_runner_;
  std::vector<std::unique_ptr<const HostFunction>> retired_functions_;
  std::vector<std::unique_ptr<const HostFunctionOverride>> retired_overrides_;
  int running_functions_ = 0;
  std::uint64_t function_changes_ = 0;
  friend struct RunningFunction;
  // The functions looked up last, by the name exactly as it was asked for: native code asks
  // for the same few names (GET_SETCOL, SETCOLOR) on every colour it draws in. Cleared
  // whenever a function is registered.
  struct RecentFunction {
    std::string name;
    const HostFunction* function = nullptr;
  };
  std::array<RecentFunction, 4> recent_functions_;
  std::size_t next_recent_ = 0;
  const HostFunction* find_function(std::string_view name);
  std::vector<HostFrame*> frames_;
  std::optional<std::size_t> memory_budget_;
  // A host block: where it is, its size, and the string that holds its bytes, which a routine's
  // result can take over. In sanitizer builds the string is null and the block is a malloc
  // block of the exact size, so that a routine that writes past its block is caught.
  struct Block {
    void* address = nullptr;
    std::size_t size = 0;
    std::shared_ptr<std::string> storage;
  };
  // The live blocks, newest last. Routines hold one or two at a time (a result being built,
  // the hot-area table), so a search from the newest beats hashing the address.
  std::vector<Block> blocks_;
  std::vector<Block>::iterator find_block(void* address);
  // Takes the block at `found` out of the table.
  void remove_block(std::vector<Block>::iterator found);
  // The storage of the last few blocks returned as results. Once the host has dropped such a
  // result (the count of its owners is down to this one) its storage serves the next block of
  // no more than its capacity, which then needs no allocation and no clearing; the contents of
  // a new block are unspecified either way.
  static constexpr std::size_t recycled_storage_count = 4;
  std::array<std::shared_ptr<std::string>, recycled_storage_count> recycled_storage_;
  std::size_t next_recycled_storage_ = 0;
  std::shared_ptr<std::string> recycled_storage(std::size_t size);
  std::size_t live_bytes_ = 0;
  std::vector<ReferenceUpdate> reference_updates_;
  std::vector<CallObserver*> observers_;
  std::map<std::string, FunctionDescription, std::less<>> descriptions_;
};

// Reading a numeric as the host's 32-bit "long": an integer gives its value, a double is
// truncated toward zero; a double outside the 32-bit range (or NaN) gives -2147483648, the
// integer-indefinite value that the PC's floating-point unit stores for it.
std::int32_t numeric_as_long(const Value& value);

}  // namespace doslayer::host
