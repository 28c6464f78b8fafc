#include "layer/host_library.hpp"

namespace doslayer {

void register_host_library(host::Host& /*host*/) {}

}  // namespace doslayer
