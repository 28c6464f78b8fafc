// The sharing modes of 3Dh and 6Ch against SHARE's table of which second open succeeds while a
// first is held: by two handles of one program, and by two programs in two processes on the
// same folder.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <optional>
#include <string>
#include <utility>

#include "dos_fixture.hpp"
#include "pc/dos/dos_sharing.hpp"

namespace doslayer::testing {
namespace {

using pc::Registers;

// SHARE's table: a row per first open, a column per second open, both in the order compat,
// deny all, deny write, deny read, deny none, each reading, writing, both (the open mode is
// sharing * 16 + access). Y the second open succeeds; N it fails; C it fails where DOS would
// also raise a critical error; 1 and 2 it succeeds only when the file is read-only.
constexpr std::array<const char*, 15> share_table{
    "YYY NNN 1NN NNN 1NN",  // compat read
    "YYY NNN NNN NNN NNN",  // compat write
    "YYY NNN NNN NNN NNN",  // compat read and write
    "CCC NNN NNN NNN NNN",  // deny all read
    "CCC NNN NNN NNN NNN",  // deny all write
    "CCC NNN NNN NNN NNN",  // deny all read and write
    "2CC NNN YNN NNN YNN",  // deny write read
    "CCC NNN NNN YNN YNN",  // deny write write
    "CCC NNN NNN NNN YNN",  // deny write read and write
    "CCC NNN NYN NNN NYN",  // deny read read
    "CCC NNN NNN NYN NYN",  // deny read write
    "CCC NNN NNN NNN NYN",  // deny read read and write
    "2CC NNN YYY NNN YYY",  // deny none read
    "CCC NNN NNN YYY YYY",  // deny none write
    "CCC NNN NNN NNN YYY",  // deny none read and write
};

std::uint8_t mode_of(int index) {
  return static_cast<std::uint8_t>((index / 3) << 4 | (index % 3));
}

// Whether the second open succeeds: the table's answer, for a read-only file or not. Between
// two programs, two compatibility-mode opens exclude each other (SHARE lets only one program
// have a file open so), unless both read a read-only file.
bool second_open_succeeds(int first, int second, bool read_only, bool same_program) {
  const char answer =
      share_table[static_cast<std::size_t>(first)][static_cast<std::size_t>(second + second / 3)];
  if (!same_program && first < 3 && second < 3) return read_only && first == 0 && second == 0;
  return answer == 'Y' || ((answer == '1' || answer == '2') && read_only);
}

std::string mode_name(int index) {
  static constexpr std::array<const char*, 5> sharing{"compat", "deny all", "deny write",
                                                      "deny read", "deny none"};
  static constexpr std::array<const char*, 3> access{"read", "write", "read/write"};
  return std::string(sharing[static_cast<std::size_t>(index / 3)]) + " " +
         access[static_cast<std::size_t>(index % 3)];
}

// One program on the folder as C:.
struct Node {
  explicit Node(const fs::path& folder) { machine.map_drive('C', folder); }
  Registers call(Registers registers) {
    machine.interrupt(0x21, registers);
    return registers;
  }
  Registers open(const std::string& name, std::uint8_t mode) {
    put_text(machine, 0x2000, 0, name);
    return call({.ax = static_cast<std::uint16_t>(0x3D00 | mode), .ds = 0x2000});
  }
  void close(std::uint16_t handle) { call({.ax = 0x3E00, .bx = handle}); }
  // 59h: code, class, action, locus.
  std::array<int, 4> extended_error() {
    const Registers registers = call({.ax = 0x5900});
    return {registers.ax, registers.bh(), registers.bl(), registers.ch()};
  }
  pc::Machine machine;
};

constexpr std::array<int, 4> sharing_violation{32, 10, 2, 2};

class Sharing : public ::testing::Test {
 protected:
  Sharing() {
    write_file(folder_.path() / "SHARED.DAT", "0123456789");
    write_file(folder_.path() / "READONLY.DAT", "keep");
    fs::permissions(folder_.path() / "READONLY.DAT",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  TempFolder folder_;
};

TEST_F(Sharing, TwoHandlesOfOneProgramFollowTheTable) {
  Node node(folder_.path());
  for (const bool read_only : {false, true}) {
    const std::string name = read_only ? "READONLY.DAT" : "SHARED.DAT";
    for (int first = 0; first < 15; ++first) {
      // A read-only file opens for reading only; writing is refused before any sharing.
      if (read_only && first % 3 != 0) continue;
      const Registers held = node.open(name, mode_of(first));
      ASSERT_FALSE(carry(held)) << mode_name(first);
      for (int second = 0; second < 15; ++second) {
        if (read_only && second % 3 != 0) continue;
        const std::string what = name + ": " + mode_name(first) + ", then " + mode_name(second);
        const Registers opened = node.open(name, mode_of(second));
        const bool expected = second_open_succeeds(first, second, read_only, true);
        EXPECT_EQ(!carry(opened), expected) << what;
        if (carry(opened)) {
          EXPECT_EQ(opened.ax, 5) << what << ": 3Dh gives access denied";
          EXPECT_EQ(node.extended_error(), sharing_violation) << what;
        } else {
          node.close(opened.ax);
        }
      }
      node.close(held.ax);
    }
  }
}

// A second process serves opens of one file over pipes: 'o' and a mode byte open it (it
// answers 'y' or 'n'), 'c' closes it (it answers 'k'), 'q' ends it.
class OtherProcess {
 public:
  explicit OtherProcess(const fs::path& folder) {
    if (::pipe(to_child_.data()) != 0 || ::pipe(to_parent_.data()) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      close_end(to_child_[1]);
      close_end(to_parent_[0]);
      serve(folder);
    }
    close_end(to_child_[0]);
    close_end(to_parent_[1]);
  }
  // Ends the other process: at once when it is well, after 10 s when it hangs.
  ~OtherProcess() {
    if (child_ > 0) {
      send('q');
      if (!answered()) ::kill(child_, SIGKILL);  // its end closes the pipe, which answers
      int status = 0;
      ::waitpid(child_, &status, 0);
    }
    for (auto* pipe : {&to_child_, &to_parent_}) {
      for (int& fd : *pipe) close_end(fd);
    }
  }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;

  bool started() const { return child_ > 0; }
  // The answer to a request, or none when the other process did not answer within 10 s.
  std::optional<char> ask(char request, std::optional<std::uint8_t> mode = std::nullopt) {
    send(request);
    if (mode) send(static_cast<char>(*mode));
    if (!answered()) return std::nullopt;
    char byte = 0;
    if (::read(to_parent_[0], &byte, 1) != 1) return std::nullopt;
    return byte;
  }
  // Opens `name` (SHARED.DAT or READONLY.DAT) there with `mode`.
  std::optional<char> hold(const std::string& name, std::uint8_t mode) {
    return ask(name == "READONLY.DAT" ? 'r' : 'o', mode);
  }

 private:
  static void close_end(int& fd) {
    if (fd >= 0) ::close(std::exchange(fd, -1));
  }
  void send(char byte) {
    if (::write(to_child_[1], &byte, 1) != 1) return;
  }
  bool answered() {
    pollfd wait{to_parent_[0], POLLIN, 0};
    return ::poll(&wait, 1, 10'000) == 1;
  }
  [[noreturn]] void serve(const fs::path& folder) {
    Node node(folder);
    std::uint16_t handle = 0;
    char request = 0;
    while (::read(to_child_[0], &request, 1) == 1 && request != 'q') {
      char answer = 'k';
      if (request == 'o' || request == 'r') {
        char mode = 0;
        if (::read(to_child_[0], &mode, 1) != 1) break;
        const Registers opened = node.open(request == 'r' ? "READONLY.DAT" : "SHARED.DAT",
                                           static_cast<std::uint8_t>(mode));
        handle = opened.ax;
        answer = carry(opened) ? 'n' : 'y';
      } else if (request == 'c') {
        node.close(handle);
      }
      if (::write(to_parent_[1], &answer, 1) != 1) break;
    }
    ::_exit(0);
  }
  std::array<int, 2> to_child_{-1, -1};
  std::array<int, 2> to_parent_{-1, -1};
  pid_t child_ = -1;
};

TEST_F(Sharing, TwoProcessesFollowTheTable) {
  OtherProcess other(folder_.path());
  ASSERT_TRUE(other.started());
  Node node(folder_.path());
  for (const bool read_only : {false, true}) {
    const std::string name = read_only ? "READONLY.DAT" : "SHARED.DAT";
    for (int first = 0; first < 15; ++first) {
      if (read_only && first % 3 != 0) continue;
      ASSERT_EQ(other.hold(name, mode_of(first)), 'y') << mode_name(first);
      for (int second = 0; second < 15; ++second) {
        if (read_only && second % 3 != 0) continue;
        const std::string what =
            name + ": the other process " + mode_name(first) + ", this one " + mode_name(second);
        const Registers opened = node.open(name, mode_of(second));
        EXPECT_EQ(!carry(opened), second_open_succeeds(first, second, read_only, false)) << what;
        if (carry(opened)) {
          EXPECT_EQ(opened.ax, 5) << what;
          EXPECT_EQ(node.extended_error(), sharing_violation) << what;
        } else {
          node.close(opened.ax);
        }
      }
      ASSERT_EQ(other.ask('c'), 'k');
    }
  }
  // And the other way round: what this process holds keeps the other one out.
  const Registers exclusive = node.open("SHARED.DAT", 0x12);
  ASSERT_FALSE(carry(exclusive));
  EXPECT_EQ(other.hold("SHARED.DAT", 0x40), 'n');
  node.close(exclusive.ax);
  EXPECT_EQ(other.hold("SHARED.DAT", 0x40), 'y') << "closing lets it in";
  EXPECT_EQ(other.ask('c'), 'k');
}

// A program's claims end with its process, as a handle's with its close.
TEST_F(Sharing, AClaimEndsWithItsProcess) {
  Node node(folder_.path());
  {
    OtherProcess other(folder_.path());
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.hold("SHARED.DAT", 0x12), 'y');
    EXPECT_TRUE(carry(node.open("SHARED.DAT", 0x40)));
  }
  const Registers opened = node.open("SHARED.DAT", 0x12);
  EXPECT_FALSE(carry(opened));
}

// Creating a file that is open is an open for reading and writing in compatibility mode (3Ch)
// or in 6Ch's own mode: refused with 32 when a handle's sharing keeps it out, and the file is
// not truncated.
TEST_F(Sharing, CreatesAreOpensAndTruncateNothingTheyMayNotOpen) {
  Node holder(folder_.path());
  Node node(folder_.path());
  const Registers held = holder.open("SHARED.DAT", 0x20);  // read, deny write
  ASSERT_FALSE(carry(held));
  put_text(node.machine, 0x2000, 0, "SHARED.DAT");
  const struct {
    const char* what;
    Registers registers;
    std::uint16_t error;  // in AX
  } cases[] = {
      {"3Ch", {.ax = 0x3C00, .cx = 0, .ds = 0x2000}, 5},
      {"6Ch replace, deny none", {.ax = 0x6C00, .bx = 0x42, .dx = 0x12, .si = 0, .ds = 0x2000}, 32},
      {"6Ch open, read and write",
       {.ax = 0x6C00, .bx = 0x02, .dx = 0x01, .si = 0, .ds = 0x2000},
       32},
  };
  for (const auto& c : cases) {
    const Registers created = node.call(c.registers);
    EXPECT_TRUE(carry(created)) << c.what;
    EXPECT_EQ(created.ax, c.error) << c.what;
    EXPECT_EQ(node.extended_error(), sharing_violation) << c.what;
    EXPECT_EQ(read_file(folder_.path() / "SHARED.DAT"), "0123456789") << c.what;
  }
  // Reading beside the holder is fine, for 6Ch as for 3Dh; a new file is no one else's.
  const Registers reader = node.call({.ax = 0x6C00, .bx = 0x40, .dx = 0x01, .si = 0, .ds = 0x2000});
  EXPECT_FALSE(carry(reader));
  EXPECT_EQ(reader.cx, 1);
  put_text(node.machine, 0x2000, 0, "NEW.DAT");
  const Registers made = node.call({.ax = 0x6C00, .bx = 0x12, .dx = 0x10, .si = 0, .ds = 0x2000});
  ASSERT_FALSE(carry(made));
  EXPECT_TRUE(carry(holder.open("NEW.DAT", 0x40))) << "made exclusive";
  holder.close(held.ax);
  const Registers truncated = node.call({.ax = 0x3C00, .cx = 0, .ds = 0x2000});
  EXPECT_TRUE(carry(truncated)) << "NEW.DAT is still held exclusively by this program";
  put_text(node.machine, 0x2000, 0, "SHARED.DAT");
  node.close(reader.ax);
  EXPECT_FALSE(carry(node.call({.ax = 0x3C00, .cx = 0, .ds = 0x2000}))) << "no one holds it now";
  EXPECT_EQ(read_file(folder_.path() / "SHARED.DAT"), "");
}

// Whether a file is open anywhere, as a delete or rename would ask: a probe from a description
// that holds no claim sees every handle, of this program and of another.
TEST_F(Sharing, AProbeWithoutAClaimSeesEveryOpenHandle) {
  const fs::path file = folder_.path() / "SHARED.DAT";
  const pc::UniqueDescriptor probe(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(probe.valid());
  EXPECT_FALSE(pc::ShareTable::claimed_anywhere(probe.get()));
  Node node(folder_.path());
  for (const std::uint8_t mode : std::array<std::uint8_t, 5>{0x00, 0x01, 0x12, 0x40, 0x41}) {
    const Registers opened = node.open("SHARED.DAT", mode);
    ASSERT_FALSE(carry(opened));
    EXPECT_TRUE(pc::ShareTable::claimed_anywhere(probe.get())) << std::hex << int{mode};
    node.close(opened.ax);
    EXPECT_FALSE(pc::ShareTable::claimed_anywhere(probe.get())) << std::hex << int{mode};
  }
  OtherProcess other(folder_.path());
  ASSERT_TRUE(other.started());
  ASSERT_EQ(other.hold("SHARED.DAT", 0x20), 'y');
  EXPECT_TRUE(pc::ShareTable::claimed_anywhere(probe.get())) << "another process has it open";
  ASSERT_EQ(other.ask('c'), 'k');
  EXPECT_FALSE(pc::ShareTable::claimed_anywhere(probe.get()));
}

TEST_F(Sharing, SharingModesFiveToSevenAreInvalidAccessCodes) {
  Node node(folder_.path());
  for (const int mode : {0x50, 0x62, 0x71, 0xD0}) {
    const Registers opened = node.open("SHARED.DAT", static_cast<std::uint8_t>(mode));
    EXPECT_TRUE(carry(opened)) << std::hex << mode;
    EXPECT_EQ(opened.ax, 12) << std::hex << mode;
    put_text(node.machine, 0x2000, 0, "SHARED.DAT");
    const Registers extended = node.call(
        {.ax = 0x6C00, .bx = static_cast<std::uint16_t>(mode), .dx = 0x01, .si = 0, .ds = 0x2000});
    EXPECT_EQ(extended.ax, 12) << std::hex << mode;
  }
  // The inherit bit (7) changes nothing.
  const Registers inherited = node.open("SHARED.DAT", 0x92);
  ASSERT_FALSE(carry(inherited));
  EXPECT_TRUE(carry(node.open("SHARED.DAT", 0x40)));
}

}  // namespace
}  // namespace doslayer::testing
