#include "hosts/lua/runtime.hpp"

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <stdexcept>
#include <string>

#include "hosts/lua/bundled_chunks.hpp"
#include "hosts/lua/lua_support.hpp"
#include "pc/bios/keyboard_bios.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "pc/bios/video_bios.hpp"
#include "pc/machine/machine.hpp"
#include "runtime/key_codes.hpp"

namespace doslayer::lua {
namespace {

// The mouse events of INKEY's event mask and the codes it returns for them.
namespace mouse_event {
constexpr int move_mask = 1;
constexpr int left_down_mask = 2;
constexpr int left_up_mask = 4;
constexpr int right_down_mask = 8;
constexpr int right_up_mask = 16;
constexpr int keyboard_mask = 128;
constexpr int move = 1001;
constexpr int left_down = 1002;
constexpr int left_up = 1003;
constexpr int right_down = 1004;
constexpr int right_up = 1005;
}  // namespace mouse_event

constexpr const char* keyboard_state_key = "doslayer.runtime.keyboard";
constexpr const char* setkey_table_key = "doslayer.runtime.setkey";

// The run time's side of the keyboard: the last key a read took, the keys KEYBOARD stuffed
// that the 15-key BIOS buffer could not hold yet, and what the mouse looked like at the last
// look, so that a read can report what changed.
struct KeyboardState {
  int last_key = 0;
  std::deque<std::uint8_t> stuffed;
  std::uint8_t buttons = 0;
  int mouse_row = -1;
  int mouse_column = -1;
};

KeyboardState& keyboard_state(lua_State* lua) {
  lua_getfield(lua, LUA_REGISTRYINDEX, keyboard_state_key);
  auto* state = static_cast<KeyboardState*>(lua_touserdata(lua, -1));
  lua_pop(lua, 1);
  return *state;
}

int destroy_keyboard_state(lua_State* lua) {
  static_cast<KeyboardState*>(lua_touserdata(lua, 1))->~KeyboardState();
  return 0;
}

// Moves stuffed keys into the BIOS buffer while it has room.
void refill(pc::Machine& machine, KeyboardState& state) {
  while (!state.stuffed.empty() &&
         machine.keyboard().type(keystroke_for_character(state.stuffed.front()))) {
    state.stuffed.pop_front();
  }
}

int text_cell_size(pc::Machine& machine, bool columns) {
  // Virtual pixels per text cell as the mouse driver counts them: 8 across (16 in a 40-column
  // mode), 8 down.
  if (!columns) return 8;
  return machine.video_bios().columns() == 40 ? 16 : 8;
}

// The next mouse event the mask asks for since the last look, or 0. Every look takes in the
// mouse as it is, so a read that asks only for keys passes over what the mouse did meanwhile.
int mouse_change(pc::Machine& machine, KeyboardState& state, int mask) {
  pc::MouseDriver* mouse = machine.mouse_driver();
  if (mouse == nullptr) return 0;
  const std::uint8_t buttons = mouse->buttons();
  const std::uint8_t changed = buttons ^ state.buttons;
  state.buttons = buttons;
  const int row = mouse->y() / text_cell_size(machine, false);
  const int column = mouse->x() / text_cell_size(machine, true);
  const bool moved = row != state.mouse_row || column != state.mouse_column;
  state.mouse_row = row;
  state.mouse_column = column;
  if ((changed & 1) != 0) {
    if ((buttons & 1) != 0 && (mask & mouse_event::left_down_mask) != 0)
      return mouse_event::left_down;
    if ((buttons & 1) == 0 && (mask & mouse_event::left_up_mask) != 0) return mouse_event::left_up;
  }
  if ((changed & 2) != 0) {
    if ((buttons & 2) != 0 && (mask & mouse_event::right_down_mask) != 0) {
      return mouse_event::right_down;
    }
    if ((buttons & 2) == 0 && (mask & mouse_event::right_up_mask) != 0)
      return mouse_event::right_up;
  }
  if (moved && (mask & mouse_event::move_mask) != 0) return mouse_event::move;
  return 0;
}

// INKEY([seconds] [, mask]): the key code of the next key in the BIOS key buffer, taken from
// it, or the next mouse event the mask asks for; 0 when none came. No seconds (or a negative
// number) looks without waiting; 0 waits until one comes; a positive number waits at most that
// long in virtual time. The mask (default 128, keys only) adds mouse events: 1 movement to
// another cell (1001), 2 left button down (1002), 4 left up (1003), 8 right down (1004), 16
// right up (1005). A key or event taken becomes LASTKEY().
int inkey(lua_State* lua) {
  LuaHost& lua_host = host_of(lua);
  if (lua_host.in_event()) {
    return luaL_error(lua,
                      "INKEY cannot be called from a pc.at event: events do not nest, so no key "
                      "could come while it waits");
  }
  const bool waits = !lua_isnoneornil(lua, 1);
  const double seconds = waits ? luaL_checknumber(lua, 1) : -1.0;
  const int mask = static_cast<int>(luaL_optinteger(lua, 2, mouse_event::keyboard_mask));
  return guarded(lua, [&] {
    const RunningThread running(lua_host, lua);
    pc::Machine& machine = lua_host.program().machine();
    KeyboardState& state = keyboard_state(lua);
    if (pc::FrontEnd* front_end = machine.front_end()) front_end->deliver_input(machine);
    const bool forever = seconds == 0.0;
    const std::uint64_t deadline =
        seconds > 0 ? machine.now_nanoseconds() +
                          static_cast<std::uint64_t>(std::llround(std::min(seconds, 1e9) * 1e9))
                    : machine.now_nanoseconds();
    for (;;) {
      refill(machine, state);
      if ((mask & mouse_event::keyboard_mask) != 0) {
        if (const std::optional<pc::Keystroke> key = machine.keyboard().take()) {
          state.last_key = key_code(*key);
          lua_pushinteger(lua, state.last_key);
          return 1;
        }
      }
      if (const int event = mouse_change(machine, state, mask); event != 0) {
        state.last_key = event;
        lua_pushinteger(lua, event);
        return 1;
      }
      if (!forever && machine.now_nanoseconds() >= deadline) break;
      if (forever && !machine.live() && machine.pending_events() == 0) {
        throw pc::InputStall();
      }
      const std::uint64_t wait_nanoseconds =
          forever ? 55'000'000
                  : std::min<std::uint64_t>(deadline - machine.now_nanoseconds(), 55'000'000);
      machine.idle(std::chrono::nanoseconds(wait_nanoseconds));
    }
    lua_pushinteger(lua, 0);
    return 1;
  });
}

// NEXTKEY(): the key code of the next key in the buffer without taking it; 0 when there is none.
int nextkey(lua_State* lua) {
  LuaHost& lua_host = host_of(lua);
  return guarded(lua, [&] {
    pc::Machine& machine = lua_host.program().machine();
    if (pc::FrontEnd* front_end = machine.front_end()) front_end->deliver_input(machine);
    refill(machine, keyboard_state(lua));
    const std::optional<pc::Keystroke> key = machine.keyboard().peek();
    lua_pushinteger(lua, key ? key_code(*key) : 0);
    return 1;
  });
}

// LASTKEY(): the key code (or mouse event) that INKEY or a wait state took last; 0 at first.
int lastkey(lua_State* lua) {
  lua_pushinteger(lua, keyboard_state(lua).last_key);
  return 1;
}

// KEYBOARD(text): empties the key buffer and types the text's characters into it, as though
// they came from the keyboard. Keys beyond the BIOS buffer's 15 wait and follow as it empties.
// A value that is not a string only empties the buffer. Returns nil.
int keyboard(lua_State* lua) {
  LuaHost& lua_host = host_of(lua);
  std::size_t length = 0;
  const char* text = lua_type(lua, 1) == LUA_TSTRING ? lua_tolstring(lua, 1, &length) : nullptr;
  return guarded(lua, [&] {
    pc::Machine& machine = lua_host.program().machine();
    KeyboardState& state = keyboard_state(lua);
    while (machine.keyboard().take()) {
    }
    state.stuffed.assign(text, text + length);
    refill(machine, state);
    return 0;
  });
}

// SETKEY(key [, function]): the function set for the key before the call (nil when none). With a
// second argument, a function becomes the key's, and nil clears it. The run time's wait states
// (ACHOICE, MEMOEDIT, READ) call it with the key when it is pressed, instead of handling the key.
int setkey(lua_State* lua) {
  const lua_Integer key = luaL_checkinteger(lua, 1);
  const bool changes = lua_gettop(lua) >= 2;
  if (changes && !lua_isnil(lua, 2)) luaL_checktype(lua, 2, LUA_TFUNCTION);
  lua_getfield(lua, LUA_REGISTRYINDEX, setkey_table_key);
  lua_rawgeti(lua, -1, key);
  if (changes) {
    lua_pushvalue(lua, 2);
    lua_rawseti(lua, -3, key);
  }
  return 1;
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

void open_runtime(lua_State* lua) {
  new (lua_newuserdatauv(lua, sizeof(KeyboardState), 0)) KeyboardState();
  lua_createtable(lua, 0, 1);
  lua_pushcfunction(lua, destroy_keyboard_state);
  lua_setfield(lua, -2, "__gc");
  lua_setmetatable(lua, -2);
  lua_setfield(lua, LUA_REGISTRYINDEX, keyboard_state_key);
  lua_newtable(lua);
  lua_setfield(lua, LUA_REGISTRYINDEX, setkey_table_key);

  lua_register(lua, "INKEY", inkey);
  lua_register(lua, "NEXTKEY", nextkey);
  lua_register(lua, "LASTKEY", lastkey);
  lua_register(lua, "KEYBOARD", keyboard);
  lua_register(lua, "SETKEY", setkey);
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
