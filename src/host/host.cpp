#include "host/host.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "host/short_compare.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::host {

std::int32_t numeric_as_long(const Value& value) {
  switch (value.kind()) {
    case ValueKind::integer:
      return value.integer_value();
    case ValueKind::real: {
      const double truncated = std::trunc(value.real_value());
      if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) {
        return std::numeric_limits<std::int32_t>::min();
      }
      return static_cast<std::int32_t>(truncated);
    }
    default:
      return 0;
  }
}

// ---- HostFrame ----

HostFrame::HostFrame(Host& host, std::string_view routine_name, std::span<const Value> parameters)
    : host_(host), routine_name_(routine_name), parameters_(parameters) {}

HostFrame::~HostFrame() = default;

const Value* HostFrame::parameter(int n) const {
  if (n < 1 || static_cast<std::size_t>(n) > parameters_.size()) return nullptr;
  return &parameters_[static_cast<std::size_t>(n - 1)];
}

void HostFrame::observe_read(int n, ParameterRead read) const {
  if (routine_ == nullptr) return;
  const Value* value = parameter(n);
  for (CallObserver* observer : host_.observers_)
    observer->parameter_read(*routine_, n, read, value);
}

std::uint16_t HostFrame::host_param_count() {
  return static_cast<std::uint16_t>(parameters_.size());
}

std::uint16_t HostFrame::host_param_type(int n) {
  if (n == 0) return host_param_count();
  if (!host_.observers_.empty()) observe_read(n, ParameterRead::type);
  const Value* value = parameter(n);
  return value == nullptr ? 0 : value->type_code();
}

const char* HostFrame::host_param_string(int n) {
  if (!host_.observers_.empty()) observe_read(n, ParameterRead::string);
  const Value* value = parameter(n);
  if (value == nullptr || value->kind() != ValueKind::character) return nullptr;
  for (std::size_t index = 0; index < pin_count_; ++index) {
    if (pins_[index].position == n) return pins_[index].bytes;
  }
  if (pin_count_ >= max_pins) {
    throw HostError("routine " + std::string(routine_name_) + " holds more than " +
                    std::to_string(max_pins) + " pinned strings at once");
  }
  const std::string& bytes = value->bytes();
  if constexpr (pins_are_copies) {
    auto copy = std::make_unique_for_overwrite<char[]>(bytes.size() + 1);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    copy[bytes.size()] = '\0';
    const char* pinned = copy.get();
    pin_copies_.push_back(std::move(copy));
    pins_[pin_count_++] = Pin{n, pinned};
    return pinned;
  } else {
    // The host's strings do not change while a call runs, and std::string keeps a NUL after
    // the bytes, so the pin can be the string itself.
    pins_[pin_count_++] = Pin{n, bytes.c_str()};
    return bytes.c_str();
  }
}

std::uint16_t HostFrame::host_param_length(int n) {
  if (!host_.observers_.empty()) observe_read(n, ParameterRead::length);
  const Value* value = parameter(n);
  if (value == nullptr || value->kind() != ValueKind::character) return 0;
  return static_cast<std::uint16_t>(value->bytes().size());
}

std::int16_t HostFrame::host_param_int(int n) {
  if (!host_.observers_.empty()) observe_read(n, ParameterRead::integer);
  const Value* value = parameter(n);
  if (value == nullptr || !value->is_numeric()) return 0;
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(numeric_as_long(*value)) & 0xFFFF);
}

std::int32_t HostFrame::host_param_long(int n) {
  if (!host_.observers_.empty()) observe_read(n, ParameterRead::long_integer);
  const Value* value = parameter(n);
  if (value == nullptr) return 0;
  if (value->kind() == ValueKind::date) return value->day_number();
  return numeric_as_long(*value);
}

std::int16_t HostFrame::host_param_logical(int n) {
  if (!host_.observers_.empty()) observe_read(n, ParameterRead::logical);
  const Value* value = parameter(n);
  return (value != nullptr && value->kind() == ValueKind::logical && value->logical_value()) ? 1
                                                                                             : 0;
}

void HostFrame::host_return_int(std::int16_t value) {
  result_ = Value::integer(value);
}
void HostFrame::host_return_long(std::int32_t value) {
  result_ = Value::integer(value);
}
void HostFrame::host_return_logical(std::int16_t value) {
  result_ = Value::logical(value != 0);
}

void HostFrame::host_return_string(const char* text) {
  result_ = Value::string(text == nullptr ? std::string() : std::string(text));
}

void HostFrame::host_return_bytes(const char* bytes, std::uint16_t length) {
  result_ = Value::string(bytes == nullptr ? std::string() : std::string(bytes, length));
}

void HostFrame::host_return_nil() {}

void HostFrame::host_release_locks() {
  pin_count_ = 0;
  pin_copies_.clear();
}

void* HostFrame::host_alloc(std::uint16_t size) {
  return host_.allocate(size, routine_name_);
}

void HostFrame::host_free(void* block) {
  host_.release(block, routine_name_);
}

void HostFrame::host_return_block(void* block, std::uint16_t length) {
  result_ = Value::shared_string(host_.adopt(block, length, routine_name_));
}

void HostFrame::host_call_function(const char* name) {
  if (name == nullptr) {
    throw HostError("routine " + std::string(routine_name_) + " called a nameless function");
  }
  host_.call_function(name);
}

void HostFrame::host_forward_call(const char* name) {
  if (name == nullptr) {
    throw HostError("routine " + std::string(routine_name_) +
                    " passed its call on to a nameless function");
  }
  result_ = host_.call_function(name, parameters_);
}

// ---- Host ----

Host::Host(pc::Machine& machine, RoutineStates& states, const RoutineTable& routines)
    : machine_(machine), states_(states), routines_(routines) {}

Host::~Host() {
  for (Block& record : blocks_) {
    if (!record.storage) std::free(record.address);
  }
}

Value Host::call(std::string_view routine_name, std::span<const Value> parameters) {
  return call(routines_.lookup(routine_name), parameters);
}

Value Host::call(const RoutineEntry& routine, std::span<const Value> parameters) {
  if (parameters.size() > std::numeric_limits<std::uint16_t>::max()) {
    throw HostError("too many parameters for " + std::string(routine.name));
  }
  for (const Value& parameter : parameters) {
    if (parameter.bytes().size() > max_string_bytes) {
      throw HostError("a string passed to " + std::string(routine.name) + " is longer than " +
                      std::to_string(max_string_bytes) + " bytes");
    }
  }
  // A scheduled event runs inside whatever routine is busy at that moment, which may hold
  // pointers into the layer's state (ME_EVENT walks the hot-area table): starting another
  // routine there would break the one-routine-at-a-time model. Refused before anything changes.
  if (!frames_.empty() && machine_.running_events()) {
    throw HostError(std::string(routine.name) + " cannot be called from a scheduled event while " +
                    std::string(frames_.back()->routine_name()) +
                    " is running: routines run one at a time");
  }
  HostFrame frame(*this, routine.name, parameters);
  if (!observers_.empty()) {
    frame.set_routine(&routine);
    for (CallObserver* observer : observers_) observer->routine_entered(routine, parameters);
  }
  frames_.push_back(&frame);
  Value result;
  {
    // Pops the frame on every way out; one that ends in an error tells the observers so.
    struct PopFrame {
      Host& host;
      const RoutineEntry& routine;
      std::span<const Value> parameters;
      bool completed = false;
      ~PopFrame() {
        host.frames_.pop_back();
        if (completed) return;
        for (CallObserver* observer : host.observers_) {
          observer->routine_left(routine, parameters, nullptr);
        }
      }
    } pop{*this, routine, parameters};
    RoutineCall call{frame, machine_, states_};
    routine(call);
    frame.host_release_locks();
    result = frame.take_result();
    if (frames_.size() == 1) machine_.end_of_host_call();
    pop.completed = true;
  }
  for (CallObserver* observer : observers_) observer->routine_left(routine, parameters, &result);
  return result;
}

// Counts a host function in progress; when the outermost one returns, the functions replaced
// while it ran are destroyed.
struct RunningFunction {
  explicit RunningFunction(Host& running_host) : host(running_host) { ++host.running_functions_; }
  ~RunningFunction() {
    if (--host.running_functions_ == 0) {
      host.retired_functions_.clear();
      host.retired_overrides_.clear();
    }
  }
  RunningFunction(const RunningFunction&) = delete;
  RunningFunction& operator=(const RunningFunction&) = delete;
  Host& host;
};

void Host::register_function(std::string_view name, HostFunction function) {
  RegisteredFunction& slot = functions_[normalise_routine_name(name)];
  if (slot.function && running_functions_ > 0) {
    retired_functions_.push_back(std::move(slot.function));
  }
  slot.function = std::make_unique<const HostFunction>(std::move(function));
  for (RecentFunction& recent : recent_functions_) recent = RecentFunction{};
  slot.registration = ++function_changes_;
}

std::uint64_t Host::function_registration(std::string_view name) const {
  const auto found = functions_.find(NormalisedName(name).view());
  return found == functions_.end() ? 0 : found->second.registration;
}

const HostFunction* Host::find_function(std::string_view name) {
  for (const RecentFunction& recent : recent_functions_) {
    if (recent.function != nullptr && same_short_bytes(recent.name, name)) return recent.function;
  }
  const auto found = functions_.find(NormalisedName(name).view());
  if (found == functions_.end()) return nullptr;
  const HostFunction* function = found->second.function.get();
  recent_functions_[next_recent_] = RecentFunction{std::string(name), function};
  next_recent_ = (next_recent_ + 1) % recent_functions_.size();
  return function;
}

void Host::set_function_override(HostFunctionOverride function_override) {
  if (function_override_ && running_functions_ > 0) {
    retired_overrides_.push_back(std::move(function_override_));
  }
  function_override_ =
      function_override ? std::make_unique<const HostFunctionOverride>(std::move(function_override))
                        : nullptr;
  ++function_changes_;
}

Value Host::run_code(const Value& code, std::span<const Value> arguments) {
  // A copy runs, so a runner removed by the code it runs is not destroyed under its feet.
  const CodeRunner runner = code_runner_;
  if (runner) {
    if (std::optional<Value> result = runner(code, arguments)) return std::move(*result);
  }
  throw HostError(describe(code) + " is no code block of the running host");
}

void Host::describe_function(std::string_view name, std::string parameters, std::string result) {
  ++function_changes_;
  descriptions_[normalise_routine_name(name)] = {std::move(parameters), std::move(result)};
}

void Host::take_functions(Host& other) {
  if (running_functions_ > 0 || other.running_functions_ > 0) {
    throw std::logic_error("host functions are taken over only while none runs");
  }
  functions_ = std::exchange(other.functions_, {});
  descriptions_ = std::exchange(other.descriptions_, {});
  function_changes_ = std::exchange(other.function_changes_, 0);
  for (RecentFunction& recent : recent_functions_) recent = RecentFunction{};
  for (RecentFunction& recent : other.recent_functions_) recent = RecentFunction{};
}

const Host::FunctionDescription* Host::function_description(std::string_view name) const {
  const auto found = descriptions_.find(NormalisedName(name).view());
  return found == descriptions_.end() ? nullptr : &found->second;
}

bool Host::has_function(std::string_view name) const {
  return functions_.find(NormalisedName(name).view()) != functions_.end();
}

std::vector<std::string> Host::function_names() const {
  std::vector<std::string> names;
  names.reserve(functions_.size());
  for (const auto& entry : functions_) names.push_back(entry.first);
  std::sort(names.begin(), names.end());
  return names;
}

Value Host::call_function(std::string_view name, std::span<const Value> arguments) {
  if (function_override_) {
    const RunningFunction running(*this);
    const HostFunctionOverride& function_override = *function_override_;
    if (std::optional<Value> result = function_override(name, arguments)) return *result;
  }
  return call_registered_function(name, arguments);
}

Value Host::call_registered_function(std::string_view name, std::span<const Value> arguments) {
  const HostFunction* function = find_function(name);
  if (function == nullptr) {
    throw HostError("there is no host function named '" + std::string(name) + "'");
  }
  const RunningFunction running(*this);
  if (observers_.empty()) return (*function)(*this, arguments);
  for (CallObserver* observer : observers_) observer->function_entered(name, arguments);
  Value result;
  {
    struct Failed {
      Host& host;
      std::string_view name;
      bool completed = false;
      ~Failed() {
        if (completed) return;
        for (CallObserver* observer : host.observers_) observer->function_left(name, nullptr);
      }
    } failed{*this, name};
    result = (*function)(*this, arguments);
    failed.completed = true;
  }
  for (CallObserver* observer : observers_) observer->function_left(name, &result);
  return result;
}

std::shared_ptr<std::string> Host::recycled_storage(std::size_t size) {
  for (std::shared_ptr<std::string>& storage : recycled_storage_) {
    if (storage && storage.use_count() == 1 && storage->capacity() >= size) {
      return std::move(storage);
    }
  }
  return nullptr;
}

std::vector<Host::Block>::iterator Host::find_block(void* address) {
  for (auto record = blocks_.end(); record != blocks_.begin();) {
    --record;
    if (record->address == address) return record;
  }
  return blocks_.end();
}

void Host::remove_block(std::vector<Block>::iterator found) {
  live_bytes_ -= found->size;
  blocks_.erase(found);
}

void* Host::allocate(std::uint16_t size, std::string_view /*routine_name*/) {
  if (memory_budget_ && live_bytes_ + size > *memory_budget_) return nullptr;
  void* block = nullptr;
  std::shared_ptr<std::string> storage;
  if constexpr (blocks_are_exact) {
    block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
  } else {
    const std::size_t bytes = size == 0 ? 1 : size;
    storage = recycled_storage(bytes);
    if (storage) {
      if (storage->size() != bytes) storage->resize(bytes);
    } else {
      storage = std::make_shared<std::string>(bytes, '\0');
    }
    block = storage->data();
  }
  blocks_.push_back(Block{block, size, std::move(storage)});
  live_bytes_ += size;
  return block;
}

void Host::release(void* block, std::string_view routine_name) {
  if (block == nullptr) return;
  const auto found = find_block(block);
  if (found == blocks_.end()) {
    throw HostError("routine " + std::string(routine_name) +
                    " gave back a memory block that the host had not given out or had already "
                    "taken back");
  }
  const bool allocated = !found->storage;
  remove_block(found);
  if (allocated) std::free(block);
}

std::shared_ptr<const std::string> Host::adopt(void* block, std::uint16_t length,
                                               std::string_view routine_name) {
  const auto found = block == nullptr ? blocks_.end() : find_block(block);
  if (found == blocks_.end()) {
    throw HostError("routine " + std::string(routine_name) +
                    " returned a memory block that the host had not given out or had already "
                    "taken back");
  }
  if (length > found->size) {
    throw HostError("routine " + std::string(routine_name) + " returned " + std::to_string(length) +
                    " bytes of a " + std::to_string(found->size) + "-byte memory block");
  }
  std::shared_ptr<std::string> storage = std::move(found->storage);
  remove_block(found);
  if (storage) {
    storage->resize(length);
    recycled_storage_[next_recycled_storage_] = storage;
    next_recycled_storage_ = (next_recycled_storage_ + 1) % recycled_storage_.size();
  } else {
    storage = std::make_shared<std::string>(static_cast<const char*>(block), length);
    std::free(block);
  }
  return storage;
}

}  // namespace doslayer::host
