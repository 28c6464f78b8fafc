// A private X display for window tests: Xvfb started on a free display number, the X tools
// that drive and read it (xdotool, xwd), and a window manager's close request.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace doslayer::testing {

class VirtualDisplay {
 public:
  // Starts Xvfb with one 1600x1000 screen of 24-bit colour on a display number it picks itself
  // (-displayfd) and waits, at most ten seconds, until it reports it. When Xvfb is not
  // installed or does not start, running() is false and failure() says why.
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool running() const { return !name_.empty(); }
  const std::string& failure() const { return failure_; }
  // ":N", as DISPLAY takes it.
  const std::string& name() const { return name_; }

 private:
  pid_t server_ = -1;
  std::string name_;
  std::string failure_;
};

// Runs a program with DISPLAY set to `display` and returns its exit status (-1 when it could not
// run) and its standard output.
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult run_command(const std::vector<std::string>& arguments, const std::string& display);

// The id of the window named exactly `title`, polled for at most `timeout`.
std::optional<std::string> find_window(const std::string& display, const std::string& title,
                                       std::chrono::milliseconds timeout);

// A window's pixels as xwd reads them from the server, as 0xRRGGBB.
struct WindowPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
};
std::optional<WindowPixels> read_window(const std::string& display, const std::string& window);

// Asks the window to close as a window manager does when its close button is clicked: a
// WM_PROTOCOLS client message with WM_DELETE_WINDOW. False when the display cannot be opened.
bool request_close(const std::string& display, const std::string& window);

// Gives the keyboard to the root window, as clicking another application would take it from
// the window. False when the display cannot be opened.
bool focus_root_window(const std::string& display);

}  // namespace doslayer::testing
