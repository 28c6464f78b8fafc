#include "layer/dos_files/file_services.hpp"

#include "layer/dos_files/context.hpp"
#include "layer/dos_files/dos_call.hpp"
#include "layer/dos_files/dos_error.hpp"

namespace doslayer::dos_files {

namespace {

constexpr std::uint16_t stamp_text_bytes = 8;

struct Seek {
  bool ok;
  std::uint32_t position;
  std::uint16_t error;
};

Seek seek(Context& context, std::uint16_t handle, std::uint8_t origin, std::uint32_t distance) {
  pc::Registers registers;
  registers.set_ah(0x42);
  registers.set_al(origin);
  registers.bx = handle;
  registers.cx = static_cast<std::uint16_t>(distance >> 16);
  registers.dx = static_cast<std::uint16_t>(distance & 0xFFFF);
  registers = dos_call(context, registers);
  if (failed(registers)) return {false, 0, registers.ax};
  return {true, (static_cast<std::uint32_t>(registers.dx) << 16) | registers.ax, 0};
}

pc::Registers close_handle(Context& context, std::uint16_t handle) {
  pc::Registers registers;
  registers.set_ah(0x3E);
  registers.bx = handle;
  return dos_call(context, registers);
}

enum class StampHalf { date, time };

// F_SETDATE and F_SETTIME: open the named file for reading, read its stamp, replace one half,
// set it and close. The close rules differ: a failed close fails F_SETDATE (code 1 recorded)
// but not F_SETTIME.
void set_stamp_half(Context& context, StampHalf half) {
  const char* name = context.host.host_param_string(1);
  const char* text = context.host.host_param_string(2);
  // A text shorter than eight bytes (or none) is refused before anything is opened.
  if (text == nullptr || context.host.host_param_length(2) < stamp_text_bytes) {
    context.host.host_return_logical(0);
    return;
  }
  const std::uint16_t value = half == StampHalf::date ? packed_date_of(text) : packed_time_of(text);

  put_path(context, first_path_offset, name);
  pc::Registers open;
  open.set_ah(0x3D);
  open.set_al(0x00);
  open.ds = path_segment;
  open.dx = first_path_offset;
  open = dos_call(context, open);
  if (failed(open)) {
    record_dos_error(context, open.ax);
    context.host.host_return_logical(0);
    return;
  }
  const std::uint16_t handle = open.ax;

  pc::Registers get;
  get.set_ah(0x57);
  get.set_al(0x00);
  get.bx = handle;
  get = dos_call(context, get);
  if (failed(get)) {
    record_dos_error(context, get.ax);
    close_handle(context, handle);
    context.host.host_return_logical(0);
    return;
  }

  pc::Registers set;
  set.set_ah(0x57);
  set.set_al(0x01);
  set.bx = handle;
  set.cx = half == StampHalf::time ? value : get.cx;
  set.dx = half == StampHalf::date ? value : get.dx;
  dos_call(context, set);  // its outcome is not examined

  const pc::Registers closed = close_handle(context, handle);
  if (half == StampHalf::date && failed(closed)) {
    record_dos_error(context, 1);
    context.host.host_return_logical(0);
    return;
  }
  context.host.host_return_logical(1);
}

std::uint8_t field_at(const char* text, std::size_t index) {
  return text_field(static_cast<std::uint8_t>(text[index]),
                    static_cast<std::uint8_t>(text[index + 1]));
}

}  // namespace

std::uint8_t text_field(std::uint8_t first, std::uint8_t second) {
  const auto v = static_cast<std::uint16_t>(256 * first + second - 0x3030);
  return static_cast<std::uint8_t>((v & 0xFF) + 10 * (v >> 8));
}

std::uint16_t packed_date_of(const char* text) {
  const std::uint8_t month = field_at(text, 0);
  const std::uint8_t day = field_at(text, 3);
  std::uint8_t year = field_at(text, 6);
  if (year >= 80) year = static_cast<std::uint8_t>(year - 80);
  return static_cast<std::uint16_t>(year * 512 + month * 32 + day);
}

std::uint16_t packed_time_of(const char* text) {
  const std::uint8_t hours = field_at(text, 0);
  const std::uint8_t minutes = field_at(text, 3);
  const std::uint8_t seconds = field_at(text, 6);
  return static_cast<std::uint16_t>(hours * 2048 + minutes * 32 + seconds / 2);
}

void F_EOF(Context& context) {
  const auto handle = static_cast<std::uint16_t>(context.host.host_param_int(1));
  const Seek current = seek(context, handle, 1, 0);
  if (!current.ok) {
    record_dos_error(context, current.error);
    context.host.host_return_logical(0);
    return;
  }
  const Seek end = seek(context, handle, 2, 0);  // its outcome is not examined
  const bool at_end = current.position >= end.position;
  seek(context, handle, 0, current.position);
  if (at_end) {
    context.host.host_return_logical(1);
    return;
  }
  record_dos_error(context, 1);
  context.host.host_return_logical(0);
}

void F_SETDATE(Context& context) {
  set_stamp_half(context, StampHalf::date);
}

void F_SETTIME(Context& context) {
  set_stamp_half(context, StampHalf::time);
}

void DOSLOCK(Context& context) {
  const auto offset = static_cast<std::uint32_t>(context.host.host_param_long(3));
  const auto length = static_cast<std::uint32_t>(context.host.host_param_long(4));
  const auto handle = static_cast<std::uint16_t>(context.host.host_param_int(1));
  const auto mode = static_cast<std::uint8_t>(context.host.host_param_int(2) & 0xFF);
  pc::Registers registers;
  registers.set_ah(0x5C);
  registers.set_al(mode);
  registers.bx = handle;
  registers.cx = static_cast<std::uint16_t>(offset >> 16);
  registers.dx = static_cast<std::uint16_t>(offset & 0xFFFF);
  registers.si = static_cast<std::uint16_t>(length >> 16);
  registers.di = static_cast<std::uint16_t>(length & 0xFFFF);
  registers = dos_call(context, registers);
  context.host.host_return_int(failed(registers) ? static_cast<std::int16_t>(registers.ax) : 0);
}

}  // namespace doslayer::dos_files
