#include "runtime/library.hpp"

#include <memory>
#include <utility>

#include "runtime/colours.hpp"
#include "runtime/database/database_functions.hpp"
#include "runtime/dates.hpp"
#include "runtime/file_handles.hpp"
#include "runtime/files.hpp"
#include "runtime/pad.hpp"
#include "runtime/screen.hpp"

namespace doslayer {

HostLibrary register_host_library(host::Host& host, const colour::ColourState& colour_list) {
  register_pad_functions(host);
  const std::shared_ptr<ColourSetting> colours = register_colour_functions(host, colour_list);
  std::function<void()> restore_file_error = register_file_functions(host);
  register_runtime_file_functions(host);
  const std::shared_ptr<DateSettings> dates = register_runtime_date_functions(host);
  std::function<void()> restore_screen = register_runtime_screen_functions(host, colours, dates);
  std::shared_ptr<KeyboardRecord> keyboard = register_keyboard_functions(host);
  const std::shared_ptr<database::Workspace> workspace = register_database_functions(host);
  return {[colours, dates, keyboard, workspace, restore_file_error = std::move(restore_file_error),
           restore_screen = std::move(restore_screen)] {
            *colours = ColourSetting();
            *dates = DateSettings();
            restore_file_error();
            restore_screen();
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
