// Helpers shared by the scripting host's C functions: finding the host of a Lua state, the
// translation of C++ exceptions into Lua errors, and the signal that ends the program.
#pragma once

#include <lua.hpp>

#include <exception>
#include <string>

#include "host/host_error.hpp"
#include "hosts/lua/lua_host.hpp"
#include "pc/bios/keyboard_bios.hpp"

namespace doslayer::lua {

inline LuaHost& host_of(lua_State* lua) {
  return **static_cast<LuaHost**>(lua_getextraspace(lua));
}

// The error value that carries an end of the program up through Lua code: a userdata of
// this metatable holding the exit code, which prints as "program ended with exit code N" (what
// a pcall that catches it sees).
constexpr const char* program_end_metatable = "doslayer.program_end";
inline bool is_exit_signal(lua_State* lua, int index) {
  return luaL_testudata(lua, index, program_end_metatable) != nullptr;
}
[[noreturn]] inline void raise_exit(lua_State* lua) {
  auto* exit_code = static_cast<int*>(lua_newuserdatauv(lua, sizeof(int), 0));
  *exit_code = host_of(lua).pending_exit().value_or(0);
  luaL_setmetatable(lua, program_end_metatable);
  lua_error(lua);
  std::terminate();  // lua_error does not return
}

// The text of an error value: a string as it stands, else its __tostring, else its type.
inline std::string error_text(lua_State* lua, int index) {
  const int absolute = lua_absindex(lua, index);
  if (lua_type(lua, absolute) == LUA_TSTRING) return lua_tostring(lua, absolute);
  std::string text = luaL_tolstring(lua, absolute, nullptr);
  lua_pop(lua, 1);
  return text;
}

// Message handler for lua_pcall: the error with the Lua traceback appended; the exit signal
// passes unchanged, and so does a message that carries a traceback already (an error of a
// callback that native code ran, raised again at the script's call), so it is shown once.
inline int traceback(lua_State* lua) {
  if (is_exit_signal(lua, 1)) return 1;
  const std::string message = error_text(lua, 1);
  if (message.find("\nstack traceback:\n") != std::string::npos) {
    lua_pushlstring(lua, message.data(), message.size());
    return 1;
  }
  luaL_traceback(lua, lua, message.c_str(), 1);
  return 1;
}

// Marks the Lua thread that calls into the host while the call runs, so host code that calls
// back into Lua (a replaced host function, a pc.at event) runs on that thread.
class RunningThread {
 public:
  RunningThread(LuaHost& host, lua_State* thread) : host_(host), previous_(host.running_thread()) {
    host_.set_running_thread(thread);
  }
  ~RunningThread() { host_.set_running_thread(previous_); }
  RunningThread(const RunningThread&) = delete;
  RunningThread& operator=(const RunningThread&) = delete;

 private:
  LuaHost& host_;
  lua_State* previous_;
};

// Runs `body` (which returns the number of Lua results) and turns every C++ exception it throws
// into a Lua error at the caller's line: host run-time errors, a stalled wait for input, a
// script error from a callback (which already carries its traceback), any std::exception. An
// end of the program (ProgramExit, os.exit) becomes the exit signal; once one is pending, every
// further call raises it again.
template <typename Body>
int guarded(lua_State* lua, Body&& body) {
  LuaHost& lua_host = host_of(lua);
  if (lua_host.pending_exit()) raise_exit(lua);
  std::string message;
  bool located = true;
  try {
    struct HostEntry {
      LuaHost& host;
      explicit HostEntry(LuaHost& entered) : host(entered) { host.host_entry(true); }
      ~HostEntry() { host.host_entry(false); }
      HostEntry(const HostEntry&) = delete;
      HostEntry& operator=(const HostEntry&) = delete;
    } entry(lua_host);
    return body();
  } catch (const host::ProgramExit& exit) {
    lua_host.set_pending_exit(exit.exit_code());
  } catch (const ScriptError& error) {
    message = error.what();
    located = false;
  } catch (const std::exception& error) {
    message = error.what();
  }
  if (lua_host.pending_exit()) raise_exit(lua);
  if (located) {
    luaL_where(lua, 1);
  } else {
    lua_pushliteral(lua, "");
  }
  lua_pushlstring(lua, message.data(), message.size());
  lua_concat(lua, 2);
  lua_error(lua);
  return 0;
}

}  // namespace doslayer::lua
