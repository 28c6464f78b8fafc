// Host functions as a library defines them: a table of named functions over the record the
// library keeps between calls, each entry with the parameters the function takes and the result
// it gives, as the routine table describes its routines (routine.hpp) and `doslayer routines`
// lists both.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/host.hpp"

namespace doslayer::host {

// One host function of a library: its name, its body over the library's record, and its
// description (the parameters in the routine table's style, optional ones in brackets; the
// result's kind and meaning).
template <class Record>
struct FunctionEntry {
  std::string_view name;
  Value (*function)(Record& record, Host& host, std::span<const Value> arguments);
  std::string_view parameters;
  std::string_view result;
};

// The record of functions that keep nothing between calls.
struct NoRecord {};

// Registers every function of `table` with `host`, with its description. The functions share
// `record`, which lives as long as any of them is registered.
template <class Record, std::size_t count>
void register_functions(Host& host, const std::shared_ptr<Record>& record,
                        const std::array<FunctionEntry<Record>, count>& table) {
  for (const FunctionEntry<Record>& entry : table) {
    host.register_function(entry.name, [record, function = entry.function](
                                           Host& running, std::span<const Value> arguments) {
      return function(*record, running, arguments);
    });
    host.describe_function(entry.name, std::string(entry.parameters), std::string(entry.result));
  }
}

// The same for functions that keep no record.
template <std::size_t count>
void register_functions(Host& host, const std::array<FunctionEntry<NoRecord>, count>& table) {
  register_functions(host, std::make_shared<NoRecord>(), table);
}

}  // namespace doslayer::host
