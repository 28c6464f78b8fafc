// The terminal as the front-end uses it: an output sink, an input source that can be waited
// on, its size, and (on a Linux virtual console) the keyboard's shift and lock state. Tests
// give the front-end a device of their own; PosixTerminal is the real one.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frontends/terminal/screen_renderer.hpp"

namespace doslayer::frontends::terminal {

// The Linux console's keyboard state: the shift state TIOCLINUX subcode 6 reports (bits by
// KG_SHIFT 0, KG_ALTGR 1, KG_CTRL 2, KG_ALT 3, KG_SHIFTL 4, KG_SHIFTR 5, KG_CTRLL 6, KG_CTRLR
// 7) and the lock flags KDGKBLED reports (Scroll 1, Num 2, Caps 4).
struct ConsoleKeyboardState {
  std::uint8_t shift_state = 0;
  std::uint8_t lock_flags = 0;
  bool operator==(const ConsoleKeyboardState&) const = default;
};

class TerminalDevice {
 public:
  virtual ~TerminalDevice() = default;
  // Sends bytes to the terminal, all of them.
  virtual void write(std::string_view bytes) = 0;
  // The bytes the terminal has sent, without waiting; empty when there are none.
  virtual std::string read_available() = 0;
  // Waits at most `timeout` for input (or a resize); true when something arrived.
  virtual bool wait_readable(std::chrono::nanoseconds timeout) = 0;
  virtual TerminalSize size() = 0;
  // The keyboard state of a Linux virtual console; nothing on any other terminal.
  virtual std::optional<ConsoleKeyboardState> console_keyboard() { return std::nullopt; }
  // The bytes that give the terminal back (modes off, normal screen). The device sends them,
  // and restores its own settings, when it closes and when a signal ends the process.
  virtual void set_restore_sequence(std::string_view bytes) = 0;
  // The bytes that take the terminal over again when the process continues after a stop
  // (Ctrl-Z, SIGTSTP): the device sends them with its raw settings.
  virtual void set_takeover_sequence(std::string_view /*bytes*/) {}
  // True once after the terminal was taken over again following a stop: whatever it showed
  // meanwhile is gone, so the whole screen must be drawn again.
  virtual bool take_resumed() { return false; }
  // Gives the terminal back now. Never throws; doing it twice does nothing more.
  virtual void restore() noexcept = 0;
};

// The controlling terminal (/dev/tty) in raw mode. While it is open, SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and the crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) first restore the
// terminal and then take their previous course (the signal is raised again with the handler
// that was there before); so does every other signal whose default action ends the process
// (SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGXCPU, the real-time signals, ...) while
// that default is in force. SIGTSTP gives the terminal back and stops the process; SIGCONT,
// in the foreground, takes it over again (take_resumed then reports it). SIGWINCH wakes a
// wait. Only one can be open at a time. Throws std::runtime_error when there is no terminal.
std::unique_ptr<TerminalDevice> open_posix_terminal();

}  // namespace doslayer::frontends::terminal
