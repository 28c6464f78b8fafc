// The emulated program asked to end (INT 20h, INT 21h AH=00h or AH=4Ch, INT 19h). The machine
// throws this from the interrupt; nothing in the layer or the host catches it on the way, so the
// outermost caller (the command line, a test) restores what it set up and ends with the code.
// The machine never ends the process itself.
#pragma once

#include <exception>

namespace doslayer::pc {

class ProgramTermination : public std::exception {
 public:
  explicit ProgramTermination(int exit_code) : exit_code_(exit_code) {}
  int exit_code() const { return exit_code_; }
  const char* what() const noexcept override { return "the program ended"; }

 private:
  int exit_code_;
};

}  // namespace doslayer::pc
