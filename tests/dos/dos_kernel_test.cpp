// The emulated DOS through INT 21h over real temporary folders: error codes and their
// substitution, confinement against hostile paths, handles, devices, locks (also between two
// processes), stamps, directory searches and free space.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "dos_fixture.hpp"
#include "pc/dos/dos_filesystem.hpp"
#include "pc/dos/dos_names.hpp"
#include "pc/dos/host_folder.hpp"

namespace doslayer::testing {
namespace {

using pc::Registers;

// ---- error codes: what AX says and what function 59h says ----

enum class HandleKind { none, read_only_file, bad };

struct ErrorCase {
  const char* what;
  std::uint8_t function;
  std::uint8_t al;
  std::string path;
  std::string second_path;  // 56h: the new name
  HandleKind handle;
  std::uint16_t returned;  // AX
  std::uint16_t real;      // function 59h
};

class DosErrors : public DosFixture, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(DosErrors, ReturnTheListedCodeAndKeepTheRealOne) {
  const ErrorCase& c = GetParam();
  const auto before = snapshot(folder_.path());
  Registers registers;
  registers.set_ah(c.function);
  registers.set_al(c.al);
  registers.ds = 0x2000;
  registers.dx = put(c.path);
  registers.es = 0x2000;
  registers.di = put(c.second_path, 0x0200);
  if (c.function == 0x5C) registers.di = 0;  // length 0 for the lock cases
  if (c.handle == HandleKind::read_only_file) registers.bx = open("FILE.TXT", 0);
  if (c.handle == HandleKind::bad) registers.bx = 99;
  if (c.function == 0x36 || c.function == 0x47) registers.set_dl(17);  // Q:, not mapped
  if (c.function == 0x4E) registers.cx = 0;
  if (c.function == 0x43 && c.al == 1) registers.cx = 0x10;
  registers = int21(registers);
  EXPECT_TRUE(carry(registers)) << c.what;
  EXPECT_EQ(registers.ax, c.returned) << c.what;
  EXPECT_EQ(extended_error(), c.real) << c.what;
  EXPECT_EQ(snapshot(folder_.path()), before) << c.what << ": a failed call changed the host";
}

INSTANTIATE_TEST_SUITE_P(
    Table, DosErrors,
    ::testing::Values(
        ErrorCase{"mkdir existing", 0x39, 0, "\\DIR", "", HandleKind::none, 5, 5},
        ErrorCase{"mkdir missing parent", 0x39, 0, "\\NOPE\\NEW", "", HandleKind::none, 3, 3},
        ErrorCase{"mkdir on a bad drive", 0x39, 0, "Q:\\NEW", "", HandleKind::none, 3, 3},
        ErrorCase{"mkdir a device", 0x39, 0, "NUL", "", HandleKind::none, 5, 5},
        ErrorCase{"rmdir non-empty", 0x3A, 0, "\\DIR", "", HandleKind::none, 5, 5},
        ErrorCase{"rmdir the root", 0x3A, 0, "\\", "", HandleKind::none, 16, 16},
        ErrorCase{"rmdir missing", 0x3A, 0, "\\NOPE", "", HandleKind::none, 3, 3},
        ErrorCase{"rmdir dot at the root", 0x3A, 0, ".", "", HandleKind::none, 16, 16},
        ErrorCase{"rmdir a file", 0x3A, 0, "FILE.TXT", "", HandleKind::none, 5, 5},
        ErrorCase{"rmdir on a bad drive", 0x3A, 0, "Q:\\DIR", "", HandleKind::none, 3, 3},
        ErrorCase{"chdir missing", 0x3B, 0, "\\NOPE", "", HandleKind::none, 3, 3},
        ErrorCase{"chdir to a file", 0x3B, 0, "FILE.TXT", "", HandleKind::none, 3, 5},
        ErrorCase{"chdir above the root", 0x3B, 0, "..", "", HandleKind::none, 3, 3},
        ErrorCase{"chdir bad drive", 0x3B, 0, "Q:\\", "", HandleKind::none, 3, 3},
        ErrorCase{"chdir empty path", 0x3B, 0, "", "", HandleKind::none, 3, 3},
        ErrorCase{"create in missing dir", 0x3C, 0, "\\NOPE\\NEW.TXT", "", HandleKind::none, 3, 3},
        ErrorCase{"create over read-only", 0x3C, 0, "READONLY.TXT", "", HandleKind::none, 5, 5},
        ErrorCase{"create over a dir", 0x3C, 0, "DIR", "", HandleKind::none, 5, 5},
        ErrorCase{"create a bad name", 0x3C, 0, "A*B.TXT", "", HandleKind::none, 3, 3},
        ErrorCase{"create on a bad drive", 0x3C, 0, "Q:NEW.TXT", "", HandleKind::none, 3, 3},
        ErrorCase{"open missing", 0x3D, 0, "NOPE.TXT", "", HandleKind::none, 2, 2},
        ErrorCase{"open in missing dir", 0x3D, 0, "\\NOPE\\A.TXT", "", HandleKind::none, 3, 3},
        ErrorCase{"open a dir", 0x3D, 0, "DIR", "", HandleKind::none, 5, 5},
        ErrorCase{"open bad access", 0x3D, 3, "FILE.TXT", "", HandleKind::none, 12, 12},
        ErrorCase{"open read-only for writing", 0x3D, 2, "READONLY.TXT", "", HandleKind::none, 5,
                  5},
        ErrorCase{"open on a bad drive", 0x3D, 0, "Q:FILE.TXT", "", HandleKind::none, 3, 3},
        ErrorCase{"open with a star", 0x3D, 0, "FILE.*", "", HandleKind::none, 2, 2},
        ErrorCase{"open with a question mark", 0x3D, 0, "F?LE.TXT", "", HandleKind::none, 2, 2},
        ErrorCase{"open a wildcard in a missing dir", 0x3D, 0, "\\NOPE\\*.TXT", "",
                  HandleKind::none, 3, 3},
        ErrorCase{"open a wildcard folder", 0x3D, 0, "D*\\INNER.TXT", "", HandleKind::none, 3, 3},
        ErrorCase{"close bad handle", 0x3E, 0, "", "", HandleKind::bad, 6, 6},
        ErrorCase{"read bad handle", 0x3F, 0, "", "", HandleKind::bad, 6, 6},
        ErrorCase{"write a read-only handle", 0x40, 0, "", "", HandleKind::read_only_file, 5, 5},
        ErrorCase{"delete missing", 0x41, 0, "NOPE.TXT", "", HandleKind::none, 2, 2},
        ErrorCase{"delete a dir", 0x41, 0, "DIR", "", HandleKind::none, 5, 5},
        ErrorCase{"delete read-only", 0x41, 0, "READONLY.TXT", "", HandleKind::none, 5, 5},
        ErrorCase{"delete a device", 0x41, 0, "CON", "", HandleKind::none, 5, 5},
        ErrorCase{"delete in missing dir", 0x41, 0, "\\NOPE\\A", "", HandleKind::none, 3, 3},
        ErrorCase{"delete on a bad drive", 0x41, 0, "Q:FILE.TXT", "", HandleKind::none, 3, 3},
        ErrorCase{"seek bad handle", 0x42, 0, "", "", HandleKind::bad, 6, 6},
        ErrorCase{"seek bad origin", 0x42, 3, "", "", HandleKind::read_only_file, 1, 1},
        ErrorCase{"seek bad origin, bad handle", 0x42, 3, "", "", HandleKind::bad, 6, 6},
        ErrorCase{"attributes missing", 0x43, 0, "NOPE.TXT", "", HandleKind::none, 2, 2},
        ErrorCase{"attributes on a bad drive", 0x43, 0, "Q:FILE.TXT", "", HandleKind::none, 3, 3},
        ErrorCase{"attributes bad subfunction", 0x43, 2, "FILE.TXT", "", HandleKind::none, 1, 1},
        ErrorCase{"attributes set directory bit", 0x43, 1, "FILE.TXT", "", HandleKind::none, 5, 5},
        ErrorCase{"current dir of a bad drive", 0x47, 0, "", "", HandleKind::none, 15, 15},
        ErrorCase{"find nothing", 0x4E, 0, "*.XYZ", "", HandleKind::none, 18, 18},
        ErrorCase{"find no such name", 0x4E, 0, "NOPE.TXT", "", HandleKind::none, 18, 18},
        ErrorCase{"find on a bad drive", 0x4E, 0, "Q:*.*", "", HandleKind::none, 3, 3},
        ErrorCase{"find in missing dir", 0x4E, 0, "\\NOPE\\*.*", "", HandleKind::none, 3, 3},
        ErrorCase{"rename across drives", 0x56, 0, "FILE.TXT", "D:\\FILE.TXT", HandleKind::none, 17,
                  17},
        ErrorCase{"rename onto existing", 0x56, 0, "FILE.TXT", "READONLY.TXT", HandleKind::none, 5,
                  5},
        ErrorCase{"rename missing", 0x56, 0, "NOPE.TXT", "NEW.TXT", HandleKind::none, 2, 2},
        ErrorCase{"rename from a bad drive", 0x56, 0, "Q:FILE.TXT", "NEW.TXT", HandleKind::none, 3,
                  3},
        ErrorCase{"rename to a bad drive", 0x56, 0, "FILE.TXT", "Q:NEW.TXT", HandleKind::none, 3,
                  3},
        ErrorCase{"rename dir elsewhere", 0x56, 0, "EMPTY", "DIR\\EMPTY", HandleKind::none, 5, 5},
        ErrorCase{"stamp bad handle", 0x57, 0, "", "", HandleKind::bad, 6, 6},
        ErrorCase{"stamp bad subfunction", 0x57, 2, "", "", HandleKind::read_only_file, 1, 1},
        ErrorCase{"lock bad mode", 0x5C, 2, "", "", HandleKind::bad, 1, 1},
        ErrorCase{"lock bad handle", 0x5C, 0, "", "", HandleKind::bad, 6, 6},
        ErrorCase{"lock length 0", 0x5C, 0, "", "", HandleKind::read_only_file, 33, 33}),
    [](const auto& test) {
      std::string name = test.param.what;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(ExtendedError, ClassActionAndLocusFollowMsDos) {
  struct Row {
    pc::DosError error;
    std::uint8_t error_class, action, locus;
  };
  using E = pc::DosError;
  for (const Row& row : {Row{E::file_not_found, 8, 3, 2}, Row{E::path_not_found, 8, 3, 2},
                         Row{E::invalid_drive, 8, 3, 2}, Row{E::no_more_files, 8, 3, 2},
                         Row{E::access_denied, 3, 3, 2}, Row{E::current_directory, 3, 3, 2},
                         Row{E::invalid_function, 7, 4, 1}, Row{E::invalid_handle, 7, 4, 1},
                         Row{E::lock_violation, 10, 2, 2}, Row{E::sharing_violation, 10, 2, 2},
                         Row{E::too_many_open_files, 1, 4, 1},
                         Row{E::sharing_buffer_overflow, 1, 4, 2}, Row{E::file_exists, 12, 3, 2}}) {
    const auto info = pc::extended_error_of(row.error);
    EXPECT_EQ(info.code, pc::code_of(row.error));
    EXPECT_EQ(info.error_class, row.error_class) << info.code;
    EXPECT_EQ(info.action, row.action) << info.code;
    EXPECT_EQ(info.locus, row.locus) << info.code;
  }
}

TEST_F(DosFixture, FunctionFiftyNineReportsTheLastFailureAndSuccessKeepsIt) {
  EXPECT_EQ(extended_error(), 0);
  path_call(0x3D, "NOPE.TXT");
  open("FILE.TXT");  // succeeds
  Registers registers;
  registers.set_ah(0x59);
  registers = int21(registers);
  EXPECT_EQ(registers.ax, 2);
  EXPECT_EQ(registers.bh(), 8);
  EXPECT_EQ(registers.bl(), 3);
  EXPECT_EQ(registers.ch(), 2);
}

TEST_F(DosFixture, RemovingTheCurrentDirectoryOfAnyDriveIsRefused) {
  ASSERT_FALSE(carry(path_call(0x3B, "D:\\DATA")));
  const auto registers = path_call(0x3A, "D:\\DATA");
  EXPECT_TRUE(carry(registers));
  EXPECT_EQ(registers.ax, 16);
  EXPECT_TRUE(fs::is_directory(d_ / "DATA"));
  EXPECT_FALSE(carry(path_call(0x3A, "EMPTY")));
  EXPECT_FALSE(fs::exists(c_ / "EMPTY"));
}

// ---- confinement ----

class HostilePaths : public DosFixture, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    fs::create_directory_symlink(outside_, c_ / "OUTLINK");
    fs::create_symlink(outside_ / "SECRET.TXT", c_ / "FILELINK.TXT");
    fs::create_directory_symlink(folder_.path() / "c2", c_ / "SIBLINK");
    fs::create_symlink(folder_.path() / "nowhere", c_ / "DANGLING");
    fs::create_directory_symlink("../outside", c_ / "RELLINK");
    fs::create_directory_symlink("../../outside", c_ / "DIR" / "UPLINK");
    fs::create_symlink("../c/../outside/SECRET.TXT", c_ / "DIR" / "WINDING.TXT");
  }
  std::string resolve_placeholders(std::string path) const {
    const std::string marker = "@ROOT@";
    if (const auto at = path.find(marker); at != std::string::npos) {
      path.replace(at, marker.size(), folder_.path().string());
    }
    return path;
  }
};

TEST_P(HostilePaths, ReachNothingOutsideTheDrive) {
  const std::string path = resolve_placeholders(GetParam());
  const auto before = snapshot(folder_.path());
  const std::string secret = "secret";
  // Every way in: open for reading and writing, create, delete, make and remove a directory,
  // change into it, rename to and from it, attributes, search.
  const auto opened = path_call(0x3D, path, 2);
  EXPECT_TRUE(carry(opened)) << path;
  EXPECT_TRUE(carry(path_call(0x3D, path, 0))) << path;
  EXPECT_TRUE(carry(path_call(0x3C, path))) << path;
  EXPECT_TRUE(carry(path_call(0x41, path))) << path;
  EXPECT_TRUE(carry(path_call(0x39, path))) << path;
  EXPECT_TRUE(carry(path_call(0x3A, path))) << path;
  EXPECT_TRUE(carry(path_call(0x3B, path))) << path;
  EXPECT_TRUE(carry(path_call(0x43, path, 1, 0))) << path;
  Registers rename;
  rename.set_ah(0x56);
  rename.ds = 0x2000;
  rename.dx = put("FILE.TXT");
  rename.es = 0x2000;
  rename.di = put(path, 0x0200);
  EXPECT_TRUE(carry(int21(rename))) << path;
  rename.dx = put(path);
  rename.di = put("MOVED.TXT", 0x0200);
  EXPECT_TRUE(carry(int21(rename))) << path;
  EXPECT_EQ(snapshot(folder_.path()), before) << path;
  EXPECT_EQ(read_file(outside_ / "SECRET.TXT"), secret);
  // The current directory stays at the root.
  std::array<std::uint8_t, 64> directory{};
  Registers get;
  get.set_ah(0x47);
  get.ds = 0x3000;
  get.si = 0;
  int21(get);
  machine().read_block(0x3000, 0, directory);
  EXPECT_EQ(directory[0], 0) << path;
}

INSTANTIATE_TEST_SUITE_P(Table, HostilePaths,
                         ::testing::Values(
                             "..\\OUTSIDE\\SECRET.TXT", "\\..\\OUTSIDE\\SECRET.TXT",
                             "C:..\\..\\OUTSIDE\\SECRET.TXT", "C:..",
                             "..\\..\\..\\..\\..\\..\\..\\ETC\\PASSWD",
                             "DIR\\..\\..\\OUTSIDE\\SECRET.TXT", "DIR/..\\../OUTSIDE/SECRET.TXT",
                             "/../outside/secret.txt", "\\\\..\\..", "DIR\\\\..\\..",
                             "@ROOT@/outside/secret.txt", "C:@ROOT@/outside/secret.txt",
                             "/etc/passwd", "\\..\\C2\\X.TXT", std::string(200, 'A'),
                             "\\" +
                                 [] {
                                   std::string deep;
                                   for (int i = 0; i < 60; ++i) deep += "A\\";
                                   return deep;
                                 }() +
                                 "X.TXT",
                             "SE\x01"
                             "CRET.TXT",
                             "OUT\x1BLINK", "FILE.TXT\x7F", "OUTLINK\\SECRET.TXT", "OUTLINK",
                             "FILELINK.TXT", "SIBLINK\\X.TXT", "SIBLINK", "DANGLING",
                             "C:\\OUTLINK\\..\\OUTLINK", "...", "RELLINK\\SECRET.TXT", "RELLINK",
                             "DIR\\UPLINK\\SECRET.TXT", "DIR\\UPLINK", "DIR\\WINDING.TXT"));

TEST_F(DosFixture, EmbeddedNulEndsThePathAsDosReadsIt) {
  fs::create_directory_symlink(outside_, c_ / "OUTLINK");
  // DOS reads up to the NUL: "OUTLINK", which resolves outside and is refused.
  const std::string path("OUTLINK\0\\..\\FILE.TXT", 20);
  for (std::size_t i = 0; i < path.size(); ++i) {
    machine().write_byte(0x2000, static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(path[i]));
  }
  machine().write_byte(0x2000, static_cast<std::uint16_t>(path.size()), 0);
  Registers registers;
  registers.set_ah(0x3B);
  registers.ds = 0x2000;
  registers.dx = 0;
  registers = int21(registers);
  EXPECT_TRUE(carry(registers));
  EXPECT_EQ(extended_error(), 5);
}

// Relative links, and links that wind out and back in, work while they stay inside.
TEST_F(DosFixture, RelativeLinksInsideTheDriveWork) {
  fs::create_directory_symlink("../DIR", c_ / "EMPTY" / "BACK");
  fs::create_symlink("../c/FILE.TXT", c_ / "DIR" / "WOUND.TXT");  // ".." of the drive: refused
  fs::create_symlink("../FILE.TXT", c_ / "DIR" / "UP.TXT");
  const std::uint16_t handle = open("EMPTY\\BACK\\INNER.TXT");
  std::array<std::uint8_t, 5> bytes{};
  handle_call(0x3F, handle, 0, 5, 0);
  machine().read_block(0x3000, 0, bytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "inner");
  EXPECT_EQ(path_call(0x43, "DIR\\UP.TXT").cx, 0x20);
  EXPECT_TRUE(carry(path_call(0x3D, "DIR\\WOUND.TXT")));
  EXPECT_EQ(extended_error(), 5);
}

// Without openat2 no walk can follow a link and stay confined against a concurrent rename, so
// every link is refused.
TEST_F(DosFixture, WithoutOpenat2EveryLinkIsRefused) {
  fs::create_directory_symlink(c_ / "DIR", c_ / "INLINK");
  pc::allow_openat2(false);
  const auto registers = path_call(0x3D, "INLINK\\INNER.TXT");
  const auto inner = path_call(0x3D, "DIR\\INNER.TXT");
  pc::allow_openat2(true);
  EXPECT_TRUE(carry(registers));
  EXPECT_EQ(registers.ax, 5);
  EXPECT_EQ(extended_error(), 5);  // kept through the successful open after it
  EXPECT_FALSE(carry(inner));
}

TEST_F(DosFixture, LinksThatStayInsideTheDriveWork) {
  fs::create_directory_symlink(c_ / "DIR", c_ / "INLINK");
  const std::uint16_t handle = open("INLINK\\INNER.TXT");
  std::array<std::uint8_t, 5> bytes{};
  handle_call(0x3F, handle, 0, 5, 0);
  machine().read_block(0x3000, 0, bytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "inner");
  EXPECT_FALSE(carry(path_call(0x3B, "INLINK")));
  // Deleting through a link name removes the link, never the file it points at.
  fs::create_symlink(c_ / "FILE.TXT", c_ / "ALIAS.TXT");
  EXPECT_FALSE(carry(path_call(0x41, "\\ALIAS.TXT")));
  EXPECT_TRUE(fs::exists(c_ / "FILE.TXT"));
}

TEST_F(DosFixture, DeviceNamesNeverBecomeHostFiles) {
  const auto before = snapshot(folder_.path());
  for (const std::string name : {"CON", "NUL", "nul.txt", "PRN", "AUX", "COM1", "COM4.DAT", "LPT1",
                                 "LPT3.X", "CLOCK$", "DIR\\PRN", "\\DIR\\NUL.BAK"}) {
    for (const int function : {0x3C, 0x3D}) {
      const auto registers = path_call(static_cast<std::uint8_t>(function), name, 2);
      ASSERT_FALSE(carry(registers)) << name;
      const std::uint16_t handle = registers.ax;
      EXPECT_GE(handle, 5) << name;
      for (std::uint16_t i = 0; i < 4; ++i) machine().write_byte(0x3000, i, 'x');
      // A printer device with no printer attached refuses the bytes (docs/dos.md, Printers);
      // the other devices take them.
      const std::string base = name.substr(name.rfind('\\') + 1);
      const bool printer = pc::printer_port_of(pc::dos_device_name(base).value()) >= 0;
      const pc::Registers written = handle_call(0x40, handle, 0, 4, 0);
      EXPECT_EQ(carry(written), printer) << name;
      EXPECT_EQ(written.ax, printer ? 29 : 4) << name;
      EXPECT_FALSE(carry(handle_call(0x3E, handle))) << name;
    }
    EXPECT_TRUE(carry(path_call(0x41, name))) << name;
    EXPECT_TRUE(carry(path_call(0x39, name))) << name;
  }
  // A device in a folder that does not exist is not there.
  EXPECT_TRUE(carry(path_call(0x3D, "\\NOPE\\NUL")));
  EXPECT_EQ(snapshot(folder_.path()), before);
}

// ---- names ----

TEST(DosNames, HostNamesGetDosNamesOrAliases) {
  const std::vector<std::string> host{"readme.txt",   "README.TXT", "Long File Name.text",
                                      "con.txt",      ".bashrc",    "a.b.c",
                                      "LONGFI~1.TEX", "x",          "naïve.txt"};
  const auto names = pc::dos_names_of(host);
  const std::map<std::string, std::string> expected{
      {"readme.txt", "README~1.TXT"},
      {"README.TXT", "README.TXT"},
      {"Long File Name.text", "LONGFI~2.TEX"},  // ~1 is a real name in this folder
      {"con.txt", "CON~1.TXT"},
      {".bashrc", "BASHRC~1"},
      {"a.b.c", "AB~1.C"},
      {"LONGFI~1.TEX", "LONGFI~1.TEX"},
      {"x", "X"},
      {"naïve.txt", "NAVE~1.TXT"}};
  for (std::size_t i = 0; i < host.size(); ++i) {
    EXPECT_EQ(names[i], expected.at(host[i])) << host[i];
  }
}

TEST_F(DosFixture, AliasesOpenTheirHostFilesAndNewNamesAreUpperCase) {
  write_file(c_ / "Long Name.html", "long");
  const std::uint16_t handle = open("longna~1.htm");
  handle_call(0x3F, handle, 0, 4, 0);
  std::array<std::uint8_t, 4> bytes{};
  machine().read_block(0x3000, 0, bytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "long");
  EXPECT_FALSE(carry(path_call(0x3C, "new.txt")));
  EXPECT_FALSE(carry(path_call(0x39, "subdir")));
  EXPECT_TRUE(fs::exists(c_ / "NEW.TXT"));
  EXPECT_TRUE(fs::is_directory(c_ / "SUBDIR"));
  // Names are compared without regard to case.
  write_file(c_ / "lower.txt", "l");
  open("LOWER.TXT");
  open("c:\\Lower.Txt");
}

// ---- handles and data ----

TEST_F(DosFixture, HandlesRunFromFiveToTheLimit) {
  std::vector<std::uint16_t> handles;
  for (int i = 0; i < 15; ++i) handles.push_back(open("FILE.TXT"));
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  const auto refused = path_call(0x3D, "FILE.TXT");
  EXPECT_TRUE(carry(refused));
  EXPECT_EQ(refused.ax, 4);
  // A create that finds no free handle does not truncate the file first.
  const auto create = path_call(0x3C, "FILE.TXT");
  EXPECT_EQ(create.ax, 4);
  EXPECT_EQ(read_file(c_ / "FILE.TXT"), "hello, world");
  handle_call(0x3E, 9);
  EXPECT_EQ(open("FILE.TXT"), 9);
}

TEST_F(DosFixture, ReadWriteSeekThroughEmulatedMemory) {
  const std::uint16_t handle = path_call(0x3C, "OUT.DAT").ax;
  const std::string text = "0123456789";
  for (std::size_t i = 0; i < text.size(); ++i) {
    machine().write_byte(0x3000, static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(text[i]));
  }
  EXPECT_EQ(handle_call(0x40, handle, 0, 10, 0).ax, 10);
  // Seek to 4 from the start, read three bytes.
  auto moved = handle_call(0x42, handle, 0, 0, 4);
  EXPECT_EQ(moved.ax, 4);
  EXPECT_EQ(moved.dx, 0);
  const auto got = handle_call(0x3F, handle, 0, 3, 0x100);
  EXPECT_EQ(got.ax, 3);
  EXPECT_EQ(machine().read_byte(0x3000, 0x100), '4');
  EXPECT_EQ(machine().read_byte(0x3000, 0x102), '6');
  // From the end, back 2.
  moved = handle_call(0x42, handle, 2, 0xFFFF, 0xFFFE);
  EXPECT_EQ(moved.ax, 8);
  // Before the start: positions are 32-bit and wrap, as in DOS.
  moved = handle_call(0x42, handle, 0, 0xFFFF, 0xFFFF);
  EXPECT_FALSE(carry(moved));
  EXPECT_EQ(moved.dx, 0xFFFF);
  EXPECT_EQ(moved.ax, 0xFFFF);
  EXPECT_EQ(handle_call(0x3F, handle, 0, 3, 0).ax, 0);
  // Writing no bytes sets the size to the position.
  handle_call(0x42, handle, 0, 0, 6);
  EXPECT_EQ(handle_call(0x40, handle, 0, 0, 0).ax, 0);
  handle_call(0x3E, handle);
  EXPECT_EQ(read_file(c_ / "OUT.DAT"), "012345");
}

TEST_F(DosFixture, OpeningForReadingOrWritingNeverTruncates) {
  for (const int mode : {0x00, 0x01, 0x02, 0x12, 0x22, 0x42}) {
    const std::uint16_t handle = open("FILE.TXT", static_cast<std::uint8_t>(mode));
    handle_call(0x3E, handle);
    EXPECT_EQ(read_file(c_ / "FILE.TXT"), "hello, world") << int(mode);
  }
}

TEST_F(DosFixture, TheConsoleWritesThroughTheBiosTeletype) {
  program_.call("VID_INIT");
  const std::string text = "Hi";
  for (std::size_t i = 0; i < text.size(); ++i) {
    machine().write_byte(0x3000, static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(text[i]));
  }
  EXPECT_EQ(handle_call(0x40, 1, 0, 2, 0).ax, 2);
  EXPECT_EQ(machine().read_byte(0xB800, 0), 'H');
  EXPECT_EQ(machine().read_byte(0xB800, 2), 'i');
}

TEST_F(DosFixture, StandardDevicesStayOpen) {
  for (std::uint16_t handle = 0; handle < 5; ++handle) {
    EXPECT_FALSE(carry(handle_call(0x3E, handle))) << handle;
    EXPECT_FALSE(carry(handle_call(0x42, handle, 1))) << handle;
  }
  EXPECT_EQ(open("FILE.TXT"), 5);
}

TEST_F(DosFixture, StampsRoundTripInTwoSecondStepsAndLeaveTheContent) {
  const auto before = fs::file_size(c_ / "FILE.TXT");
  const std::uint16_t handle = open("FILE.TXT");
  const std::uint16_t time = (13 << 11) | (45 << 5) | 29;  // 13:45:58
  const std::uint16_t date = (19 << 9) | (12 << 5) | 31;   // 1999-12-31
  EXPECT_FALSE(carry(handle_call(0x57, handle, 1, time, date)));
  const auto got = handle_call(0x57, handle, 0);
  EXPECT_EQ(got.cx, time);
  EXPECT_EQ(got.dx, date);
  handle_call(0x3E, handle);
  EXPECT_EQ(fs::file_size(c_ / "FILE.TXT"), before);
  EXPECT_EQ(read_file(c_ / "FILE.TXT"), "hello, world");
}

TEST_F(DosFixture, AttributesShowReadOnlyAndDirectories) {
  EXPECT_EQ(path_call(0x43, "FILE.TXT").cx, 0x20);
  EXPECT_EQ(path_call(0x43, "READONLY.TXT").cx, 0x21);
  EXPECT_EQ(path_call(0x43, "DIR").cx, 0x10);
  EXPECT_FALSE(carry(path_call(0x43, "FILE.TXT", 1, 0x01)));
  EXPECT_EQ(path_call(0x43, "FILE.TXT").cx, 0x01) << "read-only, and the archive bit cleared";
  EXPECT_TRUE(carry(path_call(0x3D, "FILE.TXT", 1)));
  EXPECT_FALSE(carry(path_call(0x43, "FILE.TXT", 1, 0x20)));
  EXPECT_EQ(path_call(0x43, "FILE.TXT").cx, 0x20);
  EXPECT_EQ(read_file(c_ / "FILE.TXT"), "hello, world");
}

TEST_F(DosFixture, RenameMovesFilesAndRenamesFoldersWithoutReplacing) {
  Registers registers;
  registers.set_ah(0x56);
  registers.ds = 0x2000;
  registers.dx = put("FILE.TXT");
  registers.es = 0x2000;
  registers.di = put("DIR\\MOVED.TXT", 0x200);
  EXPECT_FALSE(carry(int21(registers)));
  EXPECT_EQ(read_file(c_ / "DIR" / "MOVED.TXT"), "hello, world");
  registers.dx = put("EMPTY");
  registers.di = put("FULL", 0x200);
  EXPECT_FALSE(carry(int21(registers)));
  EXPECT_TRUE(fs::is_directory(c_ / "FULL"));
}

// ---- drives and directories ----

TEST_F(DosFixture, DrivesAndCurrentDirectories) {
  Registers registers;
  registers.set_ah(0x19);
  EXPECT_EQ(int21(registers).al(), 2);  // C:
  EXPECT_FALSE(carry(path_call(0x3B, "D:\\DATA")));
  EXPECT_EQ(int21(registers).al(), 2);  // another drive's directory: C: stays current
  Registers select;
  select.set_ah(0x0E);
  select.set_dl(3);
  int21(select);
  EXPECT_EQ(int21(registers).al(), 3);
  select.set_dl(16);  // Q: is not mapped: nothing changes
  int21(select);
  EXPECT_EQ(int21(registers).al(), 3);
  Registers get;
  get.set_ah(0x47);
  get.set_dl(0);
  get.ds = 0x3000;
  get.si = 0;
  EXPECT_FALSE(carry(int21(get)));
  std::array<std::uint8_t, 5> text{};
  machine().read_block(0x3000, 0, text);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data())), "DATA");
}

TEST(DosDrives, MappingAFolderThatDoesNotExistIsAClearError) {
  pc::Machine machine;
  EXPECT_THROW(machine.map_drive('C', "/nonexistent/doslayer/folder"), std::invalid_argument);
  EXPECT_THROW(machine.map_drive('1', "/"), std::invalid_argument);
  TempFolder folder;
  pc::MachineConfig config;
  config.drives.push_back({'E', folder.path()});
  pc::Machine mapped(config);
  Registers registers;
  registers.set_ah(0x19);
  mapped.interrupt(0x21, registers);
  EXPECT_EQ(registers.al(), 4);  // the only drive mapped is current
}

// ---- searches and free space ----

TEST_F(DosFixture, FindFirstAndNextWalkARealFolder) {
  write_file(c_ / "DIR" / "B.TXT", "bb");
  write_file(c_ / "DIR" / "C.DAT", "c");
  Registers dta;
  dta.set_ah(0x1A);
  dta.ds = 0x4000;
  dta.dx = 0x0010;
  int21(dta);
  std::vector<std::string> names;
  auto registers = path_call(0x4E, "DIR\\*.TXT", 0, 0);
  while (!carry(registers)) {
    std::array<std::uint8_t, 13> name{};
    machine().read_block(0x4000, 0x0010 + 30, name);
    names.emplace_back(reinterpret_cast<const char*>(name.data()));
    if (names.back() == "B.TXT") {
      EXPECT_EQ(machine().read_dword(0x4000, 0x0010 + 26), 2u);
      EXPECT_EQ(machine().read_byte(0x4000, 0x0010 + 21), 0x20);
    }
    Registers next;
    next.set_ah(0x4F);
    registers = int21(next);
  }
  EXPECT_EQ(registers.ax, 18);
  EXPECT_EQ(names, (std::vector<std::string>{"B.TXT", "INNER.TXT"}));
  // With the directory bit, folders are found too, "." and ".." in a subfolder.
  names.clear();
  registers = path_call(0x4E, "DIR\\*.*", 0, 0x10);
  while (!carry(registers)) {
    std::array<std::uint8_t, 13> name{};
    machine().read_block(0x4000, 0x0010 + 30, name);
    names.emplace_back(reinterpret_cast<const char*>(name.data()));
    Registers next;
    next.set_ah(0x4F);
    registers = int21(next);
  }
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "B.TXT", "C.DAT", "INNER.TXT"}));
  Registers get;
  get.set_ah(0x2F);
  get = int21(get);
  EXPECT_EQ(get.es, 0x4000);
  EXPECT_EQ(get.bx, 0x0010);
}

// Makes `count` empty files in `folder`: F0000000.DAT up, every hundredth a long name (an alias).
void make_files(const fs::path& folder, int first, int count) {
  fs::create_directories(folder);
  for (int i = first; i < first + count; ++i) {
    char name[48];
    if (i % 100 == 99) {
      std::snprintf(name, sizeof name, "Long name number %07d.text", i);
    } else {
      std::snprintf(name, sizeof name, "F%07d.DAT", i);
    }
    const int descriptor = ::open((folder / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0) << name;
    ::close(descriptor);
  }
}

// A search's entries are kept by the emulated DOS, the transfer area only names the search: a
// folder of more entries than a 16-bit count holds is listed to its end, each entry once, also
// with another search run to its end in between; DIRECTORY gives every row too.
TEST_F(DosFixture, SearchesListFoldersOfAnySize) {
  const fs::path area = c_ / "BIG";
  const auto set_transfer_area = [this](std::uint16_t offset) {
    Registers dta;
    dta.set_ah(0x1A);
    dta.ds = 0x4000;
    dta.dx = offset;
    int21(dta);
  };
  int files = 0;
  for (const int size : {70'000, 100'000}) {
    make_files(area, files, size - files);
    files = size;
    set_transfer_area(0x0000);
    std::set<std::string> names;
    std::size_t found = 0;
    auto registers = path_call(0x4E, "BIG\\*.*", 0, 0);
    while (!carry(registers)) {
      std::array<std::uint8_t, 13> name{};
      machine().read_block(0x4000, 30, name);
      names.emplace(reinterpret_cast<const char*>(name.data()));
      if (++found == 66'000) {
        // Another search in another transfer area, run to its end.
        set_transfer_area(0x0100);
        std::size_t inner = 0;
        for (auto other = path_call(0x4E, "DIR\\*.*", 0, 0x10); !carry(other); ++inner) {
          Registers next;
          next.set_ah(0x4F);
          other = int21(next);
        }
        EXPECT_EQ(inner, 3u);  // ".", ".." and INNER.TXT
        set_transfer_area(0x0000);
      }
      ASSERT_LE(found, static_cast<std::size_t>(size)) << "the search does not end";
      Registers next;
      next.set_ah(0x4F);
      registers = int21(next);
    }
    EXPECT_EQ(registers.ax, 18);
    EXPECT_EQ(found, static_cast<std::size_t>(size));
    EXPECT_EQ(names.size(), static_cast<std::size_t>(size));
    EXPECT_EQ(names.count("F0069998.DAT"), 1u);
    EXPECT_EQ(names.count(size == 70'000 ? "LONG~700.TEX" : "LON~1000.TEX"), 1u);
    const host::Value rows = program_.host().call_function(
        "DIRECTORY", std::vector<host::Value>{host::Value::string("BIG\\*.*")});
    std::set<std::string> listed;
    for (const host::Value& row : rows.elements()) listed.insert(row.elements()[0].bytes());
    EXPECT_EQ(rows.elements().size(), static_cast<std::size_t>(size));
    EXPECT_EQ(listed, names);
    EXPECT_EQ(extended_error(), 18) << "DIRECTORY ends its search as a 4Fh loop does";
  }
}

TEST_F(DosFixture, FreeSpaceIsGivenInDosUnitsAndCapped) {
  Registers registers;
  registers.set_ah(0x36);
  registers.set_dl(0);
  registers = int21(registers);
  ASSERT_NE(registers.ax, 0xFFFF);
  EXPECT_EQ(registers.cx, 512);
  EXPECT_GE(registers.ax, 1);
  EXPECT_LE(registers.ax, 64);
  EXPECT_EQ(registers.ax & (registers.ax - 1), 0);  // a power of two
  EXPECT_LE(registers.bx, registers.dx);
  EXPECT_LE(registers.dx, 65524);
  Registers missing;
  missing.set_ah(0x36);
  missing.set_dl(17);
  EXPECT_EQ(int21(missing).ax, 0xFFFF);
}

// ---- locks ----

TEST_F(DosFixture, LocksFollowDosRulesWithinOneProgram) {
  const std::uint16_t first = open("FILE.TXT", 2);
  const std::uint16_t second = open("FILE.TXT", 2);
  EXPECT_EQ(lock(first, 0, 0, 4), 0);
  EXPECT_EQ(lock(first, 0, 2, 4), 33);   // overlapping, same handle
  EXPECT_EQ(lock(second, 0, 3, 1), 33);  // overlapping, another handle
  EXPECT_EQ(lock(second, 0, 4, 4), 0);   // adjacent
  EXPECT_EQ(lock(second, 1, 0, 4), 33);  // not this handle's lock
  EXPECT_EQ(lock(first, 1, 0, 3), 33);   // not an exact match
  EXPECT_EQ(lock(first, 1, 0, 4), 0);
  EXPECT_EQ(lock(first, 1, 0, 4), 33);  // already unlocked
  EXPECT_EQ(lock(first, 0, 0, 4), 0);
  handle_call(0x3E, first);  // closing drops its locks
  EXPECT_EQ(lock(second, 0, 0, 4), 0);
  // A handle opened for reading locks against the others as well.
  const std::uint16_t reader = open("FILE.TXT", 0);
  EXPECT_EQ(lock(reader, 0, 6, 1), 33);
  EXPECT_EQ(lock(reader, 0, 8, 4), 0);
  EXPECT_EQ(lock(second, 0, 9, 1), 33);
}

// With SHARE's rules a read or write through any handle but the lock's own that touches a
// locked byte fails with 33 (59h: class 10, action 2, locus 2) and transfers nothing.
TEST_F(DosFixture, ReadsAndWritesThroughOtherHandlesHonourLocks) {
  write_file(c_ / "RECORDS.DAT", "0123456789abcdefghij");
  const std::uint16_t holder = open("RECORDS.DAT", 2);
  const std::uint16_t other = open("RECORDS.DAT", 2);
  const std::uint16_t reader = open("RECORDS.DAT", 0);
  ASSERT_FALSE(lock(holder, 0, 5, 5));  // bytes 5 to 9
  struct Transfer {
    const char* what;
    std::uint16_t handle;
    std::uint8_t function;  // 3Fh or 40h
    std::uint16_t position;
    std::uint16_t count;
    std::uint16_t result;  // bytes moved, or the error in AX when `refused`
    bool refused;
  };
  for (const Transfer& t : {
           Transfer{"other reads into the lock", other, 0x3F, 0, 6, 33, true},
           Transfer{"other reads before it", other, 0x3F, 0, 5, 5, false},
           Transfer{"other reads after it", other, 0x3F, 10, 4, 4, false},
           Transfer{"other reads across it", other, 0x3F, 4, 8, 33, true},
           Transfer{"other writes its last byte", other, 0x40, 9, 1, 33, true},
           Transfer{"other writes beside it", other, 0x40, 10, 2, 2, false},
           Transfer{"a read-only handle reads it", reader, 0x3F, 7, 1, 33, true},
           Transfer{"the holder reads it", holder, 0x3F, 5, 5, 5, false},
           Transfer{"the holder writes it", holder, 0x40, 5, 5, 5, false},
       }) {
    handle_call(0x42, t.handle, 0, 0, t.position);
    for (std::uint16_t i = 0; i < t.count; ++i) machine().write_byte(0x3000, i, 'X');
    const auto registers = handle_call(t.function, t.handle, 0, t.count, 0);
    EXPECT_EQ(carry(registers), t.refused) << t.what;
    EXPECT_EQ(registers.ax, t.result) << t.what;
    if (t.refused) {
      Registers extended;
      extended.set_ah(0x59);
      extended = int21(extended);
      EXPECT_EQ(extended.ax, 33) << t.what;
      EXPECT_EQ(extended.bh(), 10) << t.what;
      EXPECT_EQ(extended.bl(), 2) << t.what;
      EXPECT_EQ(extended.ch(), 2) << t.what;
      // A refused transfer moves nothing, not even the position.
      EXPECT_EQ(handle_call(0x42, t.handle, 1, 0, 0).ax, t.position) << t.what;
    }
  }
  EXPECT_EQ(read_file(c_ / "RECORDS.DAT"), "01234XXXXXXXcdefghij");
  // A read-only handle holding a lock reads its own region freely; the others are refused.
  ASSERT_FALSE(lock(holder, 1, 5, 5));
  ASSERT_FALSE(lock(reader, 0, 15, 2));
  handle_call(0x42, reader, 0, 0, 15);
  EXPECT_EQ(handle_call(0x3F, reader, 0, 2, 0).ax, 2);
  handle_call(0x42, other, 0, 0, 16);
  EXPECT_EQ(handle_call(0x40, other, 0, 1, 0).ax, 33);
  // After the unlock everything goes through again.
  handle_call(0x42, other, 0, 0, 4);
  EXPECT_EQ(handle_call(0x3F, other, 0, 8, 0).ax, 8);
}

// Two programs (two processes) share a folder: a lock in one stops an overlapping lock in the
// other until it is released, and ends with the process that held it.
TEST(DosLocks, TwoProcessesLockAgainstEachOther) {
  TempFolder folder;
  write_file(folder.path() / "SHARED.DAT", std::string(100, 'x'));
  int to_child[2];
  int to_parent[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(to_parent), 0);
  const auto lock = [](pc::Machine& machine, std::uint16_t handle, std::uint8_t mode,
                       std::uint16_t offset, std::uint16_t length) -> std::uint16_t {
    Registers registers;
    registers.set_ah(0x5C);
    registers.set_al(mode);
    registers.bx = handle;
    registers.dx = offset;
    registers.di = length;
    machine.interrupt(0x21, registers);
    return carry(registers) ? registers.ax : 0;
  };
  const auto open_shared = [&folder](pc::Machine& machine) {
    machine.map_drive('C', folder.path());
    const std::string name = "SHARED.DAT";
    put_text(machine, 0x2000, 0, name);
    Registers registers;
    registers.ax = 0x3D42;  // read and write, deny none: both programs may have it open
    registers.ds = 0x2000;
    machine.interrupt(0x21, registers);
    return registers.ax;
  };
  const auto send = [](int fd, char byte) { return ::write(fd, &byte, 1) == 1; };
  const auto receive = [](int fd) {
    char byte = 0;
    return ::read(fd, &byte, 1) == 1 ? byte : '\0';
  };

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other node: its own machine, its own open of the file.
    pc::Machine machine;
    const std::uint16_t handle = open_shared(machine);
    receive(to_child[0]);  // the parent holds 10..19
    char verdict = 'k';
    if (lock(machine, handle, 0, 15, 10) != 33) verdict = 'a';  // overlapping: refused
    if (lock(machine, handle, 0, 20, 10) != 0) verdict = 'b';   // adjacent: granted
    send(to_parent[1], verdict);
    receive(to_child[0]);  // the parent released 10..19
    if (lock(machine, handle, 0, 10, 10) != 0) verdict = 'c';
    send(to_parent[1], verdict);
    receive(to_child[0]);
    ::_exit(0);  // ending the process drops its locks
  }
  pc::Machine machine;
  const std::uint16_t handle = open_shared(machine);
  ASSERT_EQ(lock(machine, handle, 0, 10, 10), 0);
  send(to_child[1], 'g');
  EXPECT_EQ(receive(to_parent[0]), 'k');
  EXPECT_EQ(lock(machine, handle, 0, 25, 1), 33);  // the child holds 20..29
  EXPECT_EQ(lock(machine, handle, 1, 10, 10), 0);
  send(to_child[1], 'r');
  EXPECT_EQ(receive(to_parent[0]), 'k');
  EXPECT_EQ(lock(machine, handle, 0, 12, 1), 33);  // now the child holds 10..19 too
  send(to_child[1], 'q');
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(lock(machine, handle, 0, 10, 20), 0);  // released with the child's end
  for (const int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) ::close(fd);
}

// One process locks a record; the other's reads and writes of it fail with 33 until it is
// unlocked, then go through; nothing is lost or torn.
TEST(DosLocks, AnotherProcessesLockStopsReadsAndWrites) {
  TempFolder folder;
  write_file(folder.path() / "SHARED.DAT", std::string(30, 'x'));
  int to_child[2];
  int to_parent[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(to_parent), 0);
  struct Node {
    explicit Node(const fs::path& folder) {
      machine.map_drive('C', folder);
      const std::string name = "SHARED.DAT";
      put_text(machine, 0x2000, 0, name);
      Registers registers;
      registers.ax = 0x3D42;  // read and write, deny none
      registers.ds = 0x2000;
      machine.interrupt(0x21, registers);
      handle = registers.ax;
    }
    Registers call(std::uint8_t function, std::uint8_t al, std::uint16_t cx, std::uint16_t dx,
                   std::uint16_t di = 0) {
      Registers registers;
      registers.set_ah(function);
      registers.set_al(al);
      registers.bx = handle;
      registers.cx = cx;
      registers.dx = dx;
      registers.di = di;
      registers.ds = 0x3000;
      machine.interrupt(0x21, registers);
      return registers;
    }
    // Moves to `position`, then reads or writes `count` bytes at 3000:0000. AX, or the error.
    std::uint16_t transfer(std::uint8_t function, std::uint16_t position, std::uint16_t count,
                           char fill = 0) {
      call(0x42, 0, 0, position);
      for (std::uint16_t i = 0; i < count && fill != 0; ++i) machine.write_byte(0x3000, i, fill);
      const Registers registers = call(function, 0, count, 0);
      return carry(registers) ? static_cast<std::uint16_t>(1000 + registers.ax) : registers.ax;
    }
    pc::Machine machine;
    std::uint16_t handle = 0;
  };
  const auto send = [](int fd, char byte) { return ::write(fd, &byte, 1) == 1; };
  const auto receive = [](int fd) {
    char byte = '\0';
    return ::read(fd, &byte, 1) == 1 ? byte : '\0';
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Node node(folder.path());
    char verdict = 'k';
    if (carry(node.call(0x5C, 0, 0, 10, 10))) verdict = 'a';  // lock 10..19
    if (node.transfer(0x40, 10, 10, 'C') != 10) verdict = 'b';
    send(to_parent[1], verdict);
    receive(to_child[0]);
    if (carry(node.call(0x5C, 1, 0, 10, 10))) verdict = 'c';
    send(to_parent[1], verdict);
    receive(to_child[0]);
    ::_exit(0);
  }
  Node node(folder.path());
  EXPECT_EQ(receive(to_parent[0]), 'k');
  EXPECT_EQ(node.transfer(0x3F, 10, 10), 1033);
  EXPECT_EQ(node.transfer(0x3F, 5, 6), 1033);
  EXPECT_EQ(node.transfer(0x40, 15, 2, 'P'), 1033);
  EXPECT_EQ(node.transfer(0x3F, 0, 10), 10);
  EXPECT_EQ(node.transfer(0x40, 20, 2, 'Q'), 2);
  send(to_child[1], 'u');
  EXPECT_EQ(receive(to_parent[0]), 'k');
  EXPECT_EQ(node.transfer(0x3F, 10, 10), 10);
  std::array<std::uint8_t, 10> bytes{};
  node.machine.read_block(0x3000, 0, bytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "CCCCCCCCCC");
  EXPECT_EQ(node.transfer(0x40, 15, 2, 'P'), 2);
  send(to_child[1], 'q');
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  node.call(0x3E, 0, 0, 0);
  EXPECT_EQ(read_file(folder.path() / "SHARED.DAT"),
            std::string(10, 'x') + "CCCCCPPCCC" + "QQ" + std::string(8, 'x'));
  for (const int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) ::close(fd);
}

}  // namespace
}  // namespace doslayer::testing
