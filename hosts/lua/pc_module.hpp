// The `pc` module: the emulated machine's side for scripts and tests (screen cells and text,
// memory, keyboard, clock and scheduled events, host memory budget, video mode, screenshots,
// the reset of the whole program).
#pragma once

struct lua_State;

namespace doslayer::lua {

// Creates the global table `pc`.
void open_pc_module(lua_State* lua);

}  // namespace doslayer::lua
