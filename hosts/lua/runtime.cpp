#include "hosts/lua/runtime.hpp"

#include <lua.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/host_error.hpp"
#include "hosts/lua/bundled_chunks.hpp"
#include "hosts/lua/lua_host.hpp"
#include "runtime/key_codes.hpp"

namespace doslayer::lua {
namespace {

// INKEY's waits as this host makes them: as the run time's, but an INKEY inside a pc.at event
// is refused with a message that names the event as the script knows it.
class LuaKeyboardIdle final : public KeyboardIdle {
 public:
  explicit LuaKeyboardIdle(const LuaHost& host) : host_(host) {}
  void inkey_begins(pc::Machine& machine) override {
    if (host_.in_event()) {
      throw host::HostError(
          "INKEY cannot be called from a pc.at event: events do not nest, so no key could come "
          "while it waits");
    }
    KeyboardIdle::inkey_begins(machine);
  }

 private:
  const LuaHost& host_;
};

// The key codes of the run time under their names (runtime/key_codes.hpp), as the global K.
void publish_key_codes(lua_State* lua) {
  const std::vector<KeyName>& names = key_names();
  lua_createtable(lua, 0, static_cast<int>(names.size()));
  for (const KeyName& key : names) {
    lua_pushinteger(lua, key.code);
    lua_setfield(lua, -2, key.name.c_str());
  }
  lua_setglobal(lua, "K");
}

// The host functions whose names are longer than the ten characters the host keeps, under
// their full names as well.
void alias_long_names(lua_State* lua) {
  for (const char* name : {"SETDATEFORMAT", "COLORSELECT"}) {
    const std::string stored = host::normalise_routine_name(name);
    lua_getglobal(lua, stored.c_str());
    lua_setglobal(lua, name);
  }
}

}  // namespace

std::shared_ptr<KeyboardIdle> keyboard_idle(const LuaHost& host) {
  return std::make_shared<LuaKeyboardIdle>(host);
}

void open_runtime(lua_State* lua) {
  publish_key_codes(lua);
  alias_long_names(lua);

  for (const BundledChunk& chunk : bundled_chunks()) {
    const std::string name = std::string("=") + chunk.name;
    if (luaL_loadbufferx(lua, reinterpret_cast<const char*>(chunk.bytecode), chunk.size_bytes,
                         name.c_str(), "b") != LUA_OK ||
        lua_pcall(lua, 0, 0, 0) != LUA_OK) {
      const std::string message = lua_tostring(lua, -1);
      lua_pop(lua, 1);
      throw std::runtime_error("the bundled run time does not load: " + message);
    }
  }
}

}  // namespace doslayer::lua
