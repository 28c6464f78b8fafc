// The call trace (`doslayer run --trace=FILE`): one line for every routine call with its
// parameters and result, every host function call (those native code makes, such as the
// colour list's GET_SETCOL, and those of the script), every DOS call (INT 21h) with the
// registers it changed and its carry flag, and every DOS error a routine recorded, each with
// the virtual time at which it began. Lines come in the order the calls began; what a call
// runs inside it follows it, indented by two spaces per level. A call whose result is not known
// yet when its lines are written (they are written when the outermost call returns) shows the
// result it got, or "failed" when it ended in an error or an end of the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.hpp"
#include "program/program.hpp"

namespace doslayer {

class CallTrace final : public host::CallObserver {
 public:
  using Sink = std::function<void(std::string_view line)>;  // a line without its newline
  // Starts tracing the program; the trace ends when the object goes.
  CallTrace(Program& program, Sink sink);
  ~CallTrace() override;
  CallTrace(const CallTrace&) = delete;
  CallTrace& operator=(const CallTrace&) = delete;

  void routine_entered(const RoutineEntry& routine,
                       std::span<const host::Value> parameters) override;
  void routine_left(const RoutineEntry& routine, std::span<const host::Value> parameters,
                    const host::Value* result) override;
  void function_entered(std::string_view name, std::span<const host::Value> arguments) override;
  void function_left(std::string_view name, const host::Value* result) override;

  // A host value as the trace writes it: NIL, numbers, "text" (bytes outside printable ASCII
  // as \xNN), .T./.F., dates as YYYYMMDD, arrays in braces, @ before a value by reference.
  static std::string value_text(const host::Value& value);

 private:
  struct Open {
    std::size_t line;  // index in lines_
    std::uint16_t dos_error_before;
  };
  void interrupt_done(std::uint8_t number, const pc::Registers& before, const pc::Registers& after);
  std::size_t add_line(const std::string& text);
  void close(const host::Value* result);
  void flush_if_outermost();

  Program& program_;
  Sink sink_;
  std::vector<std::string> lines_;
  std::vector<Open> open_;
};

}  // namespace doslayer
