#include "runtime/settings.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <variant>

#include "host/function_table.hpp"
#include "runtime/arguments.hpp"

namespace doslayer {

namespace {

using host::Host;
using host::Value;
using host::ValueKind;
using Arguments = std::span<const Value>;

using Flag = bool LanguageSettings::*;
using Number = int LanguageSettings::*;
using Text = std::string LanguageSettings::*;
// A setting another function of the run time keeps: SET calls it with the new value (a logical
// for an on/off setting) and gives what it returns, the value before.
struct Forward {
  std::string_view function;
  bool on_off;
};
// SET DEVICE (SCREEN or PRINTER) and the files of SET PRINTER TO and SET ALTERNATE TO.
enum class Special : std::uint8_t { device, print_file, alternate_file };

struct Setting {
  SettingName name;
  std::variant<Flag, Number, Text, Forward, Special> kind;
  int highest = 0;  // a numeric setting's largest value (0: any)
};

// The language's numbering (its set header), from 1. The settings of READ and of the menus
// (INSERT, EXIT, BELL, CONFIRM, ESCAPE, INTENSITY, SCOREBOARD, DELIMITERS, DELIMCHARS, WRAP,
// MESSAGE, MCENTER) live with them in the scripting host's run time (settings.lua), which
// gives this table the rest; here they have no entry.
const std::array<Setting, 26> settings_table{{
    {{1, "EXACT"}, &LanguageSettings::exact},
    {{2, "FIXED"}, &LanguageSettings::fixed},
    {{3, "DECIMALS"}, &LanguageSettings::decimals, 15},
    {{4, "DATEFORMAT"}, Forward{"SETDATEFORMAT", false}},
    {{5, "EPOCH"}, Forward{"SETEPOCH", false}},
    {{6, "PATH"}, &LanguageSettings::path},
    {{7, "DEFAULT"}, Forward{"SETDEFAULT", false}},
    {{8, "EXCLUSIVE"}, Forward{"SETEXCLUSIVE", true}},
    {{9, "SOFTSEEK"}, Forward{"SETSOFTSEEK", true}},
    {{10, "UNIQUE"}, Forward{"SETUNIQUE", true}},
    {{11, "DELETED"}, Forward{"SETDELETED", true}},
    {{12, "CANCEL"}, &LanguageSettings::cancel},
    {{13, "DEBUG"}, &LanguageSettings::debug},
    {{14, "TYPEAHEAD"}, &LanguageSettings::typeahead, 4096},
    {{15, "COLOR"}, Forward{"SETCOLOR", false}},
    {{16, "CURSOR"}, Forward{"SETCURSOR", false}},
    {{17, "CONSOLE"}, &LanguageSettings::console},
    {{18, "ALTERNATE"}, &LanguageSettings::alternate},
    {{19, "ALTFILE"}, Special::alternate_file},
    {{20, "DEVICE"}, Special::device},
    {{21, "EXTRA"}, &LanguageSettings::extra},
    {{22, "EXTRAFILE"}, &LanguageSettings::extra_file},
    {{23, "PRINTER"}, &LanguageSettings::printer},
    {{24, "PRINTFILE"}, Special::print_file},
    {{25, "MARGIN"}, &LanguageSettings::margin, 255},
    {{38, "SCROLLBREAK"}, &LanguageSettings::scroll_break},
}};
// Every setting's name by its number, for the constants (_SET_EXACT is 1, ...), those of the
// scripting host's run time among them.
constexpr std::array<SettingName, 38> names{{
    {1, "EXACT"},      {2, "FIXED"},       {3, "DECIMALS"},     {4, "DATEFORMAT"},  {5, "EPOCH"},
    {6, "PATH"},       {7, "DEFAULT"},     {8, "EXCLUSIVE"},    {9, "SOFTSEEK"},    {10, "UNIQUE"},
    {11, "DELETED"},   {12, "CANCEL"},     {13, "DEBUG"},       {14, "TYPEAHEAD"},  {15, "COLOR"},
    {16, "CURSOR"},    {17, "CONSOLE"},    {18, "ALTERNATE"},   {19, "ALTFILE"},    {20, "DEVICE"},
    {21, "EXTRA"},     {22, "EXTRAFILE"},  {23, "PRINTER"},     {24, "PRINTFILE"},  {25, "MARGIN"},
    {26, "BELL"},      {27, "CONFIRM"},    {28, "ESCAPE"},      {29, "INSERT"},     {30, "EXIT"},
    {31, "INTENSITY"}, {32, "SCOREBOARD"}, {33, "DELIMITERS"},  {34, "DELIMCHARS"}, {35, "WRAP"},
    {36, "MESSAGE"},   {37, "MCENTER"},    {38, "SCROLLBREAK"},
}};
struct SettingsRecord {
  std::shared_ptr<LanguageSettings> settings;
  std::shared_ptr<SettingFiles> files;
};

// A file setting: the name as given (blanks around it dropped), opened or closed at once.
Value set_file(SettingsRecord& record, Host& host, std::string LanguageSettings::*file,
               const SettingFiles::Opener& open, Arguments arguments) {
  Value before = Value::string(record.settings.get()->*file);
  const Value* given = host_arguments::argument(arguments, 2);
  if (given == nullptr || given->kind() != ValueKind::character) return before;
  std::string name = given->bytes();
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  if (open) open(host, name, host_arguments::logical_of(arguments, 3, false));
  record.settings.get()->*file = name;
  return before;
}

// SET(setting [, value] [, additive]): the setting's value before the call; a value of its
// kind changes it (an on/off setting also takes "ON" and "OFF"; SET DEVICE "PRINTER" or any
// other text for the screen; the print and alternate files a name, "" to close, and
// `additive` to append). NIL for a number that is no setting.
Value set(SettingsRecord& record, Host& host, Arguments arguments) {
  const std::int32_t number = host_arguments::number_of(arguments, 1, 0);
  const auto found =
      std::find_if(settings_table.begin(), settings_table.end(),
                   [number](const Setting& entry) { return entry.name.number == number; });
  if (found == settings_table.end()) return Value::nil();
  const Setting& setting = *found;
  LanguageSettings& settings = *record.settings;
  const Value* given = host_arguments::argument(arguments, 2);
  const bool changes = given != nullptr && !given->is_nil();
  if (const Flag* flag = std::get_if<Flag>(&setting.kind)) {
    const bool before = settings.**flag;
    if (changes) {
      if (const std::optional<bool> on = setting_switch(*given)) settings.** flag = *on;
    }
    return Value::logical(before);
  }
  if (const Number* count = std::get_if<Number>(&setting.kind)) {
    const int before = settings.**count;
    if (changes && given->is_numeric()) {
      int value = std::max(host::numeric_as_long(*given), 0);
      if (setting.highest > 0) value = std::min(value, setting.highest);
      settings.** count = value;
    }
    return Value::integer(before);
  }
  if (const Text* text = std::get_if<Text>(&setting.kind)) {
    Value before = Value::string(settings.**text);
    if (changes && given->kind() == ValueKind::character) settings.** text = given->bytes();
    return before;
  }
  if (const Forward* forward = std::get_if<Forward>(&setting.kind)) {
    if (!changes) return host.call_function(forward->function);
    Value value = *given;
    if (forward->on_off) {
      const std::optional<bool> on = setting_switch(*given);
      if (!on) return host.call_function(forward->function);
      value = Value::logical(*on);
    }
    const std::array<Value, 1> passed{value};
    return host.call_function(forward->function, passed);
  }
  switch (std::get<Special>(setting.kind)) {
    case Special::device: {
      Value before = Value::string(settings.device_printer ? "PRINTER" : "SCREEN");
      if (changes && given->kind() == ValueKind::character) {
        std::string name = given->bytes();
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        settings.device_printer = name.find_first_not_of(' ') != std::string::npos &&
                                  name.substr(name.find_first_not_of(' '), 7) == "PRINTER";
      }
      return before;
    }
    case Special::print_file:
      return set_file(record, host, &LanguageSettings::print_file, record.files->print_file,
                      arguments);
    case Special::alternate_file:
      return set_file(record, host, &LanguageSettings::alternate_file, record.files->alternate_file,
                      arguments);
  }
  return Value::nil();
}

// SETCANCEL([on]): SET(_SET_CANCEL): whether Alt-C ends the program in the wait states.
Value set_cancel(SettingsRecord& record, Host&, Arguments arguments) {
  const bool before = record.settings->cancel;
  if (const Value* given = host_arguments::argument(arguments, 1)) {
    if (const std::optional<bool> on = setting_switch(*given)) record.settings->cancel = *on;
  }
  return Value::logical(before);
}

// As `doslayer routines` lists them (docs/runtime.md).
const auto setting_functions = std::to_array<host::FunctionEntry<SettingsRecord>>({
    {"SET", &set, "setting number [, value] [, additive]",
     "the setting's value before the call (_SET_EXACT is 1, ...; docs/runtime.md)"},
    {"SETCANCEL", &set_cancel, "[on]",
     "logical: Alt-C ended the program in the wait states before the call"},
});

}  // namespace

std::span<const SettingName> setting_names() {
  return names;
}

std::optional<bool> setting_switch(const Value& value) {
  if (value.kind() == ValueKind::logical) return value.logical_value();
  if (value.kind() != ValueKind::character) return std::nullopt;
  std::string word;
  for (const char c : value.bytes()) {
    if (c != ' ') word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (word == "ON") return true;
  if (word == "OFF") return false;
  return std::nullopt;
}

void register_setting_functions(Host& host, const std::shared_ptr<LanguageSettings>& settings,
                                const std::shared_ptr<SettingFiles>& files) {
  host::register_functions(host, std::make_shared<SettingsRecord>(SettingsRecord{settings, files}),
                           setting_functions);
}

}  // namespace doslayer
