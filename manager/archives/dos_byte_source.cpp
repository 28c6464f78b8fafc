#include "manager/archives/dos_byte_source.hpp"

#include <algorithm>

#include "layer/dos_files/dos_call.hpp"
#include "layer/dos_files/dos_error.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::archives {

namespace {

using pc::Registers;

// DOS reads at most this many bytes a call into the 64 KiB data buffer.
inline constexpr std::size_t largest_dos_read = 0xFFFF;

Registers call_dos(pc::Machine& machine, Registers registers) {
  machine.interrupt(0x21, registers);
  return registers;
}

}  // namespace

DosByteSource::DosByteSource(pc::Machine& machine, const std::string& dos_path)
    : machine_(machine), path_(dos_path) {
  dos_files::put_path(machine_, dos_files::first_path_offset, path_.c_str());
  Registers open;
  open.set_ah(0x3D);
  open.set_al(0x40);  // read, deny none: other nodes may read the archive at the same time
  open.ds = dos_files::path_segment;
  open.dx = dos_files::first_path_offset;
  open = call_dos(machine_, open);
  if (dos_files::failed(open)) {
    dos_error_ = open.ax;
    throw ArchiveError("cannot open " + path_ + ": " + dos_files::describe_dos_error(open.ax));
  }
  handle_ = open.ax;
  Registers seek;
  seek.set_ah(0x42);
  seek.set_al(2);
  seek.bx = handle_;
  seek = call_dos(machine_, seek);
  if (dos_files::failed(seek)) {
    dos_error_ = seek.ax;
    Registers close;
    close.set_ah(0x3E);
    close.bx = handle_;
    call_dos(machine_, close);
    throw ArchiveError("cannot read " + path_ + ": " + dos_files::describe_dos_error(seek.ax));
  }
  size_ = (static_cast<std::uint64_t>(seek.dx) << 16) | seek.ax;
}

DosByteSource::~DosByteSource() {
  Registers close;
  close.set_ah(0x3E);
  close.bx = handle_;
  call_dos(machine_, close);
}

std::size_t DosByteSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset >= size_ || out.empty()) return 0;
  Registers seek;
  seek.set_ah(0x42);
  seek.set_al(0);
  seek.bx = handle_;
  seek.cx = static_cast<std::uint16_t>(offset >> 16);
  seek.dx = static_cast<std::uint16_t>(offset & 0xFFFF);
  seek = call_dos(machine_, seek);
  if (dos_files::failed(seek)) {
    dos_error_ = seek.ax;
    throw ArchiveError("cannot read " + path_ + ": " + dos_files::describe_dos_error(seek.ax));
  }
  std::size_t done = 0;
  while (done < out.size()) {
    const auto wanted =
        static_cast<std::uint16_t>(std::min<std::size_t>(out.size() - done, largest_dos_read));
    Registers read;
    read.set_ah(0x3F);
    read.bx = handle_;
    read.cx = wanted;
    read.ds = dos_files::data_segment;
    read.dx = 0;
    read = call_dos(machine_, read);
    if (dos_files::failed(read)) {
      dos_error_ = read.ax;
      throw ArchiveError("cannot read " + path_ + ": " + dos_files::describe_dos_error(read.ax));
    }
    if (read.ax == 0) break;
    machine_.read_block(dos_files::data_segment, 0, out.subspan(done, read.ax));
    done += read.ax;
    if (read.ax < wanted) break;
  }
  return done;
}

}  // namespace doslayer::archives
