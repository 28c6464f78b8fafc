#include "manager/archives/dos_byte_sink.hpp"

#include <algorithm>

#include "layer/dos_files/dos_call.hpp"
#include "layer/dos_files/dos_error.hpp"
#include "manager/archives/archive_reader.hpp"
#include "manager/archives/dos_handles.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::archives {

namespace {

using pc::Registers;

// DOS writes at most this many bytes a call from the 64 KiB data buffer.
inline constexpr std::size_t largest_dos_write = 0xFFFF;

}  // namespace

DosByteSink::DosByteSink(pc::Machine& machine, const std::string& dos_path)
    : machine_(machine),
      path_(dos_path),
      handle_(dos_handle(machine, dos_path, 0x3C, 0, "create")),
      open_(true) {}

DosByteSink::~DosByteSink() {
  if (open_) close_dos_handle(machine_, handle_);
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
  if (const std::uint16_t error = close_dos_handle(machine_, handle_); error != 0) {
    throw ArchiveError("cannot close " + path_ + ": " + dos_files::describe_dos_error(error));
  }
}

}  // namespace doslayer::archives
