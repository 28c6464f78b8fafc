#include "hosts/lua/input_watchdog.hpp"

#include <signal.h>
#include <lua.hpp>

#include <cerrno>
#include <ctime>
#include <mutex>

namespace doslayer::lua {
namespace {

// A real-time signal of the program's own; the value it carries is the watchdog to arm.
int watchdog_signal() {
  return SIGRTMIN + 3;
}

void on_watchdog_signal(int /*signal_number*/, siginfo_t* information, void* /*context*/) {
  const int saved_errno = errno;
  if (information != nullptr && information->si_code == SI_QUEUE) {
    if (const auto* arming =
            static_cast<const InputWatchdog::Arming*>(information->si_value.sival_ptr)) {
      // Lua allows this from a signal handler: it only sets the hook fields of the state.
      lua_sethook(arming->state, arming->hook, LUA_MASKCOUNT, 1);
    }
  }
  errno = saved_errno;
}

// The handler is installed once for the process and stays: the terminal front-end, which
// gives the terminal back on every signal whose default action ends the process, sees that
// this one has a handler and leaves it alone.
void install_handler_once() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = on_watchdog_signal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(watchdog_signal(), &action, nullptr);
  });
}

}  // namespace

InputWatchdog::InputWatchdog(lua_State* main_state, Hook hook)
    : arming_{main_state, hook}, script_thread_(::pthread_self()) {
  install_handler_once();
}

InputWatchdog::~InputWatchdog() {
  if (!started_) return;
  thread_.request_stop();
  wake_.notify_all();
  thread_.join();
  // A signal sent just before the thread stopped may still be queued for this thread: take
  // it off the queue so it never arms a state that is about to be closed.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, watchdog_signal());
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &only, &before);
  const timespec no_wait{0, 0};
  while (::sigtimedwait(&only, nullptr, &no_wait) > 0) {
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void InputWatchdog::start() {
  started_ = true;
  // The thread takes no signal: every signal the process gets goes to the script's thread,
  // whose handlers (the terminal's included) expect to run there.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  thread_ = std::jthread([this](const std::stop_token& stop) { watch(stop); });
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void InputWatchdog::watch(const std::stop_token& stop) {
  std::uint64_t seen = entries_.load(std::memory_order_relaxed);
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    wake_.wait_for(lock, stop, tick, [] { return false; });
    if (stop.stop_requested()) break;
    const std::uint64_t now = entries_.load(std::memory_order_relaxed);
    if (now == seen && depth_.load(std::memory_order_relaxed) == 0 &&
        live_.load(std::memory_order_relaxed)) {
      sigval value{};
      value.sival_ptr = &arming_;
      ::pthread_sigqueue(script_thread_, watchdog_signal(), value);
    }
    seen = now;
  }
}

}  // namespace doslayer::lua
