// The host language's run time in the scripting host: how INKEY waits under this host, the key
// codes as the global K, the long names of host functions, and the bundled Lua chunks that write
// the dialogs and editors on the host functions (docs/runtime.md).
#pragma once

#include <memory>

#include "runtime/keyboard.hpp"

struct lua_State;

namespace doslayer::lua {

class LuaHost;

// INKEY's idle under `host` (which it must not outlive): the run time's, with an INKEY inside a
// pc.at event refused.
std::shared_ptr<KeyboardIdle> keyboard_idle(const LuaHost& host);

// Defines K (the run time's key codes under their names, key_codes.hpp), the full names of the
// host functions longer than ten characters, and runs the bundled chunks, which define globals.
void open_runtime(lua_State* lua);

}  // namespace doslayer::lua
