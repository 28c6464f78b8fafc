// The libFuzzer target: every input is a call sequence over the whole routine table.
#include <cstddef>
#include <cstdint>

#include "fuzz/call_sequence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  doslayer::fuzz::run_call_sequence(bytes, size);
  return 0;
}
