// The complete routine table: every host-callable routine that the layer has.
#pragma once

#include "host/routine_table.hpp"

namespace doslayer {

const host::RoutineTable& routine_table();

}  // namespace doslayer
