// The keyboard shift-state family: ten parameterless routines over the BIOS shift flags, one
// worker entered with a mask. KBD_SHIFT and KBD_SCROLL are the two the host binds by name.
#pragma once

#include <cstdint>
#include <span>

#include "layer/keyboard/context.hpp"

namespace doslayer::keyboard {

// Masks of the family's members over the shift-state byte.
namespace shift_mask {
inline constexpr std::uint8_t whole_byte = 0xFF;
inline constexpr std::uint8_t insert = 0x80;
inline constexpr std::uint8_t caps_lock = 0x40;
inline constexpr std::uint8_t num_lock = 0x20;
inline constexpr std::uint8_t scroll_lock = 0x10;
inline constexpr std::uint8_t alt = 0x08;
inline constexpr std::uint8_t control = 0x04;
inline constexpr std::uint8_t left_shift = 0x02;
inline constexpr std::uint8_t right_shift = 0x01;
inline constexpr std::uint8_t either_shift = 0x03;
}  // namespace shift_mask

// The shift-state byte from INT 16h AH=02h (AL), read afresh on every call.
std::uint8_t keyboard_shift_flags(Context& context);

// The family's worker. Mask 0xFF sets the numeric result to the whole byte; any other mask
// sets a logical result, true when any of the mask's bits is set. Parameters are ignored.
void keyboard_shift_state(Context& context, std::uint8_t mask);

void KBD_FLAGS(Context& context);   // 0xFF: the byte, 0 to 255 (unbound)
void KBD_INSERT(Context& context);  // 0x80: Insert mode on (unbound)
void KBD_CAPS(Context& context);    // 0x40: Caps Lock on (unbound)
void KBD_NUM(Context& context);     // 0x20: Num Lock on (unbound)
void KBD_SCROLL(Context& context);  // 0x10: Scroll Lock on
void KBD_ALT(Context& context);     // 0x08: an Alt key down (unbound)
void KBD_CTRL(Context& context);    // 0x04: a Ctrl key down (unbound)
void KBD_LSHIFT(Context& context);  // 0x02: left Shift down (unbound)
void KBD_RSHIFT(Context& context);  // 0x01: right Shift down (unbound)
void KBD_SHIFT(Context& context);   // 0x03: either Shift key down

// The host-callable routines of the keyboard shift state.
std::span<const Routine<Context>> keyboard_routines();

}  // namespace doslayer::keyboard
