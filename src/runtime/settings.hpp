// The language's settings (SET EXACT, SET DECIMALS, SET DEVICE, SET WRAP, ...) and SET(), which
// reads and changes each by its number (_SET_EXACT is 1, ...): a table of the settings, each a
// value of the record here or a function of the run time that keeps it elsewhere (the date
// format, the colours, the cursor, READ's insert mode). docs/runtime.md, Settings.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/host.hpp"

namespace doslayer {

// The settings the run time keeps here; each function that acts on one reads it from here.
// The database functions keep their own (SET DELETED, SOFTSEEK, EXCLUSIVE, UNIQUE, DEFAULT),
// and the scripting host's run time those of READ and the menus (settings.lua).
struct LanguageSettings {
  bool exact = false;
  bool fixed = false;
  int decimals = 2;
  std::string path;
  bool cancel = true;
  bool debug = false;
  int typeahead = 50;
  bool console = true;
  bool alternate = false;
  std::string alternate_file;
  bool device_printer = false;  // SET DEVICE TO PRINTER; else SCREEN
  bool extra = false;
  std::string extra_file;
  bool printer = false;  // SET PRINTER ON
  std::string print_file;
  int margin = 0;
  bool scroll_break = true;
};

// A setting's number and its name (`_SET_` and the name is the language's constant).
struct SettingName {
  int number;
  std::string_view name;
};
// Every setting of the language, in the order of their numbers (1 to 38), for the constants;
// the SET() of the scripting host knows them all, this one those its table has.
std::span<const SettingName> setting_names();

// What opens (or closes) the files of SET PRINTER TO and SET ALTERNATE TO: the printing
// functions (printing.hpp) give it. `file` "" closes; `additive` appends to a file that exists.
struct SettingFiles {
  using Opener = std::function<void(host::Host& host, const std::string& file, bool additive)>;
  Opener print_file;
  Opener alternate_file;
};

// Registers SET over `settings`; `files` opens the print and alternate files.
void register_setting_functions(host::Host& host, const std::shared_ptr<LanguageSettings>& settings,
                                const std::shared_ptr<SettingFiles>& files);

// A logical setting's new value from SET's argument: a logical, or "ON"/"OFF" in either case;
// none for anything else.
std::optional<bool> setting_switch(const host::Value& value);

}  // namespace doslayer
