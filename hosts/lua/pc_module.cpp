#include "hosts/lua/pc_module.hpp"

#include "pc/bios/speaker.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "hosts/lua/lua_support.hpp"
#include "pc/bios/keyboard_bios.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "pc/bios/video_bios.hpp"
#include "pc/core/adapter.hpp"
#include "pc/core/clock.hpp"
#include "pc/core/code_page_437.hpp"
#include "pc/machine/machine.hpp"
#include "runtime/key_codes.hpp"

namespace doslayer::lua {
namespace {

using pc::Machine;

Machine& machine_of(lua_State* lua) {
  return host_of(lua).program().machine();
}

// "pc.NAME" of the pc function running now, for its error messages.
// The name is the function's key in the pc table, so that a call through pcall or a local
// copy still names it.
std::string function_name(lua_State* lua) {
  lua_Debug frame{};
  std::string name = "pc";
  if (lua_getstack(lua, 0, &frame) == 0 || lua_getinfo(lua, "f", &frame) == 0) return name;
  const int function = lua_gettop(lua);
  if (lua_getglobal(lua, "pc") == LUA_TTABLE) {
    lua_pushnil(lua);
    while (lua_next(lua, -2) != 0) {
      if (lua_rawequal(lua, -1, function) != 0 && lua_type(lua, -2) == LUA_TSTRING) {
        name += ".";
        name += lua_tostring(lua, -2);
        break;
      }
      lua_pop(lua, 1);
    }
  }
  lua_settop(lua, function - 1);
  return name;
}

// Raises an error whose message starts with the pc function's name ("pc.cell: ...").
template <typename... Values>
[[noreturn]] void pc_error(lua_State* lua, const char* format, Values... values) {
  const std::string name = function_name(lua);
  lua_pushfstring(lua, format, values...);
  luaL_error(lua, "%s: %s", name.c_str(), lua_tostring(lua, -1));
  std::terminate();  // luaL_error does not return
}

int check_range(lua_State* lua, int index, lua_Integer low, lua_Integer high, const char* what) {
  const lua_Integer value = luaL_checkinteger(lua, index);
  if (value < low || value > high) {
    pc_error(lua, "%s %d is out of range (%d to %d)", what, static_cast<int>(value),
             static_cast<int>(low), static_cast<int>(high));
  }
  return static_cast<int>(value);
}

// Display page 0 of the current text mode: its segment and its size in cells.
struct PageZero {
  std::uint16_t segment;
  int columns;
  int rows;
};

PageZero page_zero(Machine& machine) {
  pc::VideoBios& video = machine.video_bios();
  return {static_cast<std::uint16_t>(video.mode() == 7 ? 0xB000 : 0xB800),
          static_cast<int>(video.columns()), static_cast<int>(video.rows())};
}

std::string row_text(Machine& machine, const PageZero& page, int row) {
  std::string bytes(static_cast<std::size_t>(page.columns), ' ');
  for (int column = 0; column < page.columns; ++column) {
    bytes[static_cast<std::size_t>(column)] = static_cast<char>(machine.read_byte(
        page.segment, static_cast<std::uint16_t>((row * page.columns + column) * 2)));
  }
  return pc::code_page_437_to_utf8(bytes);
}

// pc.cell(row, col) -> character byte, attribute byte
int pc_cell(lua_State* lua) {
  Machine& machine = machine_of(lua);
  const PageZero page = page_zero(machine);
  const int row = check_range(lua, 1, 0, page.rows - 1, "row");
  const int column = check_range(lua, 2, 0, page.columns - 1, "column");
  const auto offset = static_cast<std::uint16_t>((row * page.columns + column) * 2);
  lua_pushinteger(lua, machine.read_byte(page.segment, offset));
  lua_pushinteger(lua, machine.read_byte(page.segment, static_cast<std::uint16_t>(offset + 1)));
  return 2;
}

// pc.text(row) -> the row's glyphs as UTF-8
int pc_text(lua_State* lua) {
  Machine& machine = machine_of(lua);
  const PageZero page = page_zero(machine);
  const int row = check_range(lua, 1, 0, page.rows - 1, "row");
  const std::string text = row_text(machine, page, row);
  lua_pushlstring(lua, text.data(), text.size());
  return 1;
}

// pc.screen() -> every row, joined by "\n"
int pc_screen(lua_State* lua) {
  Machine& machine = machine_of(lua);
  const PageZero page = page_zero(machine);
  std::string text;
  for (int row = 0; row < page.rows; ++row) {
    if (row > 0) text += '\n';
    text += row_text(machine, page, row);
  }
  lua_pushlstring(lua, text.data(), text.size());
  return 1;
}

int pc_peek(lua_State* lua) {
  const int segment = check_range(lua, 1, 0, 0xFFFF, "segment");
  const int offset = check_range(lua, 2, 0, 0xFFFF, "offset");
  lua_pushinteger(lua, machine_of(lua).read_byte(static_cast<std::uint16_t>(segment),
                                                 static_cast<std::uint16_t>(offset)));
  return 1;
}

int pc_peekw(lua_State* lua) {
  const int segment = check_range(lua, 1, 0, 0xFFFF, "segment");
  const int offset = check_range(lua, 2, 0, 0xFFFF, "offset");
  lua_pushinteger(lua, machine_of(lua).read_word(static_cast<std::uint16_t>(segment),
                                                 static_cast<std::uint16_t>(offset)));
  return 1;
}

int pc_poke(lua_State* lua) {
  const int segment = check_range(lua, 1, 0, 0xFFFF, "segment");
  const int offset = check_range(lua, 2, 0, 0xFFFF, "offset");
  const int value = check_range(lua, 3, 0, 0xFF, "byte");
  machine_of(lua).write_byte(static_cast<std::uint16_t>(segment),
                             static_cast<std::uint16_t>(offset), static_cast<std::uint8_t>(value));
  return 0;
}

int pc_pokew(lua_State* lua) {
  const int segment = check_range(lua, 1, 0, 0xFFFF, "segment");
  const int offset = check_range(lua, 2, 0, 0xFFFF, "offset");
  const int value = check_range(lua, 3, 0, 0xFFFF, "word");
  machine_of(lua).write_word(static_cast<std::uint16_t>(segment),
                             static_cast<std::uint16_t>(offset), static_cast<std::uint16_t>(value));
  return 0;
}

// pc.keys(flags) sets the shift flags byte at 0040:0017; pc.keys() returns it.
int pc_keys(lua_State* lua) {
  pc::KeyboardBios& keyboard = machine_of(lua).keyboard();
  if (lua_isnoneornil(lua, 1)) {
    lua_pushinteger(lua, keyboard.shift_flags());
    return 1;
  }
  keyboard.set_shift_flags(static_cast<std::uint8_t>(check_range(lua, 1, 0, 0xFF, "flags")));
  return 0;
}

bool type_one(lua_State* lua, int index, pc::KeyboardBios& keyboard) {
  switch (lua_type(lua, index)) {
    case LUA_TSTRING: {
      std::size_t length = 0;
      const char* text = lua_tolstring(lua, index, &length);
      for (std::size_t i = 0; i < length; ++i) {
        if (!keyboard.type(keystroke_for_character(static_cast<std::uint8_t>(text[i])))) {
          return false;
        }
      }
      return true;
    }
    case LUA_TNUMBER: {
      const lua_Integer code = luaL_checkinteger(lua, index);
      const std::optional<pc::Keystroke> key = code >= INT32_MIN && code <= INT32_MAX
                                                   ? keystroke_for_code(static_cast<int>(code))
                                                   : std::nullopt;
      if (!key) pc_error(lua, "%d is not a key code", static_cast<int>(code));
      return keyboard.type(*key);
    }
    case LUA_TTABLE: {
      // {scan = s, char = c}: a raw keystroke; otherwise a list of texts and codes.
      const int absolute = lua_absindex(lua, index);
      if (lua_getfield(lua, absolute, "scan") != LUA_TNIL) {
        const int scan = static_cast<int>(luaL_checkinteger(lua, -1));
        lua_getfield(lua, absolute, "char");
        const int character = static_cast<int>(luaL_optinteger(lua, -1, 0));
        lua_pop(lua, 2);
        return keyboard.type(
            pc::Keystroke{static_cast<std::uint8_t>(scan), static_cast<std::uint8_t>(character)});
      }
      lua_pop(lua, 1);
      const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(lua, absolute));
      for (lua_Integer i = 1; i <= count; ++i) {
        lua_rawgeti(lua, absolute, i);
        const bool stored = type_one(lua, -1, keyboard);
        lua_pop(lua, 1);
        if (!stored) return false;
      }
      return true;
    }
    default:
      luaL_typeerror(lua, index, "text, key code or list of them");
      return false;
  }
}

// pc.type(text_or_codes): puts keys into the BIOS key buffer. A string types its bytes, a
// number is a key code as INKEY reports it, {scan = s, char = c} is a raw keystroke, a list
// types its items in order. Returns false when the buffer filled up and a key was dropped.
int pc_type(lua_State* lua) {
  luaL_checkany(lua, 1);
  lua_pushboolean(lua, type_one(lua, 1, machine_of(lua).keyboard()));
  return 1;
}

// pc.mouse(x, y [, buttons]) moves the pointer to (x, y) in virtual pixels (the driver clips
// it to its range) and, given buttons, sets which are down (bit 0 left, 1 right, 2 middle);
// pc.mouse() returns x, y, buttons and the driver's hide count. Without a mouse driver
// (--mouse=none) both are errors.
int pc_mouse(lua_State* lua) {
  LuaHost& lua_host = host_of(lua);
  pc::MouseDriver* mouse = lua_host.program().machine().mouse_driver();
  if (mouse == nullptr) pc_error(lua, "no mouse driver is installed");
  if (lua_isnoneornil(lua, 1) && lua_isnoneornil(lua, 2)) {
    lua_pushinteger(lua, mouse->x());
    lua_pushinteger(lua, mouse->y());
    lua_pushinteger(lua, mouse->buttons());
    lua_pushinteger(lua, mouse->hide_count());
    return 4;
  }
  const int x = check_range(lua, 1, -32768, 32767, "x");
  const int y = check_range(lua, 2, -32768, 32767, "y");
  const bool set_buttons = !lua_isnoneornil(lua, 3);
  const int buttons = set_buttons ? check_range(lua, 3, 0, 7, "buttons") : 0;
  return guarded(lua, [&] {
    const RunningThread running(lua_host, lua);
    mouse->set_position(x, y);
    if (set_buttons) mouse->set_buttons(static_cast<std::uint8_t>(buttons));
    return 0;
  });
}

std::uint64_t check_milliseconds(lua_State* lua, int index);

// The mouse driver's pointer position of a text cell (its top-left virtual pixel).
struct CellPixel {
  int x;
  int y;
};
CellPixel cell_pixel(lua_State* lua, Machine& machine, int row_index) {
  const PageZero page = page_zero(machine);
  const int row = check_range(lua, row_index, 0, page.rows - 1, "row");
  const int column = check_range(lua, row_index + 1, 0, page.columns - 1, "column");
  return {column * (page.columns == 40 ? 16 : 8), row * 8};
}

pc::MouseDriver& mouse_of(lua_State* lua) {
  pc::MouseDriver* mouse = machine_of(lua).mouse_driver();
  if (mouse == nullptr) pc_error(lua, "no mouse driver is installed");
  return *mouse;
}

// pc.click(row, col [, buttons]): the pointer to the cell, the buttons (default 1, the left)
// pressed and released there.
int pc_click(lua_State* lua) {
  LuaHost& lua_host = host_of(lua);
  pc::MouseDriver& mouse = mouse_of(lua);
  const CellPixel at = cell_pixel(lua, lua_host.program().machine(), 1);
  const int buttons = lua_isnoneornil(lua, 3) ? 1 : check_range(lua, 3, 1, 7, "buttons");
  return guarded(lua, [&] {
    const RunningThread running(lua_host, lua);
    mouse.set_position(at.x, at.y);
    mouse.set_buttons(static_cast<std::uint8_t>(buttons));
    mouse.set_buttons(0);
    return 0;
  });
}

// pc.wheel(steps [, row, col]): the wheel turned by steps notches (positive towards the user,
// down the page), with the pointer first moved to the cell when one is given. The driver
// counts the notches only once the program asked for the wheel (INT 33h function 11h).
int pc_wheel(lua_State* lua) {
  LuaHost& lua_host = host_of(lua);
  pc::MouseDriver& mouse = mouse_of(lua);
  const int steps = check_range(lua, 1, -32768, 32767, "steps");
  const bool move = !lua_isnoneornil(lua, 2) || !lua_isnoneornil(lua, 3);
  const CellPixel at = move ? cell_pixel(lua, lua_host.program().machine(), 2) : CellPixel{};
  return guarded(lua, [&] {
    const RunningThread running(lua_host, lua);
    if (move) mouse.set_position(at.x, at.y);
    mouse.wheel(steps);
    return 0;
  });
}

// pc.drag(row, col, to_row, to_col [, buttons]): the buttons (default 1) pressed at the first
// cell, the pointer moved to the second with them held, and released there.
int pc_drag(lua_State* lua) {
  LuaHost& lua_host = host_of(lua);
  pc::MouseDriver& mouse = mouse_of(lua);
  const CellPixel from = cell_pixel(lua, lua_host.program().machine(), 1);
  const CellPixel to = cell_pixel(lua, lua_host.program().machine(), 3);
  const int buttons = lua_isnoneornil(lua, 5) ? 1 : check_range(lua, 5, 1, 7, "buttons");
  return guarded(lua, [&] {
    const RunningThread running(lua_host, lua);
    mouse.set_position(from.x, from.y);
    mouse.set_buttons(static_cast<std::uint8_t>(buttons));
    mouse.set_position(to.x, to.y);
    mouse.set_buttons(0);
    return 0;
  });
}

// pc.wait_for(text [, timeout_ms]) -> row, column: moves the virtual clock on in steps of
// 10 ms (running the scheduled events) until the text shows on the screen (UTF-8, within one
// row), at most timeout_ms (default 5000) of virtual time; then the 0-based row and column
// where it shows. Not showing by then is an error whose message holds the screen.
int pc_wait_for(lua_State* lua) {
  std::size_t length = 0;
  const char* text = luaL_checklstring(lua, 1, &length);
  const std::string wanted(text, length);
  const std::uint64_t timeout_nanoseconds =
      lua_isnoneornil(lua, 2) ? 5'000'000'000ULL : check_milliseconds(lua, 2);
  LuaHost& lua_host = host_of(lua);
  Machine& machine = lua_host.program().machine();
  const std::uint64_t deadline = machine.now_nanoseconds() + timeout_nanoseconds;
  constexpr std::uint64_t step_nanoseconds = 10'000'000;
  for (;;) {
    const PageZero page = page_zero(machine);
    for (int row = 0; row < page.rows; ++row) {
      const std::string shown = row_text(machine, page, row);
      const std::size_t found = shown.find(wanted);
      if (found == std::string::npos) continue;
      // The column counts glyphs: the UTF-8 bytes before the text that start a character.
      int column = 0;
      for (std::size_t i = 0; i < found; ++i) {
        if ((static_cast<unsigned char>(shown[i]) & 0xC0) != 0x80) ++column;
      }
      lua_pushinteger(lua, row);
      lua_pushinteger(lua, column);
      return 2;
    }
    if (machine.now_nanoseconds() >= deadline) break;
    const std::uint64_t step = std::min(step_nanoseconds, deadline - machine.now_nanoseconds());
    guarded(lua, [&] {
      const RunningThread running(lua_host, lua);
      machine.advance_nanoseconds(step);
      return 0;
    });
  }
  std::string screen;
  const PageZero page = page_zero(machine);
  for (int row = 0; row < page.rows; ++row) screen += "\n" + row_text(machine, page, row);
  pc_error(lua, "\"%s\" did not show within %d ms; the screen:%s", wanted.c_str(),
           static_cast<int>(timeout_nanoseconds / 1'000'000), screen.c_str());
}

// pc.settime(h, m, s, hundredths) sets the DOS clock.
int pc_settime(lua_State* lua) {
  const pc::TimeOfDay time{
      static_cast<int>(luaL_checkinteger(lua, 1)), static_cast<int>(luaL_optinteger(lua, 2, 0)),
      static_cast<int>(luaL_optinteger(lua, 3, 0)), static_cast<int>(luaL_optinteger(lua, 4, 0))};
  if (!machine_of(lua).clock().set_time(time)) {
    pc_error(lua, "%d:%d:%d.%d is not a time of day", time.hour, time.minute, time.second,
             time.hundredths);
  }
  return 0;
}

// pc.setdate(year, month, day) sets the DOS date.
int pc_setdate(lua_State* lua) {
  const pc::DosDate date{static_cast<int>(luaL_checkinteger(lua, 1)),
                         static_cast<int>(luaL_checkinteger(lua, 2)),
                         static_cast<int>(luaL_checkinteger(lua, 3))};
  if (!machine_of(lua).clock().set_date(date)) {
    pc_error(lua, "%d-%d-%d is not a DOS date", date.year, date.month, date.day);
  }
  return 0;
}

// pc.speaker() -> the speaker's changes: {t = ms, divisor = n, gate = bits}, where gate is
// port 61h's bits 0 (timer gate) and 1 (speaker data) and divisor is channel 2's count
// (65536 for a count of 0). The first entry is the state the record started from.
int pc_speaker(lua_State* lua) {
  const pc::SpeakerRecord& record = machine_of(lua).speaker().record();
  lua_createtable(lua, static_cast<int>(record.changes.size() + 1), 0);
  const auto push = [lua](std::uint64_t at_picoseconds, const pc::SpeakerState& state,
                          lua_Integer index) {
    lua_createtable(lua, 0, 3);
    lua_pushnumber(lua, static_cast<double>(at_picoseconds) / 1e9);
    lua_setfield(lua, -2, "t");
    lua_pushinteger(lua, static_cast<lua_Integer>(state.effective_divisor()));
    lua_setfield(lua, -2, "divisor");
    lua_pushinteger(lua, (state.gate ? 1 : 0) | (state.speaker_data ? 2 : 0));
    lua_setfield(lua, -2, "gate");
    lua_rawseti(lua, -2, index);
  };
  push(record.start_picoseconds, record.start, 1);
  lua_Integer index = 2;
  for (const pc::SpeakerChange& change : record.changes) {
    push(change.at_picoseconds, change.state, index++);
  }
  return 1;
}

// pc.now() -> virtual time in milliseconds
int pc_now(lua_State* lua) {
  lua_pushnumber(lua, machine_of(lua).now_milliseconds());
  return 1;
}

std::uint64_t check_milliseconds(lua_State* lua, int index) {
  const double milliseconds = luaL_checknumber(lua, index);
  if (!(milliseconds >= 0) || milliseconds > 1e15) {
    pc_error(lua, "%f is not a time in milliseconds", milliseconds);
  }
  return static_cast<std::uint64_t>(std::llround(milliseconds * 1e6));
}

// pc.advance(ms): moves the virtual clock forward, running the events that fall due.
int pc_advance(lua_State* lua) {
  const std::uint64_t nanoseconds = check_milliseconds(lua, 1);
  LuaHost& lua_host = host_of(lua);
  return guarded(lua, [&] {
    const RunningThread running(lua_host, lua);
    lua_host.program().machine().advance_nanoseconds(nanoseconds);
    return 0;
  });
}

// pc.at(ms, fn): runs fn when the virtual clock reaches ms (at the next advance when that time
// has passed), even inside a routine that is busy-waiting. An error in fn ends that routine
// and is raised at the script's call.
int pc_at(lua_State* lua) {
  const std::uint64_t at_nanoseconds = check_milliseconds(lua, 1);
  luaL_checktype(lua, 2, LUA_TFUNCTION);
  lua_pushvalue(lua, 2);
  const int reference = luaL_ref(lua, LUA_REGISTRYINDEX);
  LuaHost& lua_host = host_of(lua);
  std::weak_ptr<bool> alive = lua_host.alive_token();
  lua_host.program().machine().schedule_at(at_nanoseconds, [&lua_host, alive, reference](Machine&) {
    if (alive.expired()) return;
    lua_State* thread = lua_host.running_thread();
    const int base = lua_gettop(thread);
    lua_pushcfunction(thread, traceback);
    lua_rawgeti(thread, LUA_REGISTRYINDEX, reference);
    luaL_unref(thread, LUA_REGISTRYINDEX, reference);
    lua_host.enter_event();
    const int status = lua_pcall(thread, 0, 0, base + 1);
    lua_host.leave_event();
    if (status != LUA_OK) {
      const bool is_exit = is_exit_signal(thread, -1);
      const std::string message = is_exit ? "" : error_text(thread, -1);
      lua_settop(thread, base);
      if (is_exit) throw host::ProgramExit(lua_host.pending_exit().value_or(0));
      throw ScriptError(message);
    }
    lua_settop(thread, base);
  });
  return 0;
}

// pc.heap(bytes) sets the host memory budget; pc.heap(nil) or pc.heap() removes it. Returns
// the bytes in live blocks.
int pc_heap(lua_State* lua) {
  host::Host& host = host_of(lua).program().host();
  if (lua_isnoneornil(lua, 1)) {
    host.set_memory_budget(std::nullopt);
  } else {
    const lua_Integer bytes = luaL_checkinteger(lua, 1);
    luaL_argcheck(lua, bytes >= 0, 1, "a budget is not negative");
    host.set_memory_budget(static_cast<std::size_t>(bytes));
  }
  lua_pushinteger(lua, static_cast<lua_Integer>(host.live_block_bytes()));
  return 1;
}

// pc.setmode(mode [, rows]) sets a text mode through the video BIOS, and with rows the font
// that gives them (VGA 43 rows: 350 scan lines first). False when the adapter offers neither.
int pc_setmode(lua_State* lua) {
  const int mode = check_range(lua, 1, 0, 0xFF, "mode");
  const int rows = static_cast<int>(luaL_optinteger(lua, 2, 25));
  LuaHost& lua_host = host_of(lua);
  return guarded(lua, [&] {
    const RunningThread running(lua_host, lua);
    // A row count out of a byte's range would wrap into another.
    const bool done = rows >= 0 && rows <= 0xFF &&
                      lua_host.program().machine().video_bios().set_text_mode(
                          static_cast<std::uint8_t>(mode), static_cast<std::uint8_t>(rows));
    lua_pushboolean(lua, done);
    return 1;
  });
}

// pc.display() -> columns, rows of what the display shows, where it has a size of its own (a
// terminal); nil where it takes any mode as it is (a window, headless).
int pc_display(lua_State* lua) {
  const LuaHost& lua_host = host_of(lua);
  const auto& display_cells = lua_host.options().display_cells;
  const std::optional<std::pair<int, int>> cells =
      display_cells ? display_cells() : std::optional<std::pair<int, int>>();
  if (!cells) {
    lua_pushnil(lua);
    return 1;
  }
  lua_pushinteger(lua, cells->first);
  lua_pushinteger(lua, cells->second);
  return 2;
}

// pc.adapter() -> the adapter profile's name ("vga", "mda", ...)
int pc_adapter(lua_State* lua) {
  const std::string_view name = pc::adapter_name(machine_of(lua).adapter());
  lua_pushlstring(lua, name.data(), name.size());
  return 1;
}

// pc.cpu() -> the CPU profile's name
int pc_cpu(lua_State* lua) {
  const std::string_view name = machine_of(lua).cpu().name;
  lua_pushlstring(lua, name.data(), name.size());
  return 1;
}

// pc.screenshot(file) writes the screen now, as .png or .txt.
int pc_screenshot(lua_State* lua) {
  const std::string path = luaL_checkstring(lua, 1);
  LuaHost& lua_host = host_of(lua);
  return guarded(lua, [&] {
    lua_host.options().write_screenshot(lua_host.program().machine(), path);
    return 0;
  });
}

// pc.reset(): the program back to its start state (LuaHost::reset_program); a refusal is an
// error naming why.
int pc_reset(lua_State* lua) {
  LuaHost& lua_host = host_of(lua);
  if (lua_host.pending_exit()) raise_exit(lua);
  bool refused = false;
  try {
    lua_host.reset_program();
  } catch (const std::exception& refusal) {
    lua_pushstring(lua, refusal.what());
    refused = true;
  }
  // Raised once the exception is gone: the error does not return.
  if (refused) pc_error(lua, "%s", lua_tostring(lua, -1));
  return 0;
}

}  // namespace

void open_pc_module(lua_State* lua) {
  const luaL_Reg functions[] = {
      {"cell", pc_cell},       {"text", pc_text},       {"screen", pc_screen},
      {"peek", pc_peek},       {"peekw", pc_peekw},     {"poke", pc_poke},
      {"pokew", pc_pokew},     {"mouse", pc_mouse},     {"keys", pc_keys},
      {"type", pc_type},       {"settime", pc_settime}, {"setdate", pc_setdate},
      {"now", pc_now},         {"advance", pc_advance}, {"at", pc_at},
      {"heap", pc_heap},       {"setmode", pc_setmode}, {"adapter", pc_adapter},
      {"display", pc_display}, {"cpu", pc_cpu},         {"speaker", pc_speaker},
      {"click", pc_click},     {"drag", pc_drag},       {"wait_for", pc_wait_for},
      {"wheel", pc_wheel},     {"reset", pc_reset},     {nullptr, nullptr}};
  luaL_newlib(lua, functions);
  if (host_of(lua).options().write_screenshot) {
    lua_pushcfunction(lua, pc_screenshot);
    lua_setfield(lua, -2, "screenshot");
  }
  lua_setglobal(lua, "pc");
}

}  // namespace doslayer::lua
