/*
 * Starts a private X server for window tests and then works on its windows, partly through
 * command-line tools and partly through Xlib calls. The display name made by the constructor is
 * what the free functions take, so a test checks running() first. A window id found by title is
 * then passed on as text to read pixels or to request a close. Tool output comes back through a
 * pipe, and each helper opens and closes its own connection or child process, so the display name
 * and window id are the state they share.
 */
#include "window/x_display.hpp"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace doslayer::testing {
namespace {

// The environment with DISPLAY replaced.
std::vector<std::string> environment_with_display(const std::string& display) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // The 8 is the length of "DISPLAY=", equals sign included, so a variable whose name merely
    // starts with DISPLAY is kept.
    if (std::strncmp(*entry, "DISPLAY=", 8) != 0) variables.emplace_back(*entry);
  }
  variables.push_back("DISPLAY=" + display);
  return variables;
}

// Builds the null-terminated array that posix_spawnp expects. The pointers borrow the strings'
// storage, so the vector passed in must outlive the result and stay unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  result.reserve(strings.size() + 1);
  for (std::string& text : strings) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// The caller makes sure that at + 3 is inside the string. Going through unsigned char stops a byte
// such as 0xFF from being sign-extended over the higher bits. Bytes 00 00 01 02 give 258.
std::uint32_t big_endian_32(const std::string& bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
         static_cast<unsigned char>(bytes[at + 3]);
}

// For 0x00FF00 this gives 8. A zero mask gives 0; without that test the loop would never end.
int lowest_bit(std::uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
  int report[2];
  if (pipe(report) != 0) {
    failure_ = "no pipe for Xvfb";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 3 has to match the number given to -displayfd below.
  posix_spawn_file_actions_adddup2(&actions, report[1], 3);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> arguments{"Xvfb",         "-displayfd", "3",   "-screen", "0",
                                     "1600x1000x24", "-nolisten",  "tcp", "-noreset"};
  std::vector<char*> argv = pointers(arguments);
  const int spawned = posix_spawnp(&server_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, read sees end of file if Xvfb exits before it reports.
  close(report[1]);
  if (spawned != 0) {
    server_ = -1;
    close(report[0]);
    failure_ = "Xvfb is not installed";
    return;
  }
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{report[0], POLLIN, 0};
    // Waiting in slices of 100 ms lets the loop test the deadline again while Xvfb is silent.
    if (poll(&readable, 1, 100) <= 0) continue;
    char byte = 0;
    if (read(report[0], &byte, 1) != 1) break;
    if (byte == '\n') break;
    number += byte;
  }
  close(report[0]);
  // Reached with no digits after a timeout or an early exit. server_ stays set, so the destructor
  // still ends the process.
  if (number.empty()) {
    failure_ = "Xvfb did not start";
    return;
  }
  name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  // The test matters because kill with -1 would signal every process the user may signal. waitpid
  // then reaps the server.
  if (server_ > 0) {
    kill(server_, SIGTERM);
    int status = 0;
    waitpid(server_, &status, 0);
  }
}

// arguments must hold at least the program name, which is looked up on PATH. Standard error is not
// captured.
CommandResult run_command(const std::vector<std::string>& arguments, const std::string& display) {
  int output[2];
  CommandResult result;
  if (pipe(output) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  std::vector<std::string> words = arguments;
  std::vector<char*> argv = pointers(words);
  std::vector<std::string> variables = environment_with_display(display);
  std::vector<char*> envp = pointers(variables);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The read loop ends only when no write end is open, so the parent must drop its own first.
  close(output[1]);
  if (spawned != 0) {
    close(output[0]);
    return result;
  }
  char buffer[65536];
  // Output is drained before waitpid; a child that filled the pipe would otherwise block and never
  // exit.
  for (;;) {
    const ssize_t got = read(output[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(output[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal also yields -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::optional<std::string> find_window(const std::string& display, const std::string& title,
                                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The search runs at least once, even with a zero timeout.
  do {
    const CommandResult found =
        run_command({"xdotool", "search", "--name", "^" + title + "$"}, display);
    if (found.status == 0 && !found.output.empty()) {
      // When several windows match, the first line's id is used.
      return found.output.substr(0, found.output.find('\n'));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // polling, bounded
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

std::optional<WindowPixels> read_window(const std::string& display, const std::string& window) {
  const CommandResult dump = run_command({"xwd", "-silent", "-id", window}, display);
  const std::string& bytes = dump.output;
  // 100 bytes are 25 header words; the highest one read below, word 19, ends at byte 80.
  if (dump.status != 0 || bytes.size() < 100) return std::nullopt;
  const auto field = [&bytes](int index) {
    return big_endian_32(bytes, static_cast<std::size_t>(index) * 4);
  };
  const std::uint32_t header_size = field(0);
  const std::uint32_t format = field(2);
  const std::uint32_t width = field(4);
  const std::uint32_t height = field(5);
  const std::uint32_t byte_order = field(7);
  const std::uint32_t bits_per_pixel = field(11);
  const std::uint32_t bytes_per_line = field(12);
  const std::uint32_t masks[3] = {field(14), field(15), field(16)};
  const std::uint32_t colours = field(19);
  constexpr std::uint32_t z_pixmap = 2;
  if (format != z_pixmap || bits_per_pixel != 32) return std::nullopt;
  // The pixels follow the header and the colour table, whose entries take 12 bytes each; 256
  // colours add 3072 bytes.
  const std::size_t start = header_size + static_cast<std::size_t>(colours) * 12;
  if (bytes.size() < start + static_cast<std::size_t>(bytes_per_line) * height) return std::nullopt;
  WindowPixels pixels;
  pixels.width = static_cast<int>(width);
  pixels.height = static_cast<int>(height);
  pixels.rgb.resize(static_cast<std::size_t>(width) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = start + static_cast<std::size_t>(y) * bytes_per_line + x * 4;
      std::uint32_t value = 0;
      for (int byte = 0; byte < 4; ++byte) {
        const auto part = static_cast<std::uint32_t>(
            static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(byte)]));
        // Order 0 puts the least significant byte first: 33 22 11 00 becomes 0x00112233.
        value |= byte_order == 0 ? part << (8 * byte) : part << (8 * (3 - byte));
      }
      std::uint32_t rgb = 0;
      for (const std::uint32_t mask : masks) {
        // The masks run red, green, blue, so each pass moves the earlier channels up by 8 bits:
        // 0x11, 0x1122, 0x112233.
        rgb = (rgb << 8) | (((value & mask) >> lowest_bit(mask)) & 0xFF);
      }
      pixels.rgb[static_cast<std::size_t>(y) * width + x] = rgb;
    }
  }
  return pixels;
}

// window is a decimal id, as find_window returns it. True means the message was sent, not that the
// window has closed.
bool request_close(const std::string& display, const std::string& window) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return false;
  const auto id = static_cast<Window>(std::stoul(window));
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(connection, id, False, NoEventMask, &event);
  XFlush(connection);
  XCloseDisplay(connection);
  return true;
}

bool focus_root_window(const std::string& display) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return false;
  XSetInputFocus(connection, DefaultRootWindow(connection), RevertToPointerRoot, CurrentTime);
  // Waits until the server has handled the focus request, so the change has been processed before
  // this returns.
  XSync(connection, False);
  XCloseDisplay(connection);
  return true;
}

}  // namespace doslayer::testing
