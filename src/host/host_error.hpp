// A host run-time error: the host aborts the current call and reports it to the application
// (the scripting host turns it into a Lua error). The native layer never raises one itself;
// only misuse of the host interface (a 17th pin, a block freed twice, an unknown host function
// or routine) does.
#pragma once

#include <stdexcept>
#include <string>

#include "pc/core/program_termination.hpp"

namespace doslayer::host {

class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

// Thrown when the program ends (INT 20h, INT 21h AH=4Ch and the like): the host unwinds,
// restores its terminal and exits with `exit_code()`. The machine raises it.
using ProgramExit = pc::ProgramTermination;

}  // namespace doslayer::host
