#include "layer/host_library.hpp"

#include "layer/colour_functions.hpp"
#include "layer/host_file_functions.hpp"
#include "layer/pad_functions.hpp"

namespace doslayer {

void register_host_library(host::Host& host) {
  register_pad_functions(host);
  register_colour_functions(host);
  register_file_functions(host);
}

}  // namespace doslayer
