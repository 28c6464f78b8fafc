// The register set of a software interrupt: what goes in and what comes back.
#pragma once

#include <cstdint>

#include "pc/core/little_endian.hpp"

namespace doslayer::pc {

// Bits of the FLAGS register that the emulated services set or read.
enum class Flag : std::uint16_t {
  carry = 0x0001,
  parity = 0x0004,
  auxiliary = 0x0010,
  zero = 0x0040,
  sign = 0x0080,
  interrupt = 0x0200,
  direction = 0x0400,
  overflow = 0x0800,
};

// General, index and segment registers plus FLAGS, as an interrupt sees them. The byte halves of
// AX to DX are reached through accessors, so that no code depends on how the host lays out a
// union.
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  std::uint16_t bp = 0;  // no register slot carries it; INT 10h AX=1130h returns ES:BP
  std::uint16_t ds = 0;
  std::uint16_t es = 0;
  std::uint16_t flags = 0;

  std::uint8_t ah() const { return high_byte(ax); }
  std::uint8_t al() const { return low_byte(ax); }
  std::uint8_t bh() const { return high_byte(bx); }
  std::uint8_t bl() const { return low_byte(bx); }
  std::uint8_t ch() const { return high_byte(cx); }
  std::uint8_t cl() const { return low_byte(cx); }
  std::uint8_t dh() const { return high_byte(dx); }
  std::uint8_t dl() const { return low_byte(dx); }

  void set_ah(std::uint8_t value) { ax = make_word(value, al()); }
  void set_al(std::uint8_t value) { ax = make_word(ah(), value); }
  void set_bh(std::uint8_t value) { bx = make_word(value, bl()); }
  void set_bl(std::uint8_t value) { bx = make_word(bh(), value); }
  void set_ch(std::uint8_t value) { cx = make_word(value, cl()); }
  void set_cl(std::uint8_t value) { cx = make_word(ch(), value); }
  void set_dh(std::uint8_t value) { dx = make_word(value, dl()); }
  void set_dl(std::uint8_t value) { dx = make_word(dh(), value); }

  bool flag(Flag which) const { return (flags & static_cast<std::uint16_t>(which)) != 0; }
  void set_flag(Flag which, bool on) {
    const auto bit = static_cast<std::uint16_t>(which);
    flags = static_cast<std::uint16_t>(on ? (flags | bit) : (flags & ~bit));
  }

  bool operator==(const Registers&) const = default;
};

}  // namespace doslayer::pc
