#include "manager/archives/dos_byte_sink.hpp"

#include <algorithm>

#include "layer/dos_files/dos_call.hpp"
#include "layer/dos_files/dos_error.hpp"
#include "manager/archives/archive_reader.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::archives {

namespace {

using pc::Registers;

// DOS writes at most this many bytes a call from the 64 KiB data buffer.
inline constexpr std::size_t largest_dos_write = 0xFFFF;

Registers call_dos(pc::Machine& machine, Registers registers) {
  machine.interrupt(0x21, registers);
  return registers;
}

}  // namespace

DosByteSink::DosByteSink(pc::Machine& machine, const std::string& dos_path)
    : machine_(machine), path_(dos_path) {
  dos_files::put_path(machine_, dos_files::first_path_offset, path_.c_str());
  Registers create;
  create.set_ah(0x3C);
  create.cx = 0;
  create.ds = dos_files::path_segment;
  create.dx = dos_files::first_path_offset;
  create = call_dos(machine_, create);
  if (dos_files::failed(create)) {
    throw ArchiveError("cannot create " + path_ + ": " + dos_files::describe_dos_error(create.ax));
  }
  handle_ = create.ax;
  open_ = true;
}

DosByteSink::~DosByteSink() {
  if (!open_) return;
  Registers close;
  close.set_ah(0x3E);
  close.bx = handle_;
  call_dos(machine_, close);
}

void DosByteSink::write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto count =
        static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size() - done, largest_dos_write));
    machine_.write_block(dos_files::data_segment, 0, bytes.subspan(done, count));
    Registers write;
    write.set_ah(0x40);
    write.bx = handle_;
    write.cx = count;
    write.ds = dos_files::data_segment;
    write.dx = 0;
    write = call_dos(machine_, write);
    if (dos_files::failed(write)) {
      throw ArchiveError("cannot write " + path_ + ": " + dos_files::describe_dos_error(write.ax));
    }
    if (write.ax < count) throw ArchiveError("cannot write " + path_ + ": the disk is full");
    done += count;
  }
}

void DosByteSink::close() {
  if (!open_) return;
  open_ = false;
  Registers close;
  close.set_ah(0x3E);
  close.bx = handle_;
  close = call_dos(machine_, close);
  if (dos_files::failed(close)) {
    throw ArchiveError("cannot close " + path_ + ": " + dos_files::describe_dos_error(close.ax));
  }
}

}  // namespace doslayer::archives
