// The file-area manager opened in a Lua host on a folder as drive C: (its configuration at
// C:\BBS\AREAS.CFG), for the benchmarks of the manager's work: `app` is the opened manager, and
// the global functions of the given source are defined. Any failure is kept for error().
#pragma once

#include <lua.hpp>

#include <filesystem>
#include <string>

#include "hosts/lua/lua_host.hpp"
#include "program/program.hpp"

namespace doslayer::bench {

class ManagerScript {
 public:
  ManagerScript(const std::filesystem::path& drive_folder, const std::string& source)
      : host_(program_) {
    program_.machine().map_drive('C', drive_folder);
    const std::string setup = std::string("package.path = '") + DOSLAYER_SOURCE_DIR +
                              "/manager/?.lua;' .. package.path\n"
                              "manager = require('manager')\n"
                              "app = manager.open('C:\\\\BBS\\\\AREAS.CFG')\n" +
                              source;
    if (const auto outcome = host_.run_string(setup); !outcome.error.empty()) {
      error_ = outcome.error;
    }
  }
  // Calls the global function `name`, with `argument` when it is given; false (and error()
  // says why) when it fails.
  bool call(const char* name) { return call_with(name, false, 0); }
  bool call(const char* name, lua_Integer argument) { return call_with(name, true, argument); }
  const std::string& error() const { return error_; }

 private:
  bool call_with(const char* name, bool with_argument, lua_Integer argument) {
    lua_State* lua = host_.state();
    lua_getglobal(lua, name);
    if (with_argument) lua_pushinteger(lua, argument);
    if (lua_pcall(lua, with_argument ? 1 : 0, 0, 0) == LUA_OK) return true;
    error_ = luaL_tolstring(lua, -1, nullptr);
    lua_pop(lua, 2);
    return false;
  }
  Program program_;
  lua::LuaHost host_;
  std::string error_;
};

}  // namespace doslayer::bench
