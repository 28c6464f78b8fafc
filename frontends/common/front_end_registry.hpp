// The front-ends the program can run with, by name. Each front-end library registers itself
// with a FrontEndRegistration object at namespace scope; the program links every front-end
// library whole (frontends/CMakeLists.txt, doslayer_front_end), so adding a front-end needs no
// change to the command line's code.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/machine/machine.hpp"

namespace doslayer::frontends {

// The cells a display shows, where it has a size of its own (a terminal's rows and columns).
struct DisplayCells {
  int columns = 80;
  int rows = 25;
  bool operator==(const DisplayCells&) const = default;
};

// A front-end for one run of a program. The command line opens it before the script runs and
// closes it afterwards on every path (normal end, error, program exit), so a live front-end
// can take over the terminal and always gives it back.
class SessionFrontEnd : public pc::FrontEnd {
 public:
  // Attaches to the machine; a live front-end also switches the machine to live mode.
  virtual void open(pc::Machine& machine) = 0;
  // Detaches and restores whatever the front-end took over. Never throws.
  virtual void close(pc::Machine& machine) noexcept = 0;
  // The cells the display shows now, for a program that fits its screens to them (pc.display);
  // nothing where the display takes any mode as it is (a window scales it, headless shows
  // nothing), which is the default.
  virtual std::optional<DisplayCells> display_cells() { return std::nullopt; }
};

// A front-end's options by name, as "name=value" pairs give them, in the order given.
using FrontEndOptions = std::vector<std::pair<std::string, std::string>>;

struct FrontEndOption {
  std::string name;
  std::string description;  // its values and what they do
};

struct FrontEndKind {
  std::string name;         // as given to --frontend
  std::string description;  // for --help
  std::function<std::unique_ptr<SessionFrontEnd>()> create;
  // The front-end wants standard output to be a terminal (the default choice uses it then).
  bool needs_terminal = false;
  // The options the front-end takes, and the factory that takes them (create is then the same
  // with none given). A front-end without options leaves both empty.
  std::vector<FrontEndOption> options;
  std::function<std::unique_ptr<SessionFrontEnd>(const FrontEndOptions&)> create_with_options;
  // The front-end shows the program to a person in real time: live sound is on by default.
  bool live = false;
};

// Parses "name=value,name=value" ("" gives none). Throws std::invalid_argument for a pair
// without "=" or an empty name.
FrontEndOptions parse_front_end_options(std::string_view text);

// A new front-end of `kind` with `options`. Throws std::invalid_argument for an option the
// kind does not take (naming the ones it does); the factory may throw for a value it refuses.
std::unique_ptr<SessionFrontEnd> create_front_end(const FrontEndKind& kind,
                                                  const FrontEndOptions& options);

class FrontEndRegistration {
 public:
  explicit FrontEndRegistration(FrontEndKind kind);
};

// The registered front-ends, sorted by name.
std::vector<const FrontEndKind*> front_ends();
const FrontEndKind* find_front_end(std::string_view name);

}  // namespace doslayer::frontends
