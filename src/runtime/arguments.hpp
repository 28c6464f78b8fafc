// Reading the arguments of a host function and issuing DOS calls for it: the small helpers the
// host library's functions share.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/host.hpp"
#include "layer/dos_files/dos_call.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::host_arguments {

// The argument at `position` (from 1), or null when it was not passed.
inline const host::Value* argument(std::span<const host::Value> arguments, std::size_t position) {
  return position >= 1 && position <= arguments.size() ? &arguments[position - 1] : nullptr;
}

// A character argument's text up to its first NUL, as DOS reads a path; null when the argument
// is missing or not character.
inline const char* text_of(std::span<const host::Value> arguments, std::size_t position) {
  const host::Value* value = argument(arguments, position);
  return value != nullptr && value->kind() == host::ValueKind::character ? value->bytes().c_str()
                                                                         : nullptr;
}

// A character argument's bytes, or none when it is missing or not character.
inline std::optional<std::string> string_of(std::span<const host::Value> arguments,
                                            std::size_t position) {
  const host::Value* value = argument(arguments, position);
  if (value == nullptr || value->kind() != host::ValueKind::character) return std::nullopt;
  return value->bytes();
}

// A numeric argument read as the host's long, or `fallback` when it is missing or not numeric.
inline std::int32_t number_of(std::span<const host::Value> arguments, std::size_t position,
                              std::int32_t fallback) {
  const host::Value* value = argument(arguments, position);
  if (value == nullptr || !value->is_numeric()) return fallback;
  return host::numeric_as_long(*value);
}

// A logical argument, or `fallback` when it is missing or not logical.
inline bool logical_of(std::span<const host::Value> arguments, std::size_t position,
                       bool fallback) {
  const host::Value* value = argument(arguments, position);
  if (value == nullptr || value->kind() != host::ValueKind::logical) return fallback;
  return value->logical_value();
}

inline pc::Registers call_dos(host::Host& host, pc::Registers registers) {
  host.machine().interrupt(0x21, registers);
  return registers;
}

inline bool failed(const pc::Registers& registers) {
  return registers.flag(pc::Flag::carry);
}

// The registers of a DOS function that takes a path at DS:DX, the path placed in the layer's
// first path buffer.
inline pc::Registers path_call(host::Host& host, std::uint8_t function, const char* path) {
  dos_files::put_path(host.machine(), dos_files::first_path_offset, path);
  pc::Registers registers;
  registers.set_ah(function);
  registers.ds = dos_files::path_segment;
  registers.dx = dos_files::first_path_offset;
  return registers;
}

}  // namespace doslayer::host_arguments

namespace doslayer::host_arguments {

// Points the disk transfer area at the layer's own search area for a directory search and puts
// the program's back when it goes, so a search made for the host leaves the program's area as
// it was.
class PrivateTransferArea {
 public:
  explicit PrivateTransferArea(host::Host& host) : host_(host) {
    pc::Registers get;
    get.set_ah(0x2F);
    get = call_dos(host_, get);
    segment_ = get.es;
    offset_ = get.bx;
    pc::Registers set;
    set.set_ah(0x1A);
    set.ds = dos_files::path_segment;
    set.dx = dos_files::find_area_offset;
    call_dos(host_, set);
  }
  ~PrivateTransferArea() {
    pc::Registers restore;
    restore.set_ah(0x1A);
    restore.ds = segment_;
    restore.dx = offset_;
    call_dos(host_, restore);
  }
  PrivateTransferArea(const PrivateTransferArea&) = delete;
  PrivateTransferArea& operator=(const PrivateTransferArea&) = delete;

 private:
  host::Host& host_;
  std::uint16_t segment_ = 0;
  std::uint16_t offset_ = 0;
};

}  // namespace doslayer::host_arguments
