// The host language's keyboard functions: INKEY, NEXTKEY, LASTKEY, KEYBOARD and SETKEY
// (docs/runtime.md). Keys come from the keyboard BIOS's buffer and mouse events from the mouse
// driver, the key codes as key_codes.hpp gives them. INKEY waits through the idle of the host
// that runs the program (KeyboardIdle).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "host/host.hpp"

namespace doslayer {

// The host's part in INKEY. A host that runs its own loop around the program installs its own
// (Program::set_keyboard_idle); each hook does what the default does unless overridden. The
// Lua host refuses INKEY inside its pc.at events with its own message.
class KeyboardIdle {
 public:
  virtual ~KeyboardIdle() = default;
  // Called as every INKEY begins, before it looks at the keys: throws the error of an INKEY
  // that may not run now. The default refuses one inside a scheduled event (a host run-time
  // error): events do not nest, so no key could come while it waited.
  virtual void inkey_begins(pc::Machine& machine);
  // Waits for input for at most `timeout` of virtual time, while INKEY has found none;
  // `for_ever` when INKEY waits until a key comes (it looks and calls again after each
  // timeout). The default is Machine::idle (a live machine waits in its front-end, a headless
  // one runs its clock to the next scheduled event or the timeout), and throws pc::InputStall
  // for a wait for ever on a headless machine with no scheduled event, which no key could end.
  virtual void idle(pc::Machine& machine, std::chrono::nanoseconds timeout, bool for_ever);
};

// What the keyboard functions keep between calls: the last key taken, the keys KEYBOARD
// stuffed that the 15-key BIOS buffer could not hold yet, the mouse as the last look saw it
// (so that a read reports what changed), each key's SETKEY action, and the idle INKEY waits
// with.
//
// A SETKEY action is host code as the host that set it holds it: an unclassified value that
// carries the host's own object (host::HostObject; the Lua host's carries a Lua function).
// The run time keeps it and hands it back unchanged; the host that made it runs it (the
// bundled wait states do, with the key).
struct KeyboardRecord {
  int last_key = 0;
  std::deque<std::uint8_t> stuffed;
  std::uint8_t buttons = 0;
  int mouse_row = -1;
  int mouse_column = -1;
  std::map<std::int32_t, host::Value> actions;
  std::shared_ptr<KeyboardIdle> installed_idle;  // null: the default
  // The virtual time INKEY has waited in a row, with waits that ended with nothing, on a
  // machine where no input could come (headless, nothing scheduled); any key or event
  // taken, and any wait where input could come, sets it back to 0.
  std::uint64_t unanswered_wait_nanoseconds = 0;

  KeyboardIdle& idle() const;
  // Back to a program's start: no last key, nothing stuffed, no actions. The idle stays.
  void restore();
};

// Registers INKEY, NEXTKEY, LASTKEY, KEYBOARD and SETKEY and returns the record they share.
std::shared_ptr<KeyboardRecord> register_keyboard_functions(host::Host& host);

}  // namespace doslayer
