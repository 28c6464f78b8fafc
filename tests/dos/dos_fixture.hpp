// A real temporary folder tree for the DOS tests: drive C: and D: folders, a folder outside
// every drive with a file in it, and a sibling folder whose name starts like C:'s.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "pc/core/registers.hpp"
#include "pc/dos/dos_kernel.hpp"
#include "pc/machine/machine.hpp"
#include "program/program.hpp"

namespace doslayer::testing {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "doslayer-dos-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code error;
    // Read-only files inside must not stop the clean-up.
    for (const auto& entry : fs::recursive_directory_iterator(path_, error)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path_, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Puts `text` and a NUL at segment:offset of the machine's memory.
inline void put_text(pc::Machine& machine, std::uint16_t segment, std::uint16_t offset,
                     const std::string& text) {
  for (std::size_t i = 0; i <= text.size(); ++i) {
    machine.write_byte(segment, static_cast<std::uint16_t>(offset + i),
                       i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
  }
}

// Every file and folder below `root` with its content ("/" for folders): a whole tree, to show
// that a call changed nothing.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      tree[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      tree[name] = "/";
    } else {
      tree[name] = read_file(entry.path());
    }
  }
  return tree;
}

// C: holds FILE.TXT ("hello, world"), READONLY.TXT (no write permission), DIR\INNER.TXT and
// EMPTY\; D: holds DATA\. OUTSIDE\SECRET.TXT lies beside the drives, and C2\ is a sibling of C\.
class DosFixture : public ::testing::Test {
 protected:
  DosFixture() {
    c_ = folder_.path() / "c";
    d_ = folder_.path() / "d";
    outside_ = folder_.path() / "outside";
    write_file(c_ / "FILE.TXT", "hello, world");
    write_file(c_ / "READONLY.TXT", "keep");
    fs::permissions(c_ / "READONLY.TXT", fs::perms::owner_read | fs::perms::group_read);
    write_file(c_ / "DIR" / "INNER.TXT", "inner");
    fs::create_directories(c_ / "EMPTY");
    fs::create_directories(d_ / "DATA");
    write_file(outside_ / "SECRET.TXT", "secret");
    write_file(folder_.path() / "c2" / "X.TXT", "sibling");
    program_.machine().map_drive('C', c_);
    program_.machine().map_drive('D', d_);
  }

  pc::Machine& machine() { return program_.machine(); }

  // Puts a NUL-terminated text at 2000:offset and returns the offset.
  std::uint16_t put(const std::string& text, std::uint16_t offset = 0x0000) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      machine().write_byte(0x2000, static_cast<std::uint16_t>(offset + i),
                           static_cast<std::uint8_t>(text[i]));
    }
    machine().write_byte(0x2000, static_cast<std::uint16_t>(offset + text.size()), 0);
    return offset;
  }

  pc::Registers int21(pc::Registers registers) {
    machine().interrupt(0x21, registers);
    return registers;
  }

  // INT 21h with AH = function, AL = al and DS:DX = the path.
  pc::Registers path_call(std::uint8_t function, const std::string& path, std::uint8_t al = 0,
                          std::uint16_t cx = 0) {
    pc::Registers registers;
    registers.set_ah(function);
    registers.set_al(al);
    registers.cx = cx;
    registers.ds = 0x2000;
    registers.dx = put(path);
    return int21(registers);
  }

  pc::Registers handle_call(std::uint8_t function, std::uint16_t handle, std::uint8_t al = 0,
                            std::uint16_t cx = 0, std::uint16_t dx = 0) {
    pc::Registers registers;
    registers.set_ah(function);
    registers.set_al(al);
    registers.bx = handle;
    registers.cx = cx;
    registers.dx = dx;
    registers.ds = 0x3000;
    return int21(registers);
  }

  // Opens a file and returns its handle (the test fails when it cannot).
  std::uint16_t open(const std::string& path, std::uint8_t mode = 0) {
    const auto registers = path_call(0x3D, path, mode);
    EXPECT_FALSE(registers.flag(pc::Flag::carry)) << "open " << path;
    return registers.ax;
  }

  // 5Ch: mode 0 locks, 1 unlocks `length` bytes from `offset`. 0, or the error code in AX.
  std::uint16_t lock(std::uint16_t handle, std::uint8_t mode, std::uint16_t offset,
                     std::uint16_t length) {
    pc::Registers registers;
    registers.set_ah(0x5C);
    registers.set_al(mode);
    registers.bx = handle;
    registers.dx = offset;
    registers.di = length;
    registers = int21(registers);
    return registers.flag(pc::Flag::carry) ? registers.ax : 0;
  }

  std::uint16_t extended_error() {
    pc::Registers registers;
    registers.set_ah(0x59);
    return int21(registers).ax;
  }

  TempFolder folder_;
  fs::path c_;
  fs::path d_;
  fs::path outside_;
  Program program_;
};

inline bool carry(const pc::Registers& registers) {
  return registers.flag(pc::Flag::carry);
}

}  // namespace doslayer::testing
