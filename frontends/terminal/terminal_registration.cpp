// Registers the terminal front-end as --frontend=terminal. The terminal is opened when the
// run starts and given back when it ends. DOSLAYER_TERMINAL_COLOURS=16 or =truecolor chooses
// the colour depth; without it COLORTERM decides.
#include <cstdlib>
#include <cstring>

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

class TerminalSession final : public SessionFrontEnd {
 public:
  void open(platform::Machine& machine) override {
    front_end_ = terminal::make_terminal_front_end(options_from_environment());
    front_end_->open(machine);
  }
  void close(platform::Machine& machine) noexcept override {
    if (front_end_) front_end_->close(machine);
    front_end_.reset();
  }
  void present(platform::Machine& machine) override {
    if (front_end_) front_end_->present(machine);
  }
  void deliver_input(platform::Machine& machine) override {
    if (front_end_) front_end_->deliver_input(machine);
  }
  void wait_for_input(platform::Machine& machine, std::chrono::nanoseconds timeout) override {
    if (front_end_) front_end_->wait_for_input(machine, timeout);
  }

 private:
  std::unique_ptr<terminal::TerminalFrontEnd> front_end_;
};

const FrontEndRegistration registration{
    FrontEndKind{"terminal", "the screen, keyboard and mouse in this terminal, paced to real time",
                 [] { return std::make_unique<TerminalSession>(); }, true, true}};

}  // namespace
}  // namespace doslayer::frontends
