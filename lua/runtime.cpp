#include "lua/runtime.hpp"

#include <lua.hpp>

#include <stdexcept>
#include <string>

#include "lua/bundled_chunks.hpp"

namespace doslayer::lua {

void open_runtime(lua_State* lua) {
  for (const BundledChunk& chunk : bundled_chunks()) {
    const std::string name = std::string("=") + chunk.name;
    if (luaL_loadbuffer(lua, chunk.source, std::char_traits<char>::length(chunk.source),
                        name.c_str()) != LUA_OK ||
        lua_pcall(lua, 0, 0, 0) != LUA_OK) {
      const std::string message = lua_tostring(lua, -1);
      lua_pop(lua, 1);
      throw std::runtime_error("the bundled run time does not load: " + message);
    }
  }
}

}  // namespace doslayer::lua
