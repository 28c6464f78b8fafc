// Keeps a live front-end's input flowing while Lua code computes without calling into the host
// (a pure-Lua endless loop), so the front-end's way out (three Ctrl-C) still works. A thread
// watches how often the script enters the host; when a whole tick passes with no entry and no
// host call in progress, it signals the script's thread, whose handler arms a one-shot Lua
// count hook (as the standalone Lua interpreter does for Ctrl-C). The hook then runs at the
// next Lua instruction. A permanent count hook would do the same but makes the Lua VM trace
// every instruction, which more than doubles the cost of a tight loop; this costs nothing
// while the script calls into the host, and one hook call per tick while it does not.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

struct lua_State;
struct lua_Debug;

namespace doslayer::lua {

class InputWatchdog {
 public:
  using Hook = void (*)(lua_State* lua, lua_Debug* event);
  // What a signal carries: the state to arm and its hook. It lives as long as the watchdog,
  // whose destructor takes every signal still queued off the queue.
  struct Arming {
    lua_State* state;
    Hook hook;
  };
  static constexpr std::chrono::milliseconds tick{50};

  // `main_state` is the Lua state the hook is armed on; the thread that creates the watchdog
  // is the one that runs the script and receives the signal.
  InputWatchdog(lua_State* main_state, Hook hook);
  ~InputWatchdog();
  InputWatchdog(const InputWatchdog&) = delete;
  InputWatchdog& operator=(const InputWatchdog&) = delete;

  // Called on the script's thread when Lua enters the host (entering = true) and when the call
  // returns; `live` says whether a live front-end is attached. The watch starts the first time
  // a live front-end is seen and pauses while none is.
  void host_entry(bool entering, bool live) {
    entries_.store(entries_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    depth_.store(depth_.load(std::memory_order_relaxed) + (entering ? 1 : -1),
                 std::memory_order_relaxed);
    live_.store(live, std::memory_order_relaxed);
    if (live && !started_) start();
  }
  void set_live(bool live) {
    live_.store(live, std::memory_order_relaxed);
    if (live && !started_) start();
  }

 private:
  void start();
  void watch(const std::stop_token& stop);

  Arming arming_;
  pthread_t script_thread_;
  std::atomic<std::uint64_t> entries_{0};
  std::atomic<int> depth_{0};
  std::atomic<bool> live_{false};
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace doslayer::lua
