// The front-ends the program can run with, by name. Each front-end library registers itself
// with a FrontEndRegistration object at namespace scope; the program links every front-end
// library whole (frontends/CMakeLists.txt, doslayer_front_end), so adding a front-end needs no
// change to the command line's code.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.hpp"

namespace doslayer::frontends {

// A front-end for one run of a program. The command line opens it before the script runs and
// closes it afterwards on every path (normal end, error, program exit), so a live front-end
// can take over the terminal and always gives it back.
class SessionFrontEnd : public platform::FrontEnd {
 public:
  // Attaches to the machine; a live front-end also switches the machine to live mode.
  virtual void open(platform::Machine& machine) = 0;
  // Detaches and restores whatever the front-end took over. Never throws.
  virtual void close(platform::Machine& machine) noexcept = 0;
};

struct FrontEndKind {
  std::string name;         // as given to --frontend
  std::string description;  // for --help
  std::function<std::unique_ptr<SessionFrontEnd>()> create;
  // The front-end wants standard output to be a terminal (the default choice uses it then).
  bool needs_terminal = false;
  // The front-end shows the program to a person in real time: live sound is on by default.
  bool live = false;
};

class FrontEndRegistration {
 public:
  explicit FrontEndRegistration(FrontEndKind kind);
};

// The registered front-ends, sorted by name.
std::vector<const FrontEndKind*> front_ends();
const FrontEndKind* find_front_end(std::string_view name);

}  // namespace doslayer::frontends
