#include "hosts/lua/lua_host.hpp"

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/host_error.hpp"
#include "hosts/lua/lua_support.hpp"
#include "hosts/lua/pc_module.hpp"
#include "hosts/lua/runtime.hpp"
#include "hosts/lua/strict_checks.hpp"
#include "runtime/pad.hpp"
#include "runtime/settings.hpp"

namespace doslayer::lua {
namespace {

using host::Value;
using host::ValueKind;

constexpr const char* date_metatable = "doslayer.date";
constexpr const char* reference_metatable = "doslayer.reference";
constexpr const char* nil_metatable = "doslayer.nil";
constexpr const char* nil_value = "doslayer.NIL";  // the registry's key of the NIL value
constexpr int max_array_depth = 32;

struct DateValue {
  std::int32_t day_number;
};

void push_date(lua_State* lua, std::int32_t day_number) {
  auto* date = static_cast<DateValue*>(lua_newuserdatauv(lua, sizeof(DateValue), 0));
  date->day_number = day_number;
  luaL_setmetatable(lua, date_metatable);
}

const DateValue* test_date(lua_State* lua, int index) {
  return static_cast<const DateValue*>(luaL_testudata(lua, index, date_metatable));
}

std::int32_t check_date(lua_State* lua, int index) {
  return static_cast<const DateValue*>(luaL_checkudata(lua, index, date_metatable))->day_number;
}

}  // namespace

// A Lua function that a host value carries: its reference in the registry of the host that
// made it, given back once no value holds it (while the host lives).
class LuaFunction final : public host::HostObject {
 public:
  LuaFunction(LuaHost& host, int reference)
      : host_(host), alive_(host.alive_token()), reference_(reference) {}
  ~LuaFunction() override {
    if (!alive_.expired()) host_.released_functions_.push_back(reference_);
  }
  LuaFunction(const LuaFunction&) = delete;
  LuaFunction& operator=(const LuaFunction&) = delete;

  bool belongs_to(const LuaHost& host) const { return &host == &host_ && !alive_.expired(); }
  int reference() const { return reference_; }

 private:
  LuaHost& host_;
  std::weak_ptr<bool> alive_;
  int reference_;
};

namespace {

Value to_value_at_depth(lua_State* lua, int index, int depth) {
  switch (lua_type(lua, index)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return Value::nil();
    case LUA_TBOOLEAN:
      return Value::logical(lua_toboolean(lua, index) != 0);
    case LUA_TNUMBER: {
      if (lua_isinteger(lua, index)) {
        const lua_Integer number = lua_tointeger(lua, index);
        if (number >= INT32_MIN && number <= INT32_MAX) {
          return Value::integer(static_cast<std::int32_t>(number));
        }
        return Value::real(static_cast<double>(number));
      }
      return Value::real(lua_tonumber(lua, index));
    }
    case LUA_TSTRING: {
      std::size_t length = 0;
      const char* bytes = lua_tolstring(lua, index, &length);
      return Value::string(std::string(bytes, length));
    }
    case LUA_TTABLE: {
      if (depth >= max_array_depth) {
        luaL_error(lua, "an array nests deeper than %d levels (a table that holds itself?)",
                   max_array_depth);
      }
      const int absolute = lua_absindex(lua, index);
      luaL_checkstack(lua, 4, "array conversion");
      const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(lua, absolute));
      host::Array elements;
      elements.reserve(static_cast<std::size_t>(count));
      for (lua_Integer position = 1; position <= count; ++position) {
        lua_rawgeti(lua, absolute, position);
        elements.push_back(to_value_at_depth(lua, -1, depth + 1));
        lua_pop(lua, 1);
      }
      return Value::array(std::move(elements));
    }
    case LUA_TFUNCTION:
      return host_of(lua).function_value(lua, index);
    case LUA_TUSERDATA: {
      if (const DateValue* date = test_date(lua, index)) return Value::date(date->day_number);
      if (luaL_testudata(lua, index, nil_metatable) != nullptr) return Value::nil();
      if (luaL_testudata(lua, index, reference_metatable) != nullptr) {
        // A reference counts as a level, so one that holds itself (debug.setuservalue) ends
        // as a deep array does.
        if (depth >= max_array_depth) {
          luaL_error(lua, "a value nests deeper than %d levels (a reference that holds itself?)",
                     max_array_depth);
        }
        luaL_checkstack(lua, 2, "reference conversion");
        lua_getiuservalue(lua, index, 1);
        Value referenced = to_value_at_depth(lua, -1, depth + 1);
        lua_pop(lua, 1);
        return referenced.by_reference();
      }
      return Value::unclassified();
    }
    default:
      return Value::unclassified();
  }
}

// ---- dates ----

int date_to_string(lua_State* lua) {
  // The host's date text (MM/DD/YY), as PADR writes a date.
  const std::string text = padr_text(Value::date(check_date(lua, 1))).value_or("");
  lua_pushlstring(lua, text.data(), text.size());
  return 1;
}

int date_equal(lua_State* lua) {
  const DateValue* a = test_date(lua, 1);
  const DateValue* b = test_date(lua, 2);
  lua_pushboolean(lua, a != nullptr && b != nullptr && a->day_number == b->day_number);
  return 1;
}

int date_less(lua_State* lua) {
  lua_pushboolean(lua, check_date(lua, 1) < check_date(lua, 2));
  return 1;
}

int date_less_equal(lua_State* lua) {
  lua_pushboolean(lua, check_date(lua, 1) <= check_date(lua, 2));
  return 1;
}

// date + days, days + date
int date_add(lua_State* lua) {
  const bool date_first = test_date(lua, 1) != nullptr;
  const std::int32_t day = check_date(lua, date_first ? 1 : 2);
  const lua_Integer days = luaL_checkinteger(lua, date_first ? 2 : 1);
  push_date(lua, day == 0 ? 0 : static_cast<std::int32_t>(day + days));
  return 1;
}

// date - days gives a date; date - date gives the days between them.
int date_subtract(lua_State* lua) {
  const std::int32_t day = check_date(lua, 1);
  if (const DateValue* other = test_date(lua, 2)) {
    lua_pushinteger(lua, static_cast<lua_Integer>(day) - other->day_number);
    return 1;
  }
  const lua_Integer days = luaL_checkinteger(lua, 2);
  push_date(lua, day == 0 ? 0 : static_cast<std::int32_t>(day - days));
  return 1;
}

// STOD("YYYYMMDD"): the date of that text; the empty date for blanks or a text that is not a
// valid calendar date.
int string_to_date(lua_State* lua) {
  std::size_t length = 0;
  const char* text = luaL_checklstring(lua, 1, &length);
  std::int32_t day_number = 0;
  bool digits = length == 8;
  for (std::size_t i = 0; digits && i < 8; ++i) digits = text[i] >= '0' && text[i] <= '9';
  if (digits) {
    const auto number = [&](std::size_t from, std::size_t count) {
      int value = 0;
      for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
      return value;
    };
    const int year = number(0, 4);
    const int month = number(4, 2);
    const int day = number(6, 2);
    if (year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
      const std::int32_t candidate = host::julian_day_number(year, month, day);
      const host::CalendarDate back = host::calendar_date(candidate);
      if (back.year == year && back.month == month && back.day == day) day_number = candidate;
    }
  }
  push_date(lua, day_number);
  return 1;
}

// DTOS(date): "YYYYMMDD"; eight blanks for the empty date.
int date_to_text(lua_State* lua) {
  const std::int32_t day_number = check_date(lua, 1);
  if (day_number == 0) {
    lua_pushliteral(lua, "        ");
    return 1;
  }
  const host::CalendarDate date = host::calendar_date(day_number);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month, date.day);
  lua_pushstring(lua, text);
  return 1;
}

// REF(v): v passed by reference.
int make_reference(lua_State* lua) {
  luaL_checkany(lua, 1);
  if (luaL_testudata(lua, 1, reference_metatable) != nullptr) {
    lua_settop(lua, 1);
    return 1;
  }
  lua_newuserdatauv(lua, 0, 1);
  lua_pushvalue(lua, 1);
  lua_setiuservalue(lua, -2, 1);
  luaL_setmetatable(lua, reference_metatable);
  return 1;
}

// ref.value: the value the reference holds now (a host function such as FREAD may have
// replaced it).
int reference_index(lua_State* lua) {
  if (std::string_view(luaL_checkstring(lua, 2)) != "value") return 0;
  lua_getiuservalue(lua, 1, 1);
  return 1;
}

int reference_to_string(lua_State* lua) {
  lua_getiuservalue(lua, 1, 1);
  lua_pushfstring(lua, "REF(%s)", luaL_tolstring(lua, -1, nullptr));
  return 1;
}

// ---- calls into the host ----

// A routine of the table; upvalue 1 is its RoutineEntry.
int call_routine(lua_State* lua) {
  const auto* entry = static_cast<const RoutineEntry*>(lua_touserdata(lua, lua_upvalueindex(1)));
  LuaHost& lua_host = host_of(lua);
  return guarded(lua, [&] {
    const int count = lua_gettop(lua);
    std::vector<Value>& arguments =
        lua_host.argument_buffer(lua_host.program().host().call_depth());
    arguments.clear();
    for (int i = 1; i <= count; ++i) arguments.push_back(to_value(lua, i));
    const RunningThread running(lua_host, lua);
    if (StrictChecks* strict = lua_host.strict_checks()) strict->set_next_site(lua);
    const Value result = lua_host.program().host().call(*entry, arguments);
    arguments.clear();
    push_value(lua, result);
    return 1;
  });
}

// A registered host function; upvalue 1 is its name. It runs the registered function itself,
// so a script that keeps it before replacing the global can still reach the original.
int call_host_function(lua_State* lua) {
  LuaHost& lua_host = host_of(lua);
  return guarded(lua, [&] {
    const char* name = lua_tostring(lua, lua_upvalueindex(1));
    const int count = lua_gettop(lua);
    std::vector<Value> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) arguments.push_back(to_value(lua, i));
    if (StrictChecks* strict = lua_host.strict_checks())
      strict->check_function(lua, name, arguments);
    const RunningThread running(lua_host, lua);
    host::Host& host = lua_host.program().host();
    host.take_reference_updates();  // none may be left from another caller
    const Value result = host.call_registered_function(name, arguments);
    // Arguments passed by reference get the values the function handed back.
    for (const host::Host::ReferenceUpdate& update : host.take_reference_updates()) {
      const auto position = static_cast<int>(update.position);
      if (position < 1 || position > count) continue;
      if (luaL_testudata(lua, position, reference_metatable) == nullptr) continue;
      push_value(lua, update.value);
      lua_setiuservalue(lua, position, 1);
    }
    push_value(lua, result);
    return 1;
  });
}

// os.exit([status]): ends the program through the host, so front-ends restore the terminal.
int exit_program(lua_State* lua) {
  int status = 0;
  if (lua_isboolean(lua, 1)) {
    status = lua_toboolean(lua, 1) ? 0 : 1;
  } else {
    status = static_cast<int>(luaL_optinteger(lua, 1, 0));
  }
  host_of(lua).set_pending_exit(status);
  raise_exit(lua);
}

// ---- loading code: text only ----
// Lua does not verify precompiled chunks, and a corrupted one crashes the interpreter, so every
// way a script loads code (the script itself, require, load, loadfile, dofile) takes source
// text only; a binary chunk is refused with Lua's own "attempt to load a binary chunk".

// load(chunk [, chunkname [, mode [, env]]]): the base library's load in text mode.
int load_text(lua_State* lua) {
  const int count = lua_gettop(lua);
  lua_settop(lua, 4);
  luaL_checkstack(lua, 5, "load");
  lua_pushvalue(lua, lua_upvalueindex(1));
  lua_pushvalue(lua, 1);
  lua_pushvalue(lua, 2);
  lua_pushliteral(lua, "t");
  int arguments = 3;
  if (count >= 4) {
    lua_pushvalue(lua, 4);  // an env given, even as nil, becomes the chunk's _ENV
    arguments = 4;
  }
  lua_call(lua, arguments, LUA_MULTRET);
  return lua_gettop(lua) - 4;
}

// loadfile([filename [, mode [, env]]]): the base library's loadfile in text mode.
int loadfile_text(lua_State* lua) {
  const int count = lua_gettop(lua);
  lua_settop(lua, 3);
  luaL_checkstack(lua, 4, "loadfile");
  lua_pushvalue(lua, lua_upvalueindex(1));
  lua_pushvalue(lua, 1);
  lua_pushliteral(lua, "t");
  int arguments = 2;
  if (count >= 3) {
    lua_pushvalue(lua, 3);
    arguments = 3;
  }
  lua_call(lua, arguments, LUA_MULTRET);
  return lua_gettop(lua) - 3;
}

// dofile([filename]): runs the file's source and returns what it returns.
int dofile_text(lua_State* lua) {
  const char* name = luaL_optstring(lua, 1, nullptr);
  lua_settop(lua, 1);
  if (luaL_loadfilex(lua, name, "t") != LUA_OK) return lua_error(lua);
  lua_call(lua, 0, LUA_MULTRET);
  return lua_gettop(lua) - 1;
}

// The searcher of Lua modules that require uses (package.searchers[2]), in text mode; upvalue
// 1 is package.searchpath. Returns the loader and the file name, or the text of where it looked.
int search_lua_module(lua_State* lua) {
  const char* name = luaL_checkstring(lua, 1);
  lua_getglobal(lua, "package");
  lua_getfield(lua, -1, "path");
  if (lua_type(lua, -1) != LUA_TSTRING) return luaL_error(lua, "'package.path' must be a string");
  lua_pushvalue(lua, lua_upvalueindex(1));
  lua_pushstring(lua, name);
  lua_pushvalue(lua, -3);
  lua_call(lua, 2, 2);
  if (lua_isnil(lua, -2)) return 1;  // the places it looked, as a message
  lua_pop(lua, 1);
  const char* filename = lua_tostring(lua, -1);
  if (luaL_loadfilex(lua, filename, "t") != LUA_OK) {
    return luaL_error(lua, "error loading module '%s' from file '%s':\n\t%s", name, filename,
                      lua_tostring(lua, -1));
  }
  lua_pushstring(lua, filename);
  return 2;
}

void load_text_only(lua_State* lua) {
  lua_getglobal(lua, "load");
  lua_pushcclosure(lua, load_text, 1);
  lua_setglobal(lua, "load");
  lua_getglobal(lua, "loadfile");
  lua_pushcclosure(lua, loadfile_text, 1);
  lua_setglobal(lua, "loadfile");
  lua_register(lua, "dofile", dofile_text);
  lua_getglobal(lua, "package");
  lua_getfield(lua, -1, "searchers");
  lua_getfield(lua, -2, "searchpath");
  lua_pushcclosure(lua, search_lua_module, 1);
  lua_rawseti(lua, -2, 2);
  lua_pop(lua, 2);
}

// ---- the script's output, when the host takes it ----

// print(...): its arguments as tostring gives them, separated by tabs, and a newline.
int print_output(lua_State* lua) {
  const int count = lua_gettop(lua);
  luaL_Buffer buffer;
  luaL_buffinit(lua, &buffer);
  for (int i = 1; i <= count; ++i) {
    if (i > 1) luaL_addchar(&buffer, '\t');
    luaL_tolstring(lua, i, nullptr);
    luaL_addvalue(&buffer);
  }
  luaL_addchar(&buffer, '\n');
  luaL_pushresult(&buffer);
  std::size_t length = 0;
  const char* text = lua_tolstring(lua, -1, &length);
  host_of(lua).write_output(OutputStream::standard_output, std::string_view(text, length));
  return 0;
}

// Writes the strings and numbers from `first` on, as file:write does.
void write_arguments(lua_State* lua, int first, OutputStream stream) {
  const int count = lua_gettop(lua);
  for (int i = first; i <= count; ++i) {
    std::size_t length = 0;
    const char* text = luaL_checklstring(lua, i, &length);
    host_of(lua).write_output(stream, std::string_view(text, length));
  }
}

// The stream objects that stand for io.stdout and io.stderr; upvalue 1 is the stream.
OutputStream stream_of(lua_State* lua) {
  return static_cast<OutputStream>(lua_tointeger(lua, lua_upvalueindex(1)));
}

int stream_write(lua_State* lua) {
  luaL_checktype(lua, 1, LUA_TTABLE);
  write_arguments(lua, 2, stream_of(lua));
  lua_settop(lua, 1);
  return 1;  // the stream, as file:write returns the file
}

int stream_flush(lua_State* lua) {
  lua_settop(lua, 1);
  return 1;
}

int stream_setvbuf(lua_State* lua) {
  lua_pushboolean(lua, 1);
  return 1;
}

int stream_close(lua_State* lua) {
  luaL_pushfail(lua);
  lua_pushliteral(lua, "cannot close standard file");
  return 2;
}

int stream_to_string(lua_State* lua) {
  lua_pushstring(lua, stream_of(lua) == OutputStream::standard_output ? "file (standard output)"
                                                                      : "file (standard error)");
  return 1;
}

// io.write(...): to standard output; returns io.stdout.
int io_write(lua_State* lua) {
  write_arguments(lua, 1, OutputStream::standard_output);
  lua_getglobal(lua, "io");
  lua_getfield(lua, -1, "stdout");
  return 1;
}

void push_stream(lua_State* lua, OutputStream stream) {
  lua_createtable(lua, 0, 4);
  const luaL_Reg methods[] = {{"write", stream_write},
                              {"flush", stream_flush},
                              {"setvbuf", stream_setvbuf},
                              {"close", stream_close},
                              {nullptr, nullptr}};
  lua_pushinteger(lua, static_cast<lua_Integer>(stream));
  luaL_setfuncs(lua, methods, 1);
  lua_createtable(lua, 0, 1);
  lua_pushinteger(lua, static_cast<lua_Integer>(stream));
  lua_pushcclosure(lua, stream_to_string, 1);
  lua_setfield(lua, -2, "__tostring");
  lua_setmetatable(lua, -2);
}

void take_output(lua_State* lua) {
  lua_register(lua, "print", print_output);
  lua_getglobal(lua, "io");
  lua_pushcfunction(lua, io_write);
  lua_setfield(lua, -2, "write");
  push_stream(lua, OutputStream::standard_output);
  lua_setfield(lua, -2, "stdout");
  push_stream(lua, OutputStream::standard_error);
  lua_setfield(lua, -2, "stderr");
  lua_pop(lua, 1);
}

int program_end_to_string(lua_State* lua) {
  const auto* exit_code = static_cast<const int*>(luaL_checkudata(lua, 1, program_end_metatable));
  lua_pushfstring(lua, "program ended with exit code %d", *exit_code);
  return 1;
}

int nil_to_string(lua_State* lua) {
  lua_pushliteral(lua, "NIL");
  return 1;
}

// The global NIL: the language's NIL as a value Lua keeps in a table (Lua's nil ends a
// sequence), one userdata that every host function reads as NIL. Its metatable, in the
// registry under nil_value.
void register_nil(lua_State* lua) {
  lua_newuserdatauv(lua, 0, 0);
  luaL_newmetatable(lua, nil_metatable);
  lua_pushcfunction(lua, nil_to_string);
  lua_setfield(lua, -2, "__tostring");
  lua_pushliteral(lua, "NIL");
  lua_setfield(lua, -2, "__name");
  lua_setmetatable(lua, -2);
  lua_pushvalue(lua, -1);
  lua_setglobal(lua, "NIL");
  lua_setfield(lua, LUA_REGISTRYINDEX, nil_value);
}

void register_globals(lua_State* lua, LuaHost& lua_host) {
  load_text_only(lua);
  luaL_newmetatable(lua, program_end_metatable);
  lua_pushcfunction(lua, program_end_to_string);
  lua_setfield(lua, -2, "__tostring");
  lua_pop(lua, 1);
  if (lua_host.options().write_output) take_output(lua);
  luaL_newmetatable(lua, date_metatable);
  const luaL_Reg date_methods[] = {{"__tostring", date_to_string},
                                   {"__eq", date_equal},
                                   {"__lt", date_less},
                                   {"__le", date_less_equal},
                                   {"__add", date_add},
                                   {"__sub", date_subtract},
                                   {nullptr, nullptr}};
  luaL_setfuncs(lua, date_methods, 0);
  lua_pop(lua, 1);
  luaL_newmetatable(lua, reference_metatable);
  lua_pushcfunction(lua, reference_to_string);
  lua_setfield(lua, -2, "__tostring");
  lua_pushcfunction(lua, reference_index);
  lua_setfield(lua, -2, "__index");
  lua_pop(lua, 1);

  host::Host& host = lua_host.program().host();
  for (const std::string& name : host.function_names()) {
    lua_pushlstring(lua, name.data(), name.size());
    lua_pushcclosure(lua, call_host_function, 1);
    lua_setglobal(lua, name.c_str());
  }
  for (const RoutineEntry& entry : host.routines().entries()) {
    lua_pushlightuserdata(lua, const_cast<RoutineEntry*>(&entry));
    lua_pushcclosure(lua, call_routine, 1);
    lua_setglobal(lua, std::string(entry.name).c_str());
  }
  register_nil(lua);
  // The language's setting numbers as its constants: _SET_EXACT, _SET_DECIMALS, ...
  for (const SettingName& setting : setting_names()) {
    lua_pushinteger(lua, setting.number);
    lua_setglobal(lua, ("_SET_" + std::string(setting.name)).c_str());
  }
  lua_register(lua, "STOD", string_to_date);
  lua_register(lua, "DTOS", date_to_text);
  lua_register(lua, "REF", make_reference);

  lua_getglobal(lua, "os");
  lua_pushcfunction(lua, exit_program);
  lua_setfield(lua, -2, "exit");
  lua_pop(lua, 1);
}

// __STRICT_WARN(text): under --strict, the bundled run time's own warning (a macro that names
// nothing), reported once for the script's line that led to it.
int strict_warning(lua_State* lua) {
  const char* text = luaL_checkstring(lua, 1);
  if (StrictChecks* strict = host_of(lua).strict_checks()) strict->warn_at(lua, text);
  return 0;
}

// The one-shot count hook the input watchdog arms while Lua code runs without calling into the
// host (a pure-Lua endless loop): the live front-end's input, its three Ctrl-C included, still
// reaches it.
void poll_input_hook(lua_State* lua, lua_Debug* /*event*/) {
  lua_sethook(lua, nullptr, 0, 0);
  host_of(lua).poll_live_input(lua);
}

}  // namespace

void push_value(lua_State* lua, const Value& value) {
  switch (value.kind()) {
    case ValueKind::character:
      lua_pushlstring(lua, value.bytes().data(), value.bytes().size());
      return;
    case ValueKind::integer:
      lua_pushinteger(lua, value.integer_value());
      return;
    case ValueKind::real:
      lua_pushnumber(lua, value.real_value());
      return;
    case ValueKind::logical:
      lua_pushboolean(lua, value.logical_value());
      return;
    case ValueKind::date:
      push_date(lua, value.day_number());
      return;
    case ValueKind::array: {
      const host::Array& elements = value.elements();
      luaL_checkstack(lua, 3, "array result");
      lua_createtable(lua, static_cast<int>(elements.size()), 0);
      lua_Integer position = 1;
      for (const Value& element : elements) {
        // NIL in an array is the NIL value, which Lua keeps: the array keeps its length.
        if (element.is_nil()) {
          lua_getfield(lua, LUA_REGISTRYINDEX, nil_value);
        } else {
          push_value(lua, element);
        }
        lua_rawseti(lua, -2, position++);
      }
      return;
    }
    case ValueKind::unclassified:
      if (!host_of(lua).push_function(lua, value)) lua_pushnil(lua);
      return;
    default:
      lua_pushnil(lua);
      return;
  }
}

Value to_value(lua_State* lua, int index) {
  return to_value_at_depth(lua, index, 0);
}

LuaHost::LuaHost(Program& program, LuaHostOptions options)
    : program_(program), options_(std::move(options)), state_(luaL_newstate()) {
  if (state_ == nullptr) throw std::runtime_error("Lua cannot start: out of memory");
  *static_cast<LuaHost**>(lua_getextraspace(state_)) = this;
  luaL_openlibs(state_);
  if (options_.strict) {
    strict_checks_ = std::make_unique<StrictChecks>([this](const std::string& warning) {
      write_output(OutputStream::standard_error, warning + "\n");
    });
  }
  attach_to_host();
  register_globals(state_, *this);
  if (strict_checks_) lua_register(state_, "__STRICT_WARN", strict_warning);
  open_pc_module(state_);
  open_runtime(state_);
  program_.set_keyboard_idle(keyboard_idle(*this));
  input_watchdog_ = std::make_unique<InputWatchdog>(state_, poll_input_hook);
}

LuaHost::~LuaHost() {
  // The script's tables close while their Lua code blocks (index keys) can still run.
  program_.close_tables();
  input_watchdog_.reset();
  detach_from_host();
  program_.set_keyboard_idle(nullptr);
  alive_.reset();
  lua_close(state_);
}

void LuaHost::attach_to_host() {
  host::Host& host = program_.host();
  if (strict_checks_) host.add_observer(strict_checks_.get());
  host.set_function_override([this](std::string_view name, std::span<const Value> arguments) {
    return call_replacement(name, arguments);
  });
  host.set_code_runner([this](const Value& code, std::span<const Value> arguments) {
    return call_function_value(code, arguments);
  });
}

void LuaHost::detach_from_host() {
  if (strict_checks_) program_.host().remove_observer(strict_checks_.get());
  program_.host().set_function_override({});
  program_.host().set_code_runner({});
}

void LuaHost::reset_program() {
  pc::Machine& machine = program_.machine();
  if (in_event() || program_.host().call_depth() > 0) {
    throw std::logic_error(
        "only between calls: not inside a routine, a host function or a scheduled event");
  }
  if (machine.live()) {
    throw std::logic_error("a live program is not reset: its front-end shows it in real time");
  }
  // Whether the reset is done or refused, the front-end and this host's set-up go back on
  // the program's host as it is then.
  struct Reattach {
    LuaHost& lua_host;
    pc::FrontEnd* front_end;
    ~Reattach() {
      lua_host.program_.machine().attach(front_end);
      lua_host.attach_to_host();
    }
  } reattach{*this, machine.front_end()};
  detach_from_host();
  machine.attach(nullptr);
  if (options_.reset_program) {
    options_.reset_program(program_);
  } else {
    program_.reset();
  }
  reset_bundled_runtime();
}

void LuaHost::reset_bundled_runtime() {
  // The bundled run time's own records (its settings, the menu's prompts, READ's state) go
  // back with the host's: its reset function, when it has one, puts them back.
  lua_State* lua = state_;
  const int top = lua_gettop(lua);
  lua_getfield(lua, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(lua, -1, "doslayer.runtime");
  if (lua_istable(lua, -1) && lua_getfield(lua, -1, "reset") == LUA_TFUNCTION) {
    if (lua_pcall(lua, 0, 0, 0) != LUA_OK) {
      const std::string message = lua_tostring(lua, -1);
      lua_settop(lua, top);
      throw std::runtime_error("the bundled run time does not reset: " + message);
    }
  }
  lua_settop(lua, top);
}

std::vector<LuaHost::BundledFunction> LuaHost::bundled_functions() const {
  std::vector<BundledFunction> functions;
  lua_State* lua = state_;
  const int top = lua_gettop(lua);
  lua_getfield(lua, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(lua, -1, "doslayer.runtime");
  if (lua_istable(lua, -1) && lua_getfield(lua, -1, "descriptions") == LUA_TTABLE) {
    lua_pushnil(lua);
    while (lua_next(lua, -2) != 0) {
      if (lua_type(lua, -2) == LUA_TSTRING && lua_istable(lua, -1)) {
        lua_rawgeti(lua, -1, 1);
        lua_rawgeti(lua, -2, 2);
        const char* parameters = lua_tostring(lua, -2);
        const char* result = lua_tostring(lua, -1);
        functions.push_back(
            {lua_tostring(lua, -4), parameters ? parameters : "", result ? result : ""});
        lua_pop(lua, 2);
      }
      lua_pop(lua, 1);
    }
  }
  lua_settop(lua, top);
  std::sort(functions.begin(), functions.end(),
            [](const BundledFunction& a, const BundledFunction& b) { return a.name < b.name; });
  return functions;
}

std::vector<std::pair<std::string, std::string>> LuaHost::abbreviations() const {
  std::vector<std::pair<std::string, std::string>> found;
  lua_State* lua = state_;
  const int top = lua_gettop(lua);
  lua_getfield(lua, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  if (lua_getfield(lua, -1, "doslayer.abbreviations") == LUA_TTABLE) {
    lua_pushnil(lua);
    while (lua_next(lua, -2) != 0) {
      if (lua_type(lua, -2) == LUA_TSTRING && lua_type(lua, -1) == LUA_TSTRING) {
        found.emplace_back(lua_tostring(lua, -2), lua_tostring(lua, -1));
      }
      lua_pop(lua, 1);
    }
  }
  lua_settop(lua, top);
  std::sort(found.begin(), found.end());
  return found;
}

void LuaHost::write_output(OutputStream stream, std::string_view bytes) const {
  if (options_.write_output) {
    options_.write_output(stream, bytes);
    return;
  }
  std::FILE* file = stream == OutputStream::standard_output ? stdout : stderr;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);
}

void LuaHost::poll_live_input(lua_State* thread) {
  pc::Machine& machine = program_.machine();
  pc::FrontEnd* front_end = machine.front_end();
  if (front_end == nullptr || !machine.live()) return;
  // As a host call would: a closing front-end's end of the program, or its failure, becomes
  // the exit signal or a Lua error at the running line.
  guarded(thread, [&] {
    const RunningThread running(*this, thread);
    front_end->deliver_input(machine);
    return 0;
  });
}

Value LuaHost::function_value(lua_State* lua, int index) {
  for (const int reference : released_functions_) luaL_unref(lua, LUA_REGISTRYINDEX, reference);
  released_functions_.clear();
  luaL_checkstack(lua, 1, "function value");
  lua_pushvalue(lua, index);
  const int reference = luaL_ref(lua, LUA_REGISTRYINDEX);
  return Value::host_object(std::make_shared<const LuaFunction>(*this, reference));
}

bool LuaHost::push_function(lua_State* lua, const Value& value) {
  const auto* function = dynamic_cast<const LuaFunction*>(value.object());
  if (function == nullptr || !function->belongs_to(*this)) return false;
  lua_rawgeti(lua, LUA_REGISTRYINDEX, function->reference());
  return true;
}

std::vector<Value>& LuaHost::argument_buffer(std::size_t depth) {
  while (argument_buffers_.size() <= depth) {
    argument_buffers_.push_back(std::make_unique<std::vector<Value>>());
  }
  return *argument_buffers_[depth];
}

std::optional<Value> LuaHost::call_replacement(std::string_view name,
                                               std::span<const Value> arguments) {
  lua_State* lua = running_thread();
  const std::string global = host::normalise_routine_name(name);
  luaL_checkstack(lua, static_cast<int>(arguments.size()) + 4, "host function call");
  const int base = lua_gettop(lua);
  lua_pushcfunction(lua, traceback);
  if (lua_getglobal(lua, global.c_str()) != LUA_TFUNCTION ||
      lua_tocfunction(lua, -1) == call_host_function) {
    lua_settop(lua, base);
    return std::nullopt;
  }
  return call_pushed(lua, base, arguments);
}

std::optional<Value> LuaHost::call_function_value(const Value& code,
                                                  std::span<const Value> arguments) {
  lua_State* lua = running_thread();
  luaL_checkstack(lua, static_cast<int>(arguments.size()) + 4, "code block call");
  const int base = lua_gettop(lua);
  lua_pushcfunction(lua, traceback);
  if (!push_function(lua, code)) {
    lua_settop(lua, base);
    return std::nullopt;
  }
  return call_pushed(lua, base, arguments);
}

Value LuaHost::call_pushed(lua_State* lua, int base, std::span<const Value> arguments) {
  for (const Value& argument : arguments) push_value(lua, argument);
  const int status = lua_pcall(lua, static_cast<int>(arguments.size()), 1, base + 1);
  if (status != LUA_OK) {
    const bool is_exit = is_exit_signal(lua, -1);
    std::string message = is_exit ? "" : error_text(lua, -1);
    lua_settop(lua, base);
    if (is_exit) throw host::ProgramExit(pending_exit_.value_or(0));
    throw ScriptError(message);
  }
  Value result = to_value(lua, -1);
  lua_settop(lua, base);
  return result;
}

RunOutcome LuaHost::run_file(const std::string& path, std::span<const std::string> arguments) {
  lua_State* lua = state_;
  lua_settop(lua, 0);
  // require looks in the script's folder first.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  lua_getglobal(lua, "package");
  lua_getfield(lua, -1, "path");
  const std::string search =
      (folder.empty() ? std::string(".") : folder.string()) + "/?.lua;" + lua_tostring(lua, -1);
  lua_pop(lua, 1);
  lua_pushlstring(lua, search.data(), search.size());
  lua_setfield(lua, -2, "path");
  lua_pop(lua, 1);

  lua_createtable(lua, static_cast<int>(arguments.size()), 1);
  lua_pushlstring(lua, path.data(), path.size());
  lua_rawseti(lua, -2, 0);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    lua_pushlstring(lua, arguments[i].data(), arguments[i].size());
    lua_rawseti(lua, -2, static_cast<lua_Integer>(i) + 1);
  }
  lua_setglobal(lua, "arg");

  const int load_status = luaL_loadfilex(lua, path.c_str(), "t");
  if (load_status == LUA_OK) {
    // The arguments go on the stack as the script's `...`: it is grown for them first.
    if (arguments.size() > static_cast<std::size_t>(INT_MAX - 8) ||
        lua_checkstack(lua, static_cast<int>(arguments.size()) + 8) == 0) {
      lua_settop(lua, 0);
      return RunOutcome{1, "too many script arguments: " + std::to_string(arguments.size())};
    }
    for (const std::string& argument : arguments) {
      lua_pushlstring(lua, argument.data(), argument.size());
    }
  }
  return run_loaded(static_cast<int>(arguments.size()), load_status);
}

RunOutcome LuaHost::run_string(const std::string& source, const std::string& chunk_name) {
  lua_settop(state_, 0);
  const int load_status =
      luaL_loadbufferx(state_, source.data(), source.size(), chunk_name.c_str(), "t");
  return run_loaded(0, load_status);
}

RunOutcome LuaHost::run_loaded(int argument_count, int load_status) {
  lua_State* lua = state_;
  if (load_status != LUA_OK) {
    RunOutcome outcome{1, error_text(lua, -1)};
    lua_settop(lua, 0);
    return outcome;
  }
  input_watchdog_->set_live(program_.machine().front_end() != nullptr && program_.machine().live());
  const int function_index = lua_gettop(lua) - argument_count;
  lua_pushcfunction(lua, traceback);
  lua_insert(lua, function_index);
  const int status = lua_pcall(lua, argument_count, 0, function_index);
  RunOutcome outcome;
  if (pending_exit_) {
    outcome.exit_status = *pending_exit_;
  } else if (status != LUA_OK) {
    outcome.exit_status = 1;
    outcome.error = error_text(lua, -1);
  }
  lua_settop(lua, 0);
  return outcome;
}

}  // namespace doslayer::lua
