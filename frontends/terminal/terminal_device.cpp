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
  volatile sig_atomic_t active = 0;   // the terminal is taken over (raw, modes on)
  volatile sig_atomic_t stopped = 0;  // given back for a stop; taken over again on SIGCONT
  volatile sig_atomic_t resumed = 0;  // taken over again after a stop: the screen is stale
  int fd = -1;
  termios saved{};
  termios raw{};
  std::array<char, 512> restore{};
  std::size_t restore_length = 0;
  std::array<char, 512> takeover{};
  std::size_t takeover_length = 0;
  int wake_read = -1;
  int wake_write = -1;
};
SignalState signal_state;

// Signals whose course is taken whatever handler was there: the terminal is given back first.
constexpr std::array<int, 9> ending_signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                            SIGBUS, SIGFPE,  SIGILL, SIGABRT};
// Further signals whose default action ends the process; they are caught only while that
// default is in force (a handler of the program's own means the signal does not end it).
constexpr std::array<int, 13> default_ending_signals{SIGUSR1, SIGUSR2, SIGALRM,  SIGPIPE, SIGVTALRM,
                                                     SIGPROF, SIGXCPU, SIGXFSZ,  SIGSYS,  SIGTRAP,
                                                     SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr std::size_t signal_slots = 65;
std::array<struct sigaction, signal_slots> previous_actions{};
std::array<bool, signal_slots> installed{};

void write_all_from_signal(const char* bytes, std::size_t length) {
  std::size_t written = 0;
  while (written < length) {
    const ssize_t result = ::write(signal_state.fd, bytes + written, length - written);
    if (result <= 0) {
      if (result < 0 && errno == EINTR) continue;
      break;
    }
    written += static_cast<std::size_t>(result);
  }
}

void wake_from_signal() {
  if (signal_state.wake_write >= 0) {
    const char byte = 'w';
    [[maybe_unused]] const ssize_t ignored = ::write(signal_state.wake_write, &byte, 1);
  }
}

void restore_from_signal() {
  if (signal_state.active == 0) return;
  signal_state.active = 0;
  write_all_from_signal(signal_state.restore.data(), signal_state.restore_length);
  ::tcsetattr(signal_state.fd, TCSAFLUSH, &signal_state.saved);
}

void take_over_from_signal() {
  ::tcsetattr(signal_state.fd, TCSADRAIN, &signal_state.raw);
  write_all_from_signal(signal_state.takeover.data(), signal_state.takeover_length);
  signal_state.active = 1;
  signal_state.stopped = 0;
  signal_state.resumed = 1;
  wake_from_signal();
}

void on_ending_signal(int signal_number) {
  const int saved_errno = errno;
  restore_from_signal();
  // Take the course the signal had before: the previous handler or the default action. The
  // signal is blocked while this handler runs, so it arrives again as soon as it returns.
  ::sigaction(signal_number, &previous_actions[static_cast<std::size_t>(signal_number)], nullptr);
  installed[static_cast<std::size_t>(signal_number)] = false;
  errno = saved_errno;
  ::raise(signal_number);
}

bool in_foreground() {
  return ::tcgetpgrp(signal_state.fd) == ::getpgrp();
}

void on_stop_signal(int signal_number) {
  const int saved_errno = errno;
  if (signal_state.active != 0) {
    restore_from_signal();
    signal_state.stopped = 1;
  }
  // Stop as the default action does. The process stops when the signal is unblocked, unless
  // its process group is orphaned (no job control: the kernel discards the stop).
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  ::sigaction(signal_number, &stop, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::raise(signal_number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::sigprocmask(SIG_BLOCK, &only, nullptr);
  ::sigaction(signal_number, &ours, nullptr);
  // Running again: continued in the foreground, or never stopped. Continued in the background,
  // the terminal stays the shell's until fg continues the process once more (SIGCONT).
  if (signal_state.stopped != 0 && in_foreground()) take_over_from_signal();
  errno = saved_errno;
}

void on_continue(int /*signal_number*/) {
  const int saved_errno = errno;
  // A stop that could not be caught (SIGSTOP) left the terminal taken over, but the shell may
  // have changed its settings meanwhile: take it over all the same. Just taken over again by
  // the stop's handler (resumed, not yet redrawn): nothing more to do.
  if ((signal_state.stopped != 0 || (signal_state.active != 0 && signal_state.resumed == 0)) &&
      in_foreground()) {
    take_over_from_signal();
  }
  errno = saved_errno;
}

void on_window_change(int /*signal_number*/) {
  const int saved_errno = errno;
  wake_from_signal();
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

    signal_state.takeover_length = 0;
    signal_state.stopped = 0;
    signal_state.resumed = 0;

    termios raw = saved;
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    signal_state.raw = raw;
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
    // Given back for a stop and continued in the background: the terminal is the shell's.
    if (signal_state.stopped != 0) return;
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
    if (signal_state.stopped != 0) return bytes;  // reading would stop the process again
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
    store_for_signals(bytes, signal_state.restore, signal_state.restore_length);
  }

  void set_takeover_sequence(std::string_view bytes) override {
    store_for_signals(bytes, signal_state.takeover, signal_state.takeover_length);
  }

  bool take_resumed() override {
    if (signal_state.resumed == 0) return false;
    signal_state.resumed = 0;
    return true;
  }

  void restore() noexcept override {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before);
    restore_from_signal();
    signal_state.stopped = 0;
    remove_handlers();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
  }

 private:
  // Copies bytes where the handlers read them, with every signal held off meanwhile.
  template <std::size_t size>
  static void store_for_signals(std::string_view bytes, std::array<char, size>& buffer,
                                std::size_t& stored_length) {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before);
    const std::size_t length = std::min(bytes.size(), buffer.size());
    std::memcpy(buffer.data(), bytes.data(), length);
    stored_length = length;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
  }

  // Installs `handler` for the signal unless it is ignored (or, with only_default, unless
  // something other than the default action is in force).
  static void install(int signal_number, void (*handler)(int), bool only_default, int flags) {
    const auto slot = static_cast<std::size_t>(signal_number);
    if (slot >= signal_slots) return;
    struct sigaction before {};
    ::sigaction(signal_number, nullptr, &before);
    if (before.sa_handler == SIG_IGN) return;  // an ignored signal stays ignored
    if (only_default && ((before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_DFL)) {
      return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    if (handler == on_stop_signal) sigaddset(&action.sa_mask, SIGCONT);
    previous_actions[slot] = before;
    ::sigaction(signal_number, &action, nullptr);
    installed[slot] = true;
  }

  static void install_handlers() {
    for (const int signal_number : ending_signals) {
      install(signal_number, on_ending_signal, false, 0);
    }
    for (const int signal_number : default_ending_signals) {
      install(signal_number, on_ending_signal, true, 0);
    }
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
      install(signal_number, on_ending_signal, true, 0);
    }
    install(SIGTSTP, on_stop_signal, true, SA_RESTART);
    install(SIGCONT, on_continue, true, SA_RESTART);
    install(SIGWINCH, on_window_change, false, SA_RESTART);
  }

  static void remove_handlers() {
    for (std::size_t slot = 1; slot < signal_slots; ++slot) {
      if (!installed[slot]) continue;
      ::sigaction(static_cast<int>(slot), &previous_actions[slot], nullptr);
      installed[slot] = false;
    }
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
