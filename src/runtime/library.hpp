// The host library: host functions with the host language's documented behaviour that the
// layer and application code rely on (SETCOLOR, PADR, GET_SETCOL, the file functions, INKEY,
// ...).
#pragma once

#include <functional>
#include <memory>

#include "host/host.hpp"
#include "layer/colour/colour_state.hpp"
#include "runtime/database/workspace.hpp"
#include "runtime/keyboard.hpp"

namespace doslayer {

// What registering the library gives the program that owns it.
struct HostLibrary {
  // Puts the records the functions keep between calls (the colour setting, the date settings,
  // the file functions' last error, the screen functions' cursor and display brackets, the
  // keyboard's last key, stuffed keys and SETKEY actions, the database's work areas and
  // settings) back as they were when registered: a program that keeps the functions across a
  // reset (Program::reset) calls it instead of registering them all again.
  std::function<void()> restore;
  // The keyboard functions' record, where a host installs how INKEY waits.
  std::shared_ptr<KeyboardRecord> keyboard;
  // The database functions' work areas, whose tables the program writes and closes when it
  // ends (Program).
  std::shared_ptr<database::Workspace> workspace;
};

// Registers the library's functions on `host`. GET_SETCOL reads the program's colour list
// (`colours`, which must outlive the functions) to leave out a __SETCOL that would change
// nothing.
HostLibrary register_host_library(host::Host& host, const colour::ColourState& colours);

}  // namespace doslayer
