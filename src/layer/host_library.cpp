#include "layer/host_library.hpp"

#include "layer/colour_functions.hpp"
#include "layer/host_file_functions.hpp"
#include "layer/pad_functions.hpp"
#include "layer/runtime_files.hpp"

namespace doslayer {

void register_host_library(host::Host& host) {
  register_pad_functions(host);
  const std::shared_ptr<ColourSetting> colours = register_colour_functions(host);
  register_file_functions(host);
  register_runtime_file_functions(host);
}

}  // namespace doslayer
