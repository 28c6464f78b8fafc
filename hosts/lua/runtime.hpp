// The host language's run time in the scripting host: the functions that need Lua itself (the
// keyboard's SETKEY call-backs, tables filled in place) and the bundled Lua chunks that write
// the dialogs and editors on the host functions (docs/runtime.md).
#pragma once

struct lua_State;

namespace doslayer::lua {

// Registers the run time's Lua functions and runs the bundled chunks, which define globals.
void open_runtime(lua_State* lua);

// Puts the run time's own state back as open_runtime left it, for a program reset: no last
// key, no keys waiting to be stuffed, the mouse not looked at yet, no SETKEY functions.
void reset_runtime(lua_State* lua);

}  // namespace doslayer::lua
