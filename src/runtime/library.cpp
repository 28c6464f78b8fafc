#include "runtime/library.hpp"

#include <memory>
#include <utility>

#include "runtime/colours.hpp"
#include "runtime/database/database_functions.hpp"
#include "runtime/dates.hpp"
#include "runtime/environment.hpp"
#include "runtime/file_handles.hpp"
#include "runtime/files.hpp"
#include "runtime/numbers.hpp"
#include "runtime/pad.hpp"
#include "runtime/printing.hpp"
#include "runtime/screen.hpp"
#include "runtime/settings.hpp"
#include "runtime/strings.hpp"
#include "runtime/values.hpp"

namespace doslayer {

HostLibrary register_host_library(host::Host& host, const colour::ColourState& colour_list) {
  register_pad_functions(host);
  register_string_functions(host);
  const auto settings = std::make_shared<LanguageSettings>();
  const auto setting_files = std::make_shared<SettingFiles>();
  register_setting_functions(host, settings, setting_files);
  register_value_functions(host, settings);
  register_number_functions(host, settings);
  std::function<void()> restore_environment = register_environment_functions(host);
  const std::shared_ptr<ColourSetting> colours = register_colour_functions(host, colour_list);
  std::function<void()> restore_file_error = register_file_functions(host);
  register_runtime_file_functions(host);
  const std::shared_ptr<DateSettings> dates = register_runtime_date_functions(host);
  const auto print = std::make_shared<PrintState>();
  register_printing_functions(host, print, settings, *setting_files);
  std::function<void()> restore_screen =
      register_runtime_screen_functions(host, colours, dates, settings, print);
  std::shared_ptr<KeyboardRecord> keyboard = register_keyboard_functions(host);
  const std::shared_ptr<database::Workspace> workspace = register_database_functions(host);
  return {[colours, dates, keyboard, settings, print, workspace,
           restore_file_error = std::move(restore_file_error),
           restore_screen = std::move(restore_screen),
           restore_environment = std::move(restore_environment)] {
            *colours = ColourSetting();
            *dates = DateSettings();
            *settings = LanguageSettings();
            *print = PrintState();
            restore_file_error();
            restore_screen();
            restore_environment();
            keyboard->restore();
            // The machine's reset closed the tables' DOS handles: they are forgotten, not
            // closed.
            workspace->abandon_all();
            workspace->settings = database::Settings();
            workspace->network_error = false;
          },
          keyboard, workspace};
}

}  // namespace doslayer
