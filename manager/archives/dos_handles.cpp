#include "manager/archives/dos_handles.hpp"

#include "layer/dos_files/dos_call.hpp"
#include "layer/dos_files/dos_error.hpp"
#include "manager/archives/archive_reader.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::archives {

pc::Registers call_dos(pc::Machine& machine, pc::Registers registers) {
  machine.interrupt(0x21, registers);
  return registers;
}

std::uint16_t dos_handle(pc::Machine& machine, const std::string& path, std::uint8_t function,
                         std::uint8_t mode, const char* verb) {
  dos_files::put_path(machine, dos_files::first_path_offset, path.c_str());
  pc::Registers request;
  request.set_ah(function);
  request.set_al(mode);
  request.cx = 0;
  request.ds = dos_files::path_segment;
  request.dx = dos_files::first_path_offset;
  request = call_dos(machine, request);
  if (dos_files::failed(request)) {
    throw ArchiveError(std::string("cannot ") + verb + " " + path + ": " +
                       dos_files::describe_dos_error(request.ax));
  }
  return request.ax;
}

std::uint16_t close_dos_handle(pc::Machine& machine, std::uint16_t handle) {
  pc::Registers close;
  close.set_ah(0x3E);
  close.bx = handle;
  close = call_dos(machine, close);
  return dos_files::failed(close) ? close.ax : 0;
}

}  // namespace doslayer::archives
