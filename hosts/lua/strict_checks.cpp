#include "hosts/lua/strict_checks.hpp"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <optional>

#include "runtime/argument_kinds.hpp"

namespace doslayer::lua {
namespace {

using host::ParameterRead;
using host::Value;
using host::ValueKind;

// A short picture of a value for a warning.
std::string shown(const Value& value) {
  char text[64];
  switch (value.kind()) {
    case ValueKind::character: {
      std::string bytes = value.bytes().substr(0, 24);
      std::string quoted = "\"";
      for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code == 0x7F || code == '"' || code == '\\') {
          std::snprintf(text, sizeof text, "\\x%02X", code);
          quoted += text;
        } else {
          quoted += byte;
        }
      }
      return quoted + (value.bytes().size() > 24 ? "...\"" : "\"");
    }
    case ValueKind::integer:
      return std::to_string(value.integer_value());
    case ValueKind::real:
      std::snprintf(text, sizeof text, "%.15g", value.real_value());
      return text;
    case ValueKind::logical:
      return value.logical_value() ? "true" : "false";
    default:
      return value_kind_words(value);
  }
}

// True for text that is valid UTF-8 and holds at least one character above 7Fh: text written
// in UTF-8 rather than code page 437, whose byte sequences are almost never valid UTF-8.
bool holds_utf8(std::string_view bytes) {
  bool multibyte = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 1;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    multibyte = true;
    i += length;
  }
  return multibyte;
}

// Parameters whose text the routine puts on the screen.
bool shows_text(std::string_view name) {
  return name == "text" || name == "label" || name == "frame string";
}

bool is_attribute(std::string_view name) {
  return name.find("attribute") != std::string_view::npos;
}

}  // namespace

std::string value_kind_words(const Value& value) {
  switch (value.kind()) {
    case ValueKind::nil:
      return "NIL";
    case ValueKind::character:
      return "a character string";
    case ValueKind::integer:
    case ValueKind::real:
      return "a number";
    case ValueKind::logical:
      return "a logical";
    case ValueKind::date:
      return "a date";
    case ValueKind::array:
      return "an array";
    case ValueKind::unclassified:
      break;
  }
  return "a value of no host kind (a function?)";
}

const host::ParameterList& StrictChecks::list_of(const RoutineEntry& routine) {
  const auto found = lists_.find(routine.name);
  if (found != lists_.end()) return found->second;
  return lists_.emplace(routine.name, host::parse_parameter_list(routine.parameters)).first->second;
}

std::string StrictChecks::site_of(lua_State* thread) {
  std::string site = "(native code)";
  if (thread != nullptr) {
    luaL_where(thread, 1);
    site = lua_tostring(thread, -1);
    lua_pop(thread, 1);
    while (!site.empty() && (site.back() == ' ' || site.back() == ':')) site.pop_back();
    if (site.empty()) site = "(a C function)";
    // A call made by code that is not a script file (the bundled run time, a loaded string)
    // also names the script's line that led to it.
    lua_Debug frame{};
    if (lua_getstack(thread, 1, &frame) != 0 && lua_getinfo(thread, "S", &frame) != 0 &&
        frame.source != nullptr && frame.source[0] != '@') {
      for (int level = 2; lua_getstack(thread, level, &frame) != 0; ++level) {
        if (lua_getinfo(thread, "Sl", &frame) != 0 && frame.source != nullptr &&
            frame.source[0] == '@' && frame.currentline > 0) {
          site += " (called from " + std::string(frame.short_src) + ":" +
                  std::to_string(frame.currentline) + ")";
          break;
        }
      }
    }
  }
  return site;
}

void StrictChecks::warn(const Call& call, int position, std::string_view kind,
                        const std::string& problem) {
  const std::string site = site_of(call.site);
  std::string key = site;
  key += '\n';
  key += call.routine->name;
  key += '\n';
  key += std::to_string(position);
  key += '\n';
  key += kind;
  if (!reported_.insert(key).second) return;
  std::string parameter = "parameter " + std::to_string(position);
  const std::string_view name = call.list->name(static_cast<std::size_t>(position));
  if (!name.empty()) parameter += " (" + std::string(name) + ")";
  report_(site + ": strict: " + std::string(call.routine->name) + " " + parameter + ": " + problem);
}

namespace {

// The kind letter of a value, as argument_kinds names kinds; 0 for NIL.
char kind_letter(const Value& value) {
  switch (value.kind()) {
    case ValueKind::character:
      return 'C';
    case ValueKind::integer:
    case ValueKind::real:
      return 'N';
    case ValueKind::logical:
      return 'L';
    case ValueKind::date:
      return 'D';
    case ValueKind::array:
      return 'A';
    case ValueKind::unclassified:
      return 'B';
    case ValueKind::nil:
      break;
  }
  return 0;
}

}  // namespace

void StrictChecks::check_function(lua_State* thread, std::string_view name,
                                  std::span<const Value> arguments) {
  const std::optional<std::span<const std::string_view>> kinds = argument_kinds(name);
  if (!kinds) return;
  for (std::size_t index = 0; index < arguments.size() && index < kinds->size(); ++index) {
    const std::string_view wanted = (*kinds)[index];
    const char given = kind_letter(arguments[index]);
    if (given == 0 || wanted == "*" || wanted.find(given) != std::string_view::npos) continue;
    std::string words;
    for (const char letter : wanted) {
      if (!words.empty()) words += " or ";
      words += kind_letter_words(letter);
    }
    warn_at(thread, std::string(name) + " parameter " + std::to_string(index + 1) + " takes " +
                        words + ", but " + value_kind_words(arguments[index]) + " (" +
                        shown(arguments[index]) + ") is given");
  }
}

void StrictChecks::warn_at(lua_State* thread, const std::string& problem) {
  const std::string site = site_of(thread);
  if (!reported_.insert(site + "\n" + problem).second) return;
  report_(site + ": strict: " + problem);
}

void StrictChecks::routine_entered(const RoutineEntry& routine, std::span<const Value> parameters) {
  const Call call{&routine, &list_of(routine), std::exchange(next_site_, nullptr)};
  calls_.push_back(call);
  const host::ParameterList& list = *call.list;
  if (list.any_count) return;
  const std::size_t given = parameters.size();
  for (std::size_t position = given + 1; position <= list.required(); ++position) {
    warn(call, static_cast<int>(position), "missing",
         "is not given (the routine reads it as NIL: 0, an empty string or false)");
  }
  if (given > list.parameters.size()) {
    for (std::size_t position = list.parameters.size() + 1; position <= given; ++position) {
      warn(call, static_cast<int>(position), "beyond",
           "is more than " + std::string(routine.name) + " takes (" +
               std::to_string(list.parameters.size()) + "): it is ignored");
    }
  }
}

void StrictChecks::parameter_read(const RoutineEntry& /*routine*/, int position, ParameterRead read,
                                  const Value* value) {
  if (calls_.empty() || value == nullptr || value->kind() == ValueKind::nil) return;
  const Call& call = calls_.back();
  const std::string_view name = call.list->name(static_cast<std::size_t>(position));
  switch (read) {
    case ParameterRead::type:
      return;
    case ParameterRead::string:
    case ParameterRead::length:
      if (value->kind() != ValueKind::character) {
        warn(call, position, "kind",
             "is read as a character string, but " + value_kind_words(*value) + " (" +
                 shown(*value) + ") is given: it reads as an empty string");
      } else if (shows_text(name) && holds_utf8(value->bytes())) {
        warn(call, position, "utf8",
             "the text " + shown(*value) +
                 " is UTF-8, but the screen shows code page 437 bytes: convert it with "
                 "TOCP437(text)");
      }
      return;
    case ParameterRead::logical:
      if (value->kind() != ValueKind::logical) {
        warn(call, position, "kind",
             "is read as a logical, but " + value_kind_words(*value) + " (" + shown(*value) +
                 ") is given: it reads as false");
      }
      return;
    case ParameterRead::integer:
    case ParameterRead::long_integer: {
      const bool long_read = read == ParameterRead::long_integer;
      if (long_read && value->kind() == ValueKind::date) return;
      if (!value->is_numeric()) {
        warn(call, position, "kind",
             "is read as a number, but " + value_kind_words(*value) + " (" + shown(*value) +
                 ") is given: it reads as 0");
        return;
      }
      const double number = value->number();
      const double whole = std::trunc(number);
      if (value->kind() == ValueKind::real && !std::isnan(number) && whole != number) {
        warn(call, position, "fraction",
             "is read as a whole number: " + shown(*value) + " reads as " +
                 (std::isinf(number) ? std::string("the indefinite value")
                                     : shown(Value::real(whole))));
      }
      const std::int32_t read_value = host::numeric_as_long(*value);
      if (long_read) {
        if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) {
          warn(call, position, "range",
               "is read as a 32-bit number: " + shown(*value) +
                   " does not fit and reads as -2147483648");
        }
        return;
      }
      if (!(whole >= -2147483648.0 && whole <= 2147483647.0) || read_value < -32768 ||
          read_value > 65535) {
        const auto wrapped =
            static_cast<std::int16_t>(static_cast<std::uint32_t>(read_value) & 0xFFFF);
        warn(call, position, "range",
             "is read as a 16-bit number: " + shown(*value) + " reads as " +
                 std::to_string(wrapped));
      } else if (is_attribute(name) && read_value > 0xFF) {
        char low[16];
        std::snprintf(low, sizeof low, "%02Xh", read_value & 0xFF);
        warn(call, position, "attribute",
             "an attribute is a byte: " + shown(*value) + " is used as its low byte " + low);
      }
      return;
    }
  }
}

void StrictChecks::routine_left(const RoutineEntry& /*routine*/,
                                std::span<const Value> /*parameters*/, const Value* /*result*/) {
  if (!calls_.empty()) calls_.pop_back();
}

}  // namespace doslayer::lua
