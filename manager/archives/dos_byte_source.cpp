#include "manager/archives/dos_byte_source.hpp"

#include <algorithm>

#include "layer/dos_files/dos_call.hpp"
#include "layer/dos_files/dos_error.hpp"
#include "manager/archives/dos_handles.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::archives {

namespace {

using pc::Registers;

// DOS reads at most this many bytes a call into the 64 KiB data buffer.
inline constexpr std::size_t largest_dos_read = 0xFFFF;

}  // namespace

DosByteSource::DosByteSource(pc::Machine& machine, const std::string& dos_path)
    : machine_(machine), path_(dos_path) {
  // Read, deny none: other nodes may read the archive at the same time.
  handle_ = dos_handle(machine_, path_, 0x3D, 0x40, "open");
  Registers seek;
  seek.set_ah(0x42);
  seek.set_al(2);
  seek.bx = handle_;
  seek = call_dos(machine_, seek);
  if (dos_files::failed(seek)) {
    dos_error_ = seek.ax;
    close_dos_handle(machine_, handle_);
    throw ArchiveError("cannot read " + path_ + ": " + dos_files::describe_dos_error(seek.ax));
  }
  size_ = (static_cast<std::uint64_t>(seek.dx) << 16) | seek.ax;
}

DosByteSource::~DosByteSource() {
  close_dos_handle(machine_, handle_);
}

Stamp DosByteSource::stamp() {
  Registers query;
  query.ax = 0x5700;
  query.bx = handle_;
  query = call_dos(machine_, query);
  if (dos_files::failed(query)) {
    throw ArchiveError("cannot read the date of " + path_ + ": " +
                       dos_files::describe_dos_error(query.ax));
  }
  Stamp result;
  result.year = 1980 + (query.dx >> 9);
  result.month = (query.dx >> 5) & 15;
  result.day = query.dx & 31;
  result.hour = query.cx >> 11;
  result.minute = (query.cx >> 5) & 63;
  result.second = (query.cx & 31) * 2;
  return result;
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
