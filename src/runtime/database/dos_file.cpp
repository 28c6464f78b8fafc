#include "runtime/database/dos_file.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "layer/dos_files/dos_call.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::database {

namespace {

// The most one DOS read or write moves through the layer's 64 KiB data buffer.
constexpr std::size_t chunk_bytes = 0xF000;

pc::Registers call(pc::Machine& machine, pc::Registers registers) {
  machine.interrupt(0x21, registers);
  return registers;
}

bool failed(const pc::Registers& registers) {
  return registers.flag(pc::Flag::carry);
}

}  // namespace

std::string dos_error_text(std::uint16_t code) {
  switch (code) {
    case dos_error::file_not_found:
      return "file not found";
    case dos_error::path_not_found:
      return "path not found";
    case 4:
      return "too many open files";
    case dos_error::access_denied:
      return "access denied";
    case 15:
      return "invalid drive";
    case dos_error::sharing_violation:
      return "sharing violation";
    case dos_error::lock_violation:
      return "lock violation";
    default:
      return "DOS error " + std::to_string(code);
  }
}

std::uint16_t erase_file(pc::Machine& machine, std::string_view path) {
  const std::string text(path);
  dos_files::put_path(machine, dos_files::first_path_offset, text.c_str());
  pc::Registers registers;
  registers.set_ah(0x41);
  registers.ds = dos_files::path_segment;
  registers.dx = dos_files::first_path_offset;
  registers = call(machine, registers);
  return failed(registers) ? registers.ax : 0;
}

DosFile::~DosFile() {
  close();
}

DosFile::DosFile(DosFile&& other) noexcept
    : machine_(std::exchange(other.machine_, nullptr)), handle_(other.handle_) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    close();
    machine_ = std::exchange(other.machine_, nullptr);
    handle_ = other.handle_;
  }
  return *this;
}

std::uint16_t DosFile::open(pc::Machine& machine, std::string_view path, std::uint8_t mode) {
  close();
  const std::string text(path);
  dos_files::put_path(machine, dos_files::first_path_offset, text.c_str());
  pc::Registers registers;
  registers.set_ah(0x3D);
  registers.set_al(mode);
  registers.ds = dos_files::path_segment;
  registers.dx = dos_files::first_path_offset;
  registers = call(machine, registers);
  if (failed(registers)) return registers.ax;
  machine_ = &machine;
  handle_ = registers.ax;
  return 0;
}

std::uint16_t DosFile::create(pc::Machine& machine, std::string_view path, std::uint8_t mode) {
  close();
  const std::string text(path);
  dos_files::put_path(machine, dos_files::first_path_offset, text.c_str());
  pc::Registers registers;
  registers.set_ah(0x6C);
  registers.set_al(0);
  registers.bx = mode;
  registers.cx = 0;
  registers.dx = 0x12;  // replace a file that is there, create one that is not
  registers.ds = dos_files::path_segment;
  registers.si = dos_files::first_path_offset;
  registers = call(machine, registers);
  if (failed(registers)) return registers.ax;
  machine_ = &machine;
  handle_ = registers.ax;
  return 0;
}

void DosFile::close() {
  if (machine_ == nullptr) return;
  pc::Registers registers;
  registers.set_ah(0x3E);
  registers.bx = handle_;
  call(*machine_, registers);
  machine_ = nullptr;
}

std::uint32_t DosFile::seek(std::uint32_t offset) {
  pc::Registers registers;
  registers.set_ah(0x42);
  registers.set_al(0);
  registers.bx = handle_;
  registers.cx = static_cast<std::uint16_t>(offset >> 16);
  registers.dx = static_cast<std::uint16_t>(offset & 0xFFFF);
  registers = call(*machine_, registers);
  return (static_cast<std::uint32_t>(registers.dx) << 16) | registers.ax;
}

std::int64_t DosFile::read(std::uint32_t offset, std::span<std::uint8_t> bytes) {
  if (machine_ == nullptr) return -1;
  seek(offset);
  std::size_t total = 0;
  while (total < bytes.size()) {
    const std::size_t count = std::min(chunk_bytes, bytes.size() - total);
    pc::Registers registers;
    registers.set_ah(0x3F);
    registers.bx = handle_;
    registers.cx = static_cast<std::uint16_t>(count);
    registers.ds = dos_files::data_segment;
    registers.dx = 0;
    registers = call(*machine_, registers);
    if (failed(registers)) return -1;
    machine_->read_block(dos_files::data_segment, 0, bytes.subspan(total, registers.ax));
    total += registers.ax;
    if (registers.ax < count) break;
  }
  return static_cast<std::int64_t>(total);
}

bool DosFile::write(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  if (machine_ == nullptr) return false;
  seek(offset);
  std::size_t total = 0;
  while (total < bytes.size()) {
    const std::size_t count = std::min(chunk_bytes, bytes.size() - total);
    machine_->write_block(dos_files::data_segment, 0, bytes.subspan(total, count));
    pc::Registers registers;
    registers.set_ah(0x40);
    registers.bx = handle_;
    registers.cx = static_cast<std::uint16_t>(count);
    registers.ds = dos_files::data_segment;
    registers.dx = 0;
    registers = call(*machine_, registers);
    if (failed(registers) || registers.ax != count) return false;
    total += count;
  }
  return true;
}

bool DosFile::write(std::uint32_t offset, std::string_view bytes) {
  return write(offset, std::span<const std::uint8_t>(
                           reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::uint32_t DosFile::size() {
  if (machine_ == nullptr) return 0;
  pc::Registers registers;
  registers.set_ah(0x42);
  registers.set_al(2);
  registers.bx = handle_;
  registers.cx = 0;
  registers.dx = 0;
  registers = call(*machine_, registers);
  return (static_cast<std::uint32_t>(registers.dx) << 16) | registers.ax;
}

bool DosFile::set_size(std::uint32_t bytes) {
  if (machine_ == nullptr) return false;
  seek(bytes);
  pc::Registers registers;
  registers.set_ah(0x40);
  registers.bx = handle_;
  registers.cx = 0;  // a write of no bytes sets the size to the position
  registers.ds = dos_files::data_segment;
  registers.dx = 0;
  return !failed(call(*machine_, registers));
}

std::uint16_t DosFile::lock(std::uint32_t offset, std::uint32_t length) {
  return lock_call(0, offset, length);
}

std::uint16_t DosFile::unlock(std::uint32_t offset, std::uint32_t length) {
  return lock_call(1, offset, length);
}

std::uint16_t DosFile::lock_call(std::uint8_t action, std::uint32_t offset, std::uint32_t length) {
  if (machine_ == nullptr) return 6;  // invalid handle
  pc::Registers registers;
  registers.set_ah(0x5C);
  registers.set_al(action);
  registers.bx = handle_;
  registers.cx = static_cast<std::uint16_t>(offset >> 16);
  registers.dx = static_cast<std::uint16_t>(offset & 0xFFFF);
  registers.si = static_cast<std::uint16_t>(length >> 16);
  registers.di = static_cast<std::uint16_t>(length & 0xFFFF);
  registers = call(*machine_, registers);
  return failed(registers) ? registers.ax : 0;
}

ShortLock::ShortLock(DosFile& file, std::uint32_t offset, bool take,
                     std::chrono::milliseconds patience)
    : file_(file), offset_(offset), taken_(take) {
  if (!take) return;
  // Another node holds such a lock only while it changes the file, so a long wait means a node
  // that stopped in the middle (or one that locked the whole file); real time, as the other
  // node's change is.
  const auto give_up = std::chrono::steady_clock::now() + patience;
  for (;;) {
    held_ = file_.lock(offset_, 1) == 0;
    if (held_ || std::chrono::steady_clock::now() >= give_up) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

ShortLock::~ShortLock() {
  if (held_) file_.unlock(offset_, 1);
}

}  // namespace doslayer::database
