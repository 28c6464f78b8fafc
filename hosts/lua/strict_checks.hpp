// The strict mode (`doslayer run --strict`): every routine call is checked against the
// routine's parameter list and the way the routine reads each parameter, and each mismatch is
// reported once per call site (the script's file and line, the routine, the parameter). The
// call itself runs exactly as without the checks. What is reported:
//  - a parameter the list requires that is not given, and one beyond the list;
//  - a read of the wrong kind (a number read from a string, a string from a number, a logical
//    from anything else), with what the routine reads instead;
//  - a numeric read as a whole number that has a fraction, one read as 16 bits that does not
//    fit in 16 bits, one read as 32 bits that does not fit in 32;
//  - an attribute above 255 (only its low byte is used);
//  - UTF-8 text given to a routine that puts text on the screen (the screen shows code page 437
//    bytes; the run time's TOCP437 converts).
// A NIL (given explicitly) reads as the routine's default and is not reported.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.hpp"
#include "host/parameter_list.hpp"

struct lua_State;

namespace doslayer::lua {

class StrictChecks final : public host::CallObserver {
 public:
  using Report = std::function<void(const std::string& warning)>;
  explicit StrictChecks(Report report) : report_(std::move(report)) {}

  // The Lua thread that is about to call a routine: the next routine call's site is the line
  // that thread runs. A routine called from native code has no site of its own.
  void set_next_site(lua_State* thread) { next_site_ = thread; }

  // Checks a call of a standard function of the run time (SUBSTR, STR, ASCAN, ...) against the
  // kinds its parameters take (runtime/argument_kinds.hpp), reporting each argument of another
  // kind once for the line that `thread` runs.
  void check_function(lua_State* thread, std::string_view name,
                      std::span<const host::Value> arguments);

  // Reports `problem` once for the line of the script that `thread` runs (the bundled run
  // time's own lines name the script's line that led to them).
  void warn_at(lua_State* thread, const std::string& problem);

  void routine_entered(const RoutineEntry& routine,
                       std::span<const host::Value> parameters) override;
  void parameter_read(const RoutineEntry& routine, int position, host::ParameterRead read,
                      const host::Value* value) override;
  void routine_left(const RoutineEntry& routine, std::span<const host::Value> parameters,
                    const host::Value* result) override;

 private:
  struct Call {
    const RoutineEntry* routine;
    const host::ParameterList* list;
    lua_State* site;
  };
  const host::ParameterList& list_of(const RoutineEntry& routine);
  void warn(const Call& call, int position, std::string_view kind, const std::string& problem);
  // The script's file and line that `thread` runs ("(native code)" without a thread).
  static std::string site_of(lua_State* thread);

  Report report_;
  lua_State* next_site_ = nullptr;
  std::vector<Call> calls_;
  std::map<std::string_view, host::ParameterList> lists_;
  std::set<std::string> reported_;
};

// The kind of a host value in words ("a character string", "a number", ...).
std::string value_kind_words(const host::Value& value);

}  // namespace doslayer::lua
