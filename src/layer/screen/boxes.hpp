// Framed boxes, box shadows, strings and push-buttons written straight into the text screen at
// the current video address of VideoState.
//
// Cells off the screen (outside the VideoState's rows and columns) are never written: a box or
// a shadow strip that reaches past an edge is drawn as far as it lies on the screen, and a box
// with bottom < top or right < left draws nothing. A string or a run of half-blocks starts only
// when its first cell is on the screen; it then goes on past the right edge at column 0 of the
// next row, as cells lie contiguously, and is cut at the end of the last row. Cells that are on
// the screen but not video memory of the adapter are skipped (docs/screen.md).
#pragma once

#include <cstdint>
#include <span>

#include "layer/screen/box_state.hpp"
#include "layer/screen/context.hpp"

namespace doslayer::screen {

// Draws a frame from `frame` (nine bytes read) over top..bottom, left..right, in
// frame_attribute, with the interior filled by frame position 8 in fill_attribute, or left
// exactly as it is when position 8 is 0; then, when shadow_position is nonzero, the shadow by
// scr_draw_shadow. A box with right equal to left is drawn two columns wide (left and left + 1),
// one with bottom equal to top two rows high. Attributes use their low byte. One mouse cursor
// hide before the first write and one show after the last; an inverted box makes neither.
void scr_draw_box(Context& context, std::int16_t top, std::int16_t left, std::int16_t bottom,
                  std::int16_t right, const std::uint8_t* frame, std::int16_t frame_attribute,
                  std::int16_t fill_attribute, std::int16_t shadow_position,
                  std::int16_t shadow_attribute);

// Sets the attribute of the shadow strips of the box top..bottom, left..right at the keypad
// position `shadow_position` (ShadowSides): the box's outline moved one cell that way, less the
// box. Works on the low 8 bits (unsigned) of every argument. A strip above is drawn only when
// top > 0 and one below only when bottom + 1 < rows; a strip left only when left > 0 and one
// right only when right + 1 < columns; the horizontal strip moves one column towards a
// vertical side only when that side's strip can be drawn. Positions outside 1 to 9 and
// inverted boxes draw nothing and make no mouse call; the others hide and show the cursor once.
void scr_draw_shadow(Context& context, std::int16_t top, std::int16_t left, std::int16_t bottom,
                     std::int16_t right, std::int16_t shadow_position,
                     std::int16_t shadow_attribute);

// Host routine ABOX([top, left, bottom, right, frame, frame attribute, fill attribute, shadow
// position, shadow attribute]): no result of its own. Starts from BoxDefaults; with a count of
// 1 to 9 parameters 1 to count are read (a NIL within the count reads as 0), with 0 or more
// than 9 none. A frame string gives at most nine characters, stopping after its first NUL, and
// every later position becomes 0; a parameter 5 that is not a string keeps the default frame.
// Frame attribute exactly -1 becomes colour 1 of the colour list (with the GET_SETCOL
// call-back), fill attribute exactly -1 the frame attribute; shadow position -1 or 5 becomes 0.
void ABOX(Context& context);
// Host routine AB_SHADOW([position]): int, the default shadow position before the call; with
// exactly one parameter the default becomes its value, stored unchanged.
void AB_SHADOW(Context& context);
// Host routine AB_SHADOWA([attribute]): the same for the default shadow attribute.
void AB_SHADOWA(Context& context);
// Host routine SHADOW(top, left, bottom, right [, position [, attribute]]): NIL. The position is
// read only with a count of 5 or 6 (else 0, no shadow), the attribute only with exactly 6 (else
// 8).
void SHADOW(Context& context);
// Host routine ATSAY(row, column, text [, attribute]): no result of its own. Colour 1 of the
// colour list is always looked up (with the call-back); exactly four parameters take parameter
// 4 instead. The text up to its first NUL; a text that is not a string writes nothing.
void ATSAY(Context& context);
// Host routine BDRAW(row, column, label, selected): NIL. "< label >" in the CUA_TITLE
// attribute, or "► label ◄" in CUA_HILITE when selected; its shadow (▄ after it, ▀ under it
// shifted one column right) in the CUA_TEXT background with dark grey on light grey, else
// bright white. The label's length counts NULs; a label that is not a string is the empty
// label.
void BDRAW(Context& context);

// The host routines of the boxes, shadows, strings, push-buttons and the exploding box.
std::span<const Routine<Context>> box_routines();

}  // namespace doslayer::screen
