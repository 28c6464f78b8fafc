#include "runtime/library.hpp"

#include <memory>
#include <utility>

#include "runtime/colours.hpp"
#include "runtime/dates.hpp"
#include "runtime/environment.hpp"
#include "runtime/file_handles.hpp"
#include "runtime/files.hpp"
#include "runtime/numbers.hpp"
#include "runtime/pad.hpp"
#include "runtime/screen.hpp"
#include "runtime/settings.hpp"
#include "runtime/strings.hpp"
#include "runtime/values.hpp"

namespace doslayer {

std::function<void()> register_host_library(host::Host& host,
                                            const colour::ColourState& colour_list) {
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
  std::function<void()> restore_screen = register_runtime_screen_functions(host, colours, dates);
  // As `doslayer routines` lists them (docs/host-interface.md, docs/colour.md, docs/convert.md).
  const struct {
    const char* name;
    const char* parameters;
    const char* result;
  } descriptions[] = {
      {"PADR", "value, length [, fill character]",
       "character: the value's text padded on the right"},
      {"PADL", "value, length [, fill character]",
       "character: the value's text padded on the left"},
      {"PADC", "value, length [, fill character]", "character: the value's text centred"},
      {"SETCOLOR", "[new colour setting]", "character: the colour setting before the call"},
      {"GET_SETCOL", "none", "NIL; passes SETCOLOR() to __SETCOL"},
      {"FOPEN", "file name [, mode]", "numeric: a handle, or -1"},
      {"FCREATE", "file name [, attribute]",
       "numeric: a handle open for reading and writing, or -1"},
      {"FCLOSE", "handle", "logical: closed"},
      {"FREAD", "handle, buffer (by reference), count", "numeric: the bytes read into the buffer"},
      {"FREADSTR", "handle, count", "character: the bytes read up to the first NUL"},
      {"FWRITE", "handle, text [, count]", "numeric: the bytes written"},
      {"FSEEK", "handle, offset [, origin]", "numeric: the new position, or 0 on failure"},
      {"FERASE", "file name", "numeric: 0, or -1"},
      {"FRENAME", "old name, new name", "numeric: 0, or -1"},
      {"FERROR", "none", "numeric: the error value of the last file function"},
      {"FILE", "file name or pattern", "logical: a file matches it"},
  };
  for (const auto& description : descriptions) {
    if (host.has_function(description.name)) {
      host.describe_function(description.name, description.parameters, description.result);
    }
  }
  return [colours, dates, settings, restore_file_error = std::move(restore_file_error),
          restore_screen = std::move(restore_screen),
          restore_environment = std::move(restore_environment)] {
    *colours = ColourSetting();
    *dates = DateSettings();
    *settings = LanguageSettings();
    restore_file_error();
    restore_screen();
    restore_environment();
  };
}

}  // namespace doslayer
