// Colour strings such as W+/B and the attribute bytes of video memory; the layer's copy of the
// host's colour list and its lookup; the five attribute slots.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "layer/colour/colour_state.hpp"
#include "layer/colour/context.hpp"

namespace doslayer::colour {

// An attribute from a NUL-terminated colour string (null reads as empty). Letters before "/"
// set the foreground (W 7, R 4, B 1, G 2, or-ed; "+" bright, "*" blink), letters after it the
// background; lower case counts as upper case; NUL or "," ends. After "/" "+" and "*" have no
// effect, so W/B+ gives 0x17. Anything unknown contributes nothing.
std::uint8_t color_to_attr(const char* text);
// The colour string of an attribute, "fore/back" from the letter table (a set blink bit shows
// as "+" after the background), in the state's colour-text buffer, which the next call
// overwrites.
const char* attr_to_color(ColourState& colours, std::uint8_t attribute);
// The attribute of entry n (from 1; 1 or less is the first) of the colour list, 0 past its
// last entry. It first calls the host function GET_SETCOL, which is expected to refresh the
// list through __SETCOL. This parser takes upper-case letters only and honours "+" and "*"
// on either side of "/", so the entry W/B+ gives 0x1F. It adds the colour codes where
// color_to_attr or-s them, so a repeated letter carries into the next bit (WW/N gives 0x0E).
std::uint8_t color_list_attr(Context& context, std::int16_t n);
// The body of CUA_TEXT to CUA_HILITE on one slot: a string parameter stores its attribute and
// returns the old slot as a string; a numeric stores its 16-bit value (except -1) and returns
// the old slot as a number; any other kind, a by-reference parameter included, leaves the slot
// and returns it as a number.
void cua_slot(Context& context, AttributeSlot slot);

// Host routines.
void COLOR2ATT(Context& context);  // (colour string) -> int attribute
void STANDARD(Context& context);   // (only the count matters) -> colour 1, string with one
// Host routine __SETCOL (C++ reserves identifiers with a double underscore, hence the name).
void SETCOL(Context& context);  // (colour list) -> NIL; cut to 99 characters
// Whether __SETCOL given the character string `text` would leave the colour list as it is: the
// list already holds the text's first 99 bytes (NULs included) followed by a NUL.
bool color_list_holds(const ColourState& colours, std::string_view text);
// The attribute of a slot: the low byte of its 16-bit value.
std::uint8_t slot_attribute(const Context& context, AttributeSlot slot);
void CUA_TEXT(Context& context);  // ([new]) -> the slot before the call
void CUA_SCROLL(Context& context);
void CUA_TITLEB(Context& context);
void CUA_TITLE(Context& context);
void CUA_HILITE(Context& context);

std::span<const Routine<Context>> colour_routines();

}  // namespace doslayer::colour
