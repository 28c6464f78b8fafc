// The call sequences shared by the fuzzer and the soak run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace doslayer::fuzz {

// Runs the host calls that `bytes` describe on an emulated program in the state of one just
// built (one program, reset before each input) whose drive C: is a scratch folder in its first
// state, checking the invariants after each call (a violation aborts the process with
// a message naming the routine). Returns the number of calls made.
std::size_t run_call_sequence(const std::uint8_t* bytes, std::size_t size);

}  // namespace doslayer::fuzz
