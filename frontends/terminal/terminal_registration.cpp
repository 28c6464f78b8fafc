// Registers the terminal front-end as --frontend=terminal. The terminal is opened when the
// run starts and given back when it ends. DOSLAYER_TERMINAL_COLOURS=16 or =truecolor chooses
// the colour depth; without it COLORTERM decides. A host of the C interface gives the same as
// the options colours=16|truecolor and ctrl-c=on|off.
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "frontends/common/front_end_registry.hpp"
#include "frontends/terminal/terminal_front_end.hpp"

namespace doslayer::frontends {
namespace {

terminal::TerminalOptions options_from_environment() {
  terminal::TerminalOptions options;
  if (const char* colours = std::getenv("DOSLAYER_TERMINAL_COLOURS")) {
    if (std::strcmp(colours, "16") == 0) options.colour_depth = terminal::ColourDepth::sixteen;
    if (std::strcmp(colours, "truecolor") == 0 || std::strcmp(colours, "24bit") == 0) {
      options.colour_depth = terminal::ColourDepth::true_colour;
    }
  }
  return options;
}

terminal::TerminalOptions options_from(const FrontEndOptions& given) {
  terminal::TerminalOptions options = options_from_environment();
  for (const auto& [name, value] : given) {
    if (name == "colours") {
      if (value == "16") {
        options.colour_depth = terminal::ColourDepth::sixteen;
      } else if (value == "truecolor" || value == "24bit") {
        options.colour_depth = terminal::ColourDepth::true_colour;
      } else {
        throw std::invalid_argument("colours=" + value + ": choose 16 or truecolor");
      }
    } else if (name == "ctrl-c") {
      if (value != "on" && value != "off") {
        throw std::invalid_argument("ctrl-c=" + value + ": choose on or off");
      }
      options.three_ctrl_c_interrupt = value == "on";
    }
  }
  return options;
}

class TerminalSession final : public SessionFrontEnd {
 public:
  explicit TerminalSession(terminal::TerminalOptions options) : options_(options) {}
  void open(pc::Machine& machine) override {
    front_end_ = terminal::make_terminal_front_end(options_);
    front_end_->open(machine);
  }
  void close(pc::Machine& machine) noexcept override {
    if (front_end_) front_end_->close(machine);
    front_end_.reset();
  }
  void present(pc::Machine& machine) override {
    if (front_end_) front_end_->present(machine);
  }
  void deliver_input(pc::Machine& machine) override {
    if (front_end_) front_end_->deliver_input(machine);
  }
  void wait_for_input(pc::Machine& machine, std::chrono::nanoseconds timeout) override {
    if (front_end_) front_end_->wait_for_input(machine, timeout);
  }
  std::optional<DisplayCells> display_cells() override {
    if (!front_end_) return std::nullopt;
    const terminal::TerminalSize size = front_end_->terminal_size();
    return DisplayCells{size.columns, size.rows};
  }

 private:
  terminal::TerminalOptions options_;
  std::unique_ptr<terminal::TerminalFrontEnd> front_end_;
};

const FrontEndRegistration registration{FrontEndKind{
    "terminal",
    "the screen, keyboard and mouse in this terminal, paced to real time",
    [] { return std::make_unique<TerminalSession>(options_from_environment()); },
    true,
    {{"colours", "16 or truecolor: the colour depth (default: as COLORTERM says)"},
     {"ctrl-c", "on or off: three Ctrl-C in a row end the program as SIGINT does (default on)"}},
    [](const FrontEndOptions& given) {
      return std::make_unique<TerminalSession>(options_from(given));
    },
    true}};

}  // namespace
}  // namespace doslayer::frontends
