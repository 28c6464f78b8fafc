// Confinement against a hostile host: folders and files swapped for symbolic links by another
// thread while DOS calls run (with openat2 and with the openat fallback), the drive's own folder
// replaced by a link after mapping, links refused at mapping time, and names DOS cannot see
// (FIFOs, sockets). Nothing outside the drive may change or even be opened: the tree outside is
// snapshotted before and after, and an inotify watch on it reports any open, read or change.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "dos_fixture.hpp"
#include "pc/dos/host_folder.hpp"

namespace doslayer::testing {
namespace {

using pc::Registers;

// Every entry below `root` with its type, mode, size, modification time and content.
std::map<std::string, std::string> detailed_snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat status {};
    ::lstat(entry.path().c_str(), &status);
    std::string line = std::to_string(status.st_mode) + " " + std::to_string(status.st_size) + " " +
                       std::to_string(status.st_mtim.tv_sec) + "." +
                       std::to_string(status.st_mtim.tv_nsec);
    if (S_ISREG(status.st_mode)) line += " " + read_file(entry.path());
    tree[fs::relative(entry.path(), root).string()] = line;
  }
  return tree;
}

// An inotify watch on a folder and its subfolders that records whether anything in them was
// opened, read, written, re-stamped, created, removed or moved.
class Canary {
 public:
  explicit Canary(const fs::path& root) : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    const std::uint32_t events = IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CREATE |
                                 IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF;
    ::inotify_add_watch(descriptor_, root.c_str(), events);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_directory() && !entry.is_symlink()) {
        ::inotify_add_watch(descriptor_, entry.path().c_str(), events);
      }
    }
    this->events();  // the walk above opened the folders itself
  }
  ~Canary() { ::close(descriptor_); }
  Canary(const Canary&) = delete;
  Canary& operator=(const Canary&) = delete;

  // How many events came since the watch was set.
  int events() const {
    alignas(inotify_event) char buffer[4096];
    int count = 0;
    for (;;) {
      const ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
      if (got <= 0) return count;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int descriptor_;
};

// The drive holds SUB\ (FILE.TXT, A.TXT) and TOP.TXT; OUTSIDE\ beside it holds the same shape
// (SUB\FILE.TXT, SUB\A.TXT, TOP.TXT), so that any call led outside would succeed there and show.
class ConfinementRace : public DosFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    write_file(c_ / "SUB" / "FILE.TXT", "inside");
    write_file(c_ / "SUB" / "A.TXT", "a");
    write_file(c_ / "TOP.TXT", "top");
    write_file(outside_ / "SUB" / "FILE.TXT", "outside");
    write_file(outside_ / "SUB" / "A.TXT", "outside a");
    write_file(outside_ / "TOP.TXT", "outside top");
    fs::create_directory_symlink(outside_ / "SUB", c_ / "SUBLINK");
    fs::create_symlink("../outside/TOP.TXT", c_ / "TOPLINK");
    pc::allow_openat2(GetParam());
  }
  void TearDown() override { pc::allow_openat2(true); }

  // Registers for a call with DS:DX at `path` (and ES:DI at `second` for 56h).
  Registers call(std::uint8_t function, std::uint8_t al, const std::string& path,
                 std::uint16_t cx = 0, const std::string& second = "") {
    Registers registers;
    registers.set_ah(function);
    registers.set_al(al);
    registers.cx = cx;
    registers.ds = 0x2000;
    registers.dx = put(path);
    registers.es = 0x2000;
    registers.di = put(second, 0x0200);
    return int21(registers);
  }

  // One round of every kind of call below the swapped names.
  void round() {
    auto opened = call(0x3D, 2, "SUB\\FILE.TXT");
    if (!carry(opened)) {
      handle_call(0x3F, opened.ax, 0, 16, 0);
      handle_call(0x40, opened.ax, 0, 2, 0);
      handle_call(0x57, opened.ax, 1, 0x0000, 0x0021);  // 1980-01-01
      handle_call(0x3E, opened.ax);
    }
    const auto created = call(0x3C, 0, "SUB\\NEW.TXT");
    if (!carry(created)) {
      handle_call(0x40, created.ax, 0, 4, 0);
      handle_call(0x3E, created.ax);
    }
    call(0x41, 0, "SUB\\NEW.TXT");
    call(0x41, 0, "SUB\\A.TXT");
    const auto remade = call(0x3C, 0, "SUB\\A.TXT");
    if (!carry(remade)) handle_call(0x3E, remade.ax);
    call(0x39, 0, "SUB\\NEWDIR");
    call(0x3A, 0, "SUB\\NEWDIR");
    call(0x43, 1, "SUB\\FILE.TXT", 0x01);
    call(0x43, 1, "SUB\\FILE.TXT", 0x20);
    call(0x43, 1, "TOP.TXT", 0x01);
    call(0x43, 1, "TOP.TXT", 0x20);
    const auto top = call(0x3D, 0, "TOP.TXT");
    if (!carry(top)) {
      handle_call(0x3F, top.ax, 0, 16, 0);
      handle_call(0x3E, top.ax);
    }
    call(0x56, 0, "SUB\\FILE.TXT", 0, "SUB\\MOVED.TXT");
    call(0x56, 0, "SUB\\MOVED.TXT", 0, "SUB\\FILE.TXT");
    call(0x4E, 0, "SUB\\*.*", 0x10);
    call(0x3B, 0, "SUB");
    call(0x3B, 0, "\\");
  }
};

TEST_P(ConfinementRace, NamesSwappedForLinksNeverLeadOutside) {
  const auto before = detailed_snapshot(outside_);
  const Canary canary(outside_);
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  // Another process's view: the folder and the file swapped with links in a loop.
  std::thread swapper([&] {
    const fs::path sub = c_ / "SUB";
    const fs::path sub_link = c_ / "SUBLINK";
    const fs::path top = c_ / "TOP.TXT";
    const fs::path top_link = c_ / "TOPLINK";
    while (!stop) {
      ::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, sub_link.c_str(), RENAME_EXCHANGE);
      ::renameat2(AT_FDCWD, top.c_str(), AT_FDCWD, top_link.c_str(), RENAME_EXCHANGE);
      ++swaps;
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  int rounds = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    round();
    ++rounds;
  }
  stop = true;
  swapper.join();
  EXPECT_GT(rounds, 10);
  EXPECT_GT(swaps, 10);
  EXPECT_EQ(canary.events(), 0) << "something outside the drive was opened or changed";
  EXPECT_EQ(detailed_snapshot(outside_), before);
  // The drive itself still works once the host stops.
  if (fs::is_symlink(c_ / "SUB")) {
    ::renameat2(AT_FDCWD, (c_ / "SUB").c_str(), AT_FDCWD, (c_ / "SUBLINK").c_str(),
                RENAME_EXCHANGE);
  }
  write_file(c_ / "SUB" / "LAST.TXT", "last");
  EXPECT_FALSE(carry(call(0x3D, 0, "SUB\\LAST.TXT")));
  EXPECT_TRUE(carry(call(0x3D, 0, "SUBLINK\\A.TXT")));
}

INSTANTIATE_TEST_SUITE_P(Walks, ConfinementRace, ::testing::Values(true, false),
                         [](const auto& test) {
                           return std::string(test.param ? "openat2" : "openat_fallback");
                         });

TEST_F(DosFixture, TheDriveStaysOnItsFolderWhenTheFolderIsReplacedByALink) {
  const auto before = detailed_snapshot(outside_);
  const Canary canary(outside_);
  const fs::path moved = folder_.path() / "c-moved";
  fs::rename(c_, moved);
  fs::create_directory_symlink(outside_, c_);
  Registers registers;
  registers.set_ah(0x3C);
  registers.ds = 0x2000;
  registers.dx = put("NEW.TXT");
  registers = int21(registers);
  ASSERT_FALSE(carry(registers));
  handle_call(0x3E, registers.ax);
  EXPECT_FALSE(carry(path_call(0x39, "NEWDIR")));
  EXPECT_FALSE(carry(path_call(0x43, "FILE.TXT", 1, 0x01)));
  EXPECT_EQ(canary.events(), 0);
  EXPECT_EQ(detailed_snapshot(outside_), before);
  // The calls acted on the folder the drive was mapped onto, wherever it now is.
  EXPECT_TRUE(fs::exists(moved / "NEW.TXT"));
  EXPECT_TRUE(fs::is_directory(moved / "NEWDIR"));
}

TEST(DosDrives, AFolderWhoseNameIsALinkIsRefusedWhenMapped) {
  TempFolder folder;
  fs::create_directories(folder.path() / "real");
  fs::create_directory_symlink(folder.path() / "real", folder.path() / "link");
  pc::Machine machine;
  for (const std::string given : {"link", "link/", "link//"}) {
    try {
      machine.map_drive('C', (folder.path() / given).string());
      ADD_FAILURE() << given << " was mapped";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find("symbolic link"), std::string::npos) << given;
    }
  }
  // A link above the folder is fine: only the folder's own name is the drive's.
  fs::create_directories(folder.path() / "real" / "inner");
  machine.map_drive('C', folder.path() / "link" / "inner");
}

// Host entries DOS can neither see nor open: refused with 5 by every door, left out of
// searches, and never removed.
TEST_F(DosFixture, FifosAndSocketsAreNeitherShownNorTouched) {
  ASSERT_EQ(::mkfifo((c_ / "PIPE").c_str(), 0666), 0);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (c_ / "SOCK").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  struct Door {
    std::uint8_t function;
    std::uint8_t al;
    std::uint16_t returned;
  };
  for (const std::string name : {"PIPE", "SOCK"}) {
    for (const Door door : {Door{0x41, 0, 5}, Door{0x3D, 0, 5}, Door{0x3D, 2, 5}, Door{0x3C, 0, 5},
                            Door{0x43, 0, 5}, Door{0x43, 1, 5}}) {
      const auto registers = path_call(door.function, name, door.al, 0x20);
      EXPECT_TRUE(carry(registers)) << name << " " << int(door.function);
      EXPECT_EQ(registers.ax, door.returned) << name << " " << int(door.function);
      EXPECT_EQ(extended_error(), 5) << name << " " << int(door.function);
    }
    EXPECT_TRUE(carry(path_call(0x4E, name, 0, 0x16))) << name;
    EXPECT_TRUE(fs::exists(fs::symlink_status(c_ / name))) << name;
  }
  ::close(socket);
}

}  // namespace
}  // namespace doslayer::testing
