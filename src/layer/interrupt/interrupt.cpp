#include "layer/interrupt/interrupt.hpp"

#include <array>

#include "host/value.hpp"
#include "layer/convert/conversions.hpp"
#include "layer/interrupt/context.hpp"
#include "pc/core/little_endian.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::interrupt {

namespace {

using host::code_of;
using host::TypeCode;

// Which part of a slot an accessor reads and writes.
enum class SlotPart { word, low_byte, high_byte };

template <std::uint16_t RegisterSlots::*slot, SlotPart part>
void access_slot(Context& context) {
  std::uint16_t& word = context.state.*slot;
  switch (part) {
    case SlotPart::word:
      context.host.host_return_long(word);
      break;
    case SlotPart::low_byte:
      context.host.host_return_int(pc::low_byte(word));
      break;
    case SlotPart::high_byte:
      context.host.host_return_int(pc::high_byte(word));
      break;
  }
  const std::optional<std::uint16_t> value = read_slot_parameter(context.host);
  if (!value) return;
  const auto byte = static_cast<std::uint8_t>(*value & 0xFF);
  switch (part) {
    case SlotPart::word:
      word = *value;
      break;
    case SlotPart::low_byte:
      word = pc::make_word(pc::high_byte(word), byte);
      break;
    case SlotPart::high_byte:
      word = pc::make_word(byte, pc::low_byte(word));
      break;
  }
}

}  // namespace

std::optional<std::uint16_t> read_slot_parameter(host::HostInterface& host) {
  const std::uint16_t type = host.host_param_type(1);
  if (type == code_of(TypeCode::numeric)) {
    return static_cast<std::uint16_t>(host.host_param_int(1));
  }
  if (type == code_of(TypeCode::character)) {
    const std::int32_t value = convert::parse_hex(host.host_param_string(1));
    if (value < 0) return std::nullopt;
    return static_cast<std::uint16_t>(value & 0xFFFF);
  }
  return std::nullopt;
}

void REG_AX(Context& context) {
  access_slot<&RegisterSlots::ax, SlotPart::word>(context);
}
void REG_BX(Context& context) {
  access_slot<&RegisterSlots::bx, SlotPart::word>(context);
}
void REG_CX(Context& context) {
  access_slot<&RegisterSlots::cx, SlotPart::word>(context);
}
void REG_DX(Context& context) {
  access_slot<&RegisterSlots::dx, SlotPart::word>(context);
}
void REG_SI(Context& context) {
  access_slot<&RegisterSlots::si, SlotPart::word>(context);
}
void REG_DI(Context& context) {
  access_slot<&RegisterSlots::di, SlotPart::word>(context);
}
void REG_DS(Context& context) {
  access_slot<&RegisterSlots::ds, SlotPart::word>(context);
}
void REG_ES(Context& context) {
  access_slot<&RegisterSlots::es, SlotPart::word>(context);
}
void REG_FLAGS(Context& context) {
  access_slot<&RegisterSlots::flags, SlotPart::word>(context);
}
void REG_AH(Context& context) {
  access_slot<&RegisterSlots::ax, SlotPart::high_byte>(context);
}
void REG_AL(Context& context) {
  access_slot<&RegisterSlots::ax, SlotPart::low_byte>(context);
}
void REG_BH(Context& context) {
  access_slot<&RegisterSlots::bx, SlotPart::high_byte>(context);
}
void REG_BL(Context& context) {
  access_slot<&RegisterSlots::bx, SlotPart::low_byte>(context);
}
void REG_CH(Context& context) {
  access_slot<&RegisterSlots::cx, SlotPart::high_byte>(context);
}
void REG_CL(Context& context) {
  access_slot<&RegisterSlots::cx, SlotPart::low_byte>(context);
}
void REG_DH(Context& context) {
  access_slot<&RegisterSlots::dx, SlotPart::high_byte>(context);
}
void REG_DL(Context& context) {
  access_slot<&RegisterSlots::dx, SlotPart::low_byte>(context);
}

void REG_CARRY(Context& context) {
  std::uint16_t& flags = context.state.flags;
  context.host.host_return_logical(static_cast<std::int16_t>(flags & 0x0001));
  if (const std::optional<std::uint16_t> value = read_slot_parameter(context.host)) flags = *value;
}

void INTERRUPT(Context& context) {
  const auto number = static_cast<std::uint16_t>(context.host.host_param_int(1));
  if (number == 0 || number > 255) {
    context.host.host_return_long(-1);
    return;
  }
  RegisterSlots& slots = context.state;
  pc::Registers registers{.ax = slots.ax,
                          .bx = slots.bx,
                          .cx = slots.cx,
                          .dx = slots.dx,
                          .si = slots.si,
                          .di = slots.di,
                          .ds = slots.ds,
                          .es = slots.es,
                          .flags = flags_at_interrupt};
  // The emulated services keep no stack, so INT 25h and 26h leave no flags word to remove.
  context.machine.interrupt(static_cast<std::uint8_t>(number), registers);
  slots.flags = registers.flags;
  slots.ds = registers.ds;
  slots.ax = registers.ax;
  slots.bx = registers.bx;
  slots.cx = registers.cx;
  slots.dx = registers.dx;
  slots.di = registers.di;
  slots.si = registers.si;
  slots.es = registers.es;
  context.host.host_return_long(1);
}

constexpr std::string_view word_parameter = "[new value: number or hexadecimal text]";

std::span<const Routine<Context>> interrupt_routines() {
  static constexpr std::array<Routine<Context>, 19> entries{{
      {"REG_AX", &REG_AX, word_parameter, "long: the AX slot before the call", false},
      {"REG_BX", &REG_BX, word_parameter, "long: the BX slot before the call", false},
      {"REG_CX", &REG_CX, word_parameter, "long: the CX slot before the call", false},
      {"REG_DX", &REG_DX, word_parameter, "long: the DX slot before the call", false},
      {"REG_SI", &REG_SI, word_parameter, "long: the SI slot before the call", false},
      {"REG_DI", &REG_DI, word_parameter, "long: the DI slot before the call", false},
      {"REG_DS", &REG_DS, word_parameter, "long: the DS slot before the call", false},
      {"REG_ES", &REG_ES, word_parameter, "long: the ES slot before the call", false},
      {"REG_FLAGS", &REG_FLAGS, word_parameter, "long: the FLAGS slot before the call", false},
      {"REG_AH", &REG_AH, word_parameter, "int: the AH slot before the call"},
      {"REG_AL", &REG_AL, word_parameter, "int: the AL slot before the call"},
      {"REG_BH", &REG_BH, word_parameter, "int: the BH slot before the call", false},
      {"REG_BL", &REG_BL, word_parameter, "int: the BL slot before the call", false},
      {"REG_CH", &REG_CH, word_parameter, "int: the CH slot before the call", false},
      {"REG_CL", &REG_CL, word_parameter, "int: the CL slot before the call", false},
      {"REG_DH", &REG_DH, word_parameter, "int: the DH slot before the call", false},
      {"REG_DL", &REG_DL, word_parameter, "int: the DL slot before the call", false},
      {"REG_CARRY", &REG_CARRY, "[new FLAGS word: number or hexadecimal text]",
       "logical: bit 0 of the FLAGS slot before the call", false},
      {"INTERRUPT", &INTERRUPT, "interrupt number 1 to 255",
       "long: 1, or -1 for a number out of range"},
  }};
  return entries;
}

}  // namespace doslayer::interrupt
