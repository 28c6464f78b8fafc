// Register slots and the software-interrupt pass-through: host code sets the slots one register
// at a time, calls INTERRUPT with a number, and reads the registers the service gave back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "layer/interrupt/context.hpp"
#include "layer/interrupt/register_slots.hpp"

namespace doslayer::interrupt {

// The new value that parameter 1 of the current call brings: a numeric (type code exactly 2)
// gives its 16-bit value; a character string (type code exactly 1) its hexadecimal value read
// by parse_hex. Nothing for any other kind, a parameter passed by reference, a missing one, and
// for text that parse_hex rejects (the slot then stays as it was).
std::optional<std::uint16_t> read_slot_parameter(host::HostInterface& host);

// Slot accessors. Each sets its result to the slot's value before the call, then stores the new
// value read_slot_parameter gives, if any: all 16 bits in a word slot, the low 8 bits in a byte
// slot. REG_CARRY reports bit 0 of FLAGS as a logical and stores the whole FLAGS word.
void REG_AX(Context& context);
void REG_BX(Context& context);
void REG_CX(Context& context);
void REG_DX(Context& context);
void REG_SI(Context& context);
void REG_DI(Context& context);
void REG_DS(Context& context);
void REG_ES(Context& context);
void REG_FLAGS(Context& context);
void REG_AH(Context& context);
void REG_AL(Context& context);
void REG_BH(Context& context);
void REG_BL(Context& context);
void REG_CH(Context& context);
void REG_CL(Context& context);
void REG_DH(Context& context);
void REG_DL(Context& context);
void REG_CARRY(Context& context);

// INTERRUPT(number): issues software interrupt 1-255 with AX, BX, CX, DX, SI, DI, DS and ES from
// the slots and stores those eight registers and the returned flags back; the result is 1.
// A number that is 0 or above 255 as an unsigned 16-bit value gives -1 and changes nothing.
void INTERRUPT(Context& context);

// The FLAGS word the processor holds when INTERRUPT issues the interrupt: bit 1 (always set)
// and interrupts enabled; carry, zero and the other condition flags clear.
inline constexpr std::uint16_t flags_at_interrupt = 0x0202;

std::span<const Routine<Context>> interrupt_routines();

}  // namespace doslayer::interrupt
