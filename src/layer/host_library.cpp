#include "layer/host_library.hpp"

#include "layer/colour_functions.hpp"
#include "layer/host_file_functions.hpp"
#include "layer/pad_functions.hpp"
#include "layer/runtime_dates.hpp"
#include "layer/runtime_files.hpp"
#include "layer/runtime_screen.hpp"

namespace doslayer {

void register_host_library(host::Host& host) {
  register_pad_functions(host);
  const std::shared_ptr<ColourSetting> colours = register_colour_functions(host);
  register_file_functions(host);
  register_runtime_file_functions(host);
  const std::shared_ptr<DateSettings> dates = register_runtime_date_functions(host);
  register_runtime_screen_functions(host, colours, dates);
}

}  // namespace doslayer
