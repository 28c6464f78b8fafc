#include "frontends/terminal/terminal_device.hpp"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace doslayer::frontends::terminal {
namespace {

// What the signal handlers need, kept where an async-signal-safe handler can reach it.
struct SignalState {
  volatile sig_atomic_t active = 0;
  int fd = -1;
  termios saved{};
  std::array<char, 512> restore{};
  std::size_t restore_length = 0;
  int wake_read = -1;
  int wake_write = -1;
};
SignalState signal_state;

constexpr std::array<int, 9> ending_signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                            SIGBUS, SIGFPE,  SIGILL, SIGABRT};
std::array<struct sigaction, 65> previous_actions{};
std::array<bool, 65> installed{};
struct sigaction previous_winch {};

void restore_from_signal() {
  if (signal_state.active == 0) return;
  signal_state.active = 0;
  std::size_t written = 0;
  while (written < signal_state.restore_length) {
    const ssize_t result = ::write(signal_state.fd, signal_state.restore.data() + written,
                                   signal_state.restore_length - written);
    if (result <= 0) {
      if (result < 0 && errno == EINTR) continue;
      break;
    }
    written += static_cast<std::size_t>(result);
  }
  ::tcsetattr(signal_state.fd, TCSAFLUSH, &signal_state.saved);
}

void on_ending_signal(int signal_number) {
  const int saved_errno = errno;
  restore_from_signal();
  // Take the course the signal had before: the previous handler or the default action.
  ::sigaction(signal_number, &previous_actions[static_cast<std::size_t>(signal_number)], nullptr);
  installed[static_cast<std::size_t>(signal_number)] = false;
  errno = saved_errno;
  ::raise(signal_number);
}

void on_window_change(int /*signal_number*/) {
  const int saved_errno = errno;
  if (signal_state.wake_write >= 0) {
    const char byte = 'w';
    [[maybe_unused]] const ssize_t ignored = ::write(signal_state.wake_write, &byte, 1);
  }
  errno = saved_errno;
}

class PosixTerminal final : public TerminalDevice {
 public:
  PosixTerminal() {
    fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("the terminal front-end needs a terminal (/dev/tty)");
    termios saved{};
    if (::tcgetattr(fd_, &saved) != 0) {
      ::close(fd_);
      throw std::runtime_error("the terminal front-end cannot read the terminal's settings");
    }
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      ::close(fd_);
      throw std::runtime_error("the terminal front-end cannot create its wake-up pipe");
    }
    signal_state.fd = fd_;
    signal_state.saved = saved;
    signal_state.wake_read = pipe_fds[0];
    signal_state.wake_write = pipe_fds[1];
    signal_state.restore_length = 0;

    termios raw = saved;
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSAFLUSH, &raw);
    signal_state.active = 1;
    install_handlers();
    // A program that leaves through exit() with the terminal still taken (a C host that never
    // destroys its program) gets it back too.
    static const bool restores_at_exit = std::atexit(restore_from_signal) == 0;
    (void)restores_at_exit;
    int keyboard_type = 0;
    console_ = ::ioctl(fd_, KDGKBTYPE, &keyboard_type) == 0;
  }
  ~PosixTerminal() override {
    restore();
    ::close(signal_state.wake_read);
    ::close(signal_state.wake_write);
    signal_state.wake_read = signal_state.wake_write = -1;
    ::close(fd_);
  }
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t result = ::write(fd_, bytes.data(), bytes.size());
      if (result < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
          pollfd out{fd_, POLLOUT, 0};
          ::poll(&out, 1, 100);
          continue;
        }
        return;  // the terminal went away: nothing more can be shown
      }
      bytes.remove_prefix(static_cast<std::size_t>(result));
    }
  }

  std::string read_available() override {
    std::string bytes;
    for (;;) {
      pollfd in{fd_, POLLIN, 0};
      if (::poll(&in, 1, 0) <= 0 || (in.revents & POLLIN) == 0) break;
      char buffer[4096];
      const ssize_t result = ::read(fd_, buffer, sizeof buffer);
      if (result <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(result));
      if (bytes.size() >= 65536) break;
    }
    return bytes;
  }

  bool wait_readable(std::chrono::nanoseconds timeout) override {
    if (timeout.count() < 0) timeout = std::chrono::nanoseconds(0);
    std::array<pollfd, 2> fds{pollfd{fd_, POLLIN, 0}, pollfd{signal_state.wake_read, POLLIN, 0}};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec limit{static_cast<time_t>(seconds.count()),
                         static_cast<long>((timeout - seconds).count())};
    const int result = ::ppoll(fds.data(), fds.size(), &limit, nullptr);
    if (result <= 0) return false;
    if ((fds[1].revents & POLLIN) != 0) {
      char drain[64];
      while (::read(signal_state.wake_read, drain, sizeof drain) > 0) {
      }
    }
    return true;
  }

  TerminalSize size() override {
    winsize window{};
    if (::ioctl(fd_, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 || window.ws_col == 0) {
      return TerminalSize{24, 80};
    }
    return TerminalSize{window.ws_row, window.ws_col};
  }

  std::optional<ConsoleKeyboardState> console_keyboard() override {
    if (!console_) return std::nullopt;
    ConsoleKeyboardState state;
    char shift_request = 6;  // TIOCLINUX subcode 6: the shift state
    if (::ioctl(fd_, TIOCLINUX, &shift_request) == 0) {
      state.shift_state = static_cast<std::uint8_t>(shift_request);
    }
    char locks = 0;
    if (::ioctl(fd_, KDGKBLED, &locks) == 0) {
      state.lock_flags = static_cast<std::uint8_t>(locks & 0x07);
    }
    return state;
  }

  void set_restore_sequence(std::string_view bytes) override {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before);
    const std::size_t length = std::min(bytes.size(), signal_state.restore.size());
    std::memcpy(signal_state.restore.data(), bytes.data(), length);
    signal_state.restore_length = length;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
  }

  void restore() noexcept override {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before);
    restore_from_signal();
    remove_handlers();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
  }

 private:
  static void install_handlers() {
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : ending_signals) {
      struct sigaction before {};
      ::sigaction(signal_number, nullptr, &before);
      if (before.sa_handler == SIG_IGN) continue;  // an ignored signal stays ignored
      previous_actions[static_cast<std::size_t>(signal_number)] = before;
      ::sigaction(signal_number, &action, nullptr);
      installed[static_cast<std::size_t>(signal_number)] = true;
    }
    struct sigaction winch {};
    winch.sa_handler = on_window_change;
    winch.sa_flags = SA_RESTART;
    sigemptyset(&winch.sa_mask);
    ::sigaction(SIGWINCH, &winch, &previous_winch);
  }

  static void remove_handlers() {
    for (const int signal_number : ending_signals) {
      if (!installed[static_cast<std::size_t>(signal_number)]) continue;
      ::sigaction(signal_number, &previous_actions[static_cast<std::size_t>(signal_number)],
                  nullptr);
      installed[static_cast<std::size_t>(signal_number)] = false;
    }
    ::sigaction(SIGWINCH, &previous_winch, nullptr);
  }

  int fd_ = -1;
  bool console_ = false;
};

}  // namespace

std::unique_ptr<TerminalDevice> open_posix_terminal() {
  if (signal_state.active != 0) {
    throw std::runtime_error("the terminal is already in use by another terminal front-end");
  }
  return std::make_unique<PosixTerminal>();
}

}  // namespace doslayer::frontends::terminal
