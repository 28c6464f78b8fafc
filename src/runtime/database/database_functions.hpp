// The database run time as host functions with the host language's names, parameters and
// results (docs/runtime.md): work areas, navigation, fields, changes, scoped commands,
// filters, relations, NTX indexes, locks and NETERR().
#pragma once

#include <memory>

#include "host/host.hpp"
#include "runtime/database/workspace.hpp"

namespace doslayer {

// Registers the functions; they share the returned workspace. A program's reset forgets its
// tables through Workspace::abandon_all (the machine's DOS forgot their handles).
std::shared_ptr<database::Workspace> register_database_functions(host::Host& host);

}  // namespace doslayer
