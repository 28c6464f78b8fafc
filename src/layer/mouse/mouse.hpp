// The mouse layer: the only code of the layer that talks to the mouse driver (INT 33h). It
// answers whether a driver is present, which buttons are down and in which text cell the
// pointer is, and offers the cursor bracket that writers of video memory put around their
// writes.
#pragma once

#include <cstdint>
#include <span>

#include "layer/mouse/context.hpp"

namespace doslayer::mouse {

// 1 when a mouse driver is present. A success is cached in MousePresentFlag and the driver is
// not asked again; while none has been found, every test resets the driver (function 0) anew.
std::uint16_t mouse_present(Context& context);
// The button-state word (bit 0 left, 1 right, 2 middle) from function 5, AX. No presence
// test; without a driver function 5 comes back unserved, with AX still 5.
std::uint16_t mouse_button_state(Context& context);
// The mask when a mouse is present and every button of the mask is down (others may be down
// too), else 0. A mask of 0 always gives 0.
std::uint16_t mouse_buttons_held(Context& context, std::uint16_t mask);
// The pointer's text row and column: function 3's DX and CX shifted right by 3, in every text
// mode (no correction for 40 columns, no clamping). No presence test.
std::uint16_t mouse_text_row(Context& context);
std::uint16_t mouse_text_column(Context& context);
// The cursor bracket: functions 2 and 1, without a presence test.
void mouse_hide_cursor(Context& context);
void mouse_show_cursor(Context& context);

// The cursor bracket as a scope: hides the cursor when made; close() shows it again. When the
// scope is left by an exception instead (a host function the work called back raised), the
// destructor shows the cursor, so the driver's hide count is balanced however the work ends; a
// failure of that show is dropped, as the exception already leaving reports the call's end.
class MouseCursorBracket {
 public:
  explicit MouseCursorBracket(Context& context) : context_(context) { mouse_hide_cursor(context_); }
  ~MouseCursorBracket();
  MouseCursorBracket(const MouseCursorBracket&) = delete;
  MouseCursorBracket& operator=(const MouseCursorBracket&) = delete;
  void close();

 private:
  Context& context_;
  bool open_ = true;
};

// Host routine MBUTTON(mask): logical, mouse_buttons_held(mask) != 0.
void MBUTTON(Context& context);
// Host routine MROW(): int, mouse_text_row.
void MROW(Context& context);
// Host routine MCOL(): int, mouse_text_column.
void MCOL(Context& context);

std::span<const Routine<Context>> mouse_routines();

}  // namespace doslayer::mouse
