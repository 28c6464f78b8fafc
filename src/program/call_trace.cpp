#include "program/call_trace.hpp"

#include <cstdio>

#include "host/value.hpp"

namespace doslayer {
namespace {

std::string hex_word(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04Xh", value);
  return text;
}

std::string parameter_text(std::span<const host::Value> values) {
  std::string text;
  for (const host::Value& value : values) {
    if (!text.empty()) text += ", ";
    text += CallTrace::value_text(value);
  }
  return text;
}

}  // namespace

std::string CallTrace::value_text(const host::Value& value) {
  std::string text = value.is_reference() ? "@" : "";
  char buffer[64];
  switch (value.kind()) {
    case host::ValueKind::nil:
      return text + "NIL";
    case host::ValueKind::character: {
      text += '"';
      for (const char byte : value.bytes()) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code >= 0x7F || code == '"' || code == '\\') {
          std::snprintf(buffer, sizeof buffer, "\\x%02X", code);
          text += buffer;
        } else {
          text += byte;
        }
      }
      return text + '"';
    }
    case host::ValueKind::integer:
      return text + std::to_string(value.integer_value());
    case host::ValueKind::real:
      std::snprintf(buffer, sizeof buffer, "%.15g", value.real_value());
      return text + buffer;
    case host::ValueKind::logical:
      return text + (value.logical_value() ? ".T." : ".F.");
    case host::ValueKind::date: {
      if (value.day_number() == 0) return text + "date()";
      const host::CalendarDate date = host::calendar_date(value.day_number());
      std::snprintf(buffer, sizeof buffer, "date(%04d%02d%02d)", date.year, date.month, date.day);
      return text + buffer;
    }
    case host::ValueKind::array:
      return text + "{" + parameter_text(value.elements()) + "}";
    case host::ValueKind::unclassified:
      break;
  }
  return text + "(unclassified)";
}

CallTrace::CallTrace(Program& program, Sink sink) : program_(program), sink_(std::move(sink)) {
  program_.host().add_observer(this);
  program_.machine().set_interrupt_observer(
      [this](std::uint8_t number, const pc::Registers& before, const pc::Registers& after) {
        interrupt_done(number, before, after);
      });
}

CallTrace::~CallTrace() {
  program_.machine().set_interrupt_observer({});
  program_.host().remove_observer(this);
  while (!open_.empty()) close(nullptr);
  flush_if_outermost();
}

std::size_t CallTrace::add_line(const std::string& text) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%12.3f ms  ", program_.machine().now_milliseconds());
  lines_.push_back(stamp + std::string(open_.size() * 2, ' ') + text);
  return lines_.size() - 1;
}

void CallTrace::close(const host::Value* result) {
  const Open open = open_.back();
  open_.pop_back();
  std::string& line = lines_[open.line];
  line += result == nullptr ? " failed" : " -> " + value_text(*result);
  const std::uint16_t error = program_.state().dos_files.last_dos_error.code;
  if (error != open.dos_error_before) line += "  [DOS error " + std::to_string(error) + "]";
}

void CallTrace::flush_if_outermost() {
  if (!open_.empty()) return;
  for (const std::string& line : lines_) sink_(line);
  lines_.clear();
}

void CallTrace::routine_entered(const RoutineEntry& routine,
                                std::span<const host::Value> parameters) {
  const std::size_t line =
      add_line(std::string(routine.name) + "(" + parameter_text(parameters) + ")");
  open_.push_back({line, program_.state().dos_files.last_dos_error.code});
}

void CallTrace::routine_left(const RoutineEntry& /*routine*/,
                             std::span<const host::Value> /*parameters*/,
                             const host::Value* result) {
  if (open_.empty()) return;
  close(result);
  flush_if_outermost();
}

void CallTrace::function_entered(std::string_view name, std::span<const host::Value> arguments) {
  const std::size_t line =
      add_line("function " + std::string(name) + "(" + parameter_text(arguments) + ")");
  open_.push_back({line, program_.state().dos_files.last_dos_error.code});
}

void CallTrace::function_left(std::string_view /*name*/, const host::Value* result) {
  if (open_.empty()) return;
  close(result);
  flush_if_outermost();
}

void CallTrace::interrupt_done(std::uint8_t number, const pc::Registers& before,
                               const pc::Registers& after) {
  if (number != 0x21) return;
  std::string text = "INT 21h AX=" + hex_word(before.ax) + " BX=" + hex_word(before.bx) +
                     " CX=" + hex_word(before.cx) + " DX=" + hex_word(before.dx) + " ->";
  const struct {
    const char* name;
    std::uint16_t was;
    std::uint16_t now;
  } changes[] = {{"AX", before.ax, after.ax}, {"BX", before.bx, after.bx},
                 {"CX", before.cx, after.cx}, {"DX", before.dx, after.dx},
                 {"SI", before.si, after.si}, {"DI", before.di, after.di},
                 {"DS", before.ds, after.ds}, {"ES", before.es, after.es}};
  for (const auto& change : changes) {
    if (change.was != change.now)
      text += std::string(" ") + change.name + "=" + hex_word(change.now);
  }
  text += (after.flags & 1) != 0 ? " CF=1" : " CF=0";
  add_line(text);
  flush_if_outermost();
}

}  // namespace doslayer
