// DOS names over host folders: one rule for a trailing dot and padding blanks at every door,
// aliases that stay with their files whatever the host adds, and a folder changed by another
// process seen at once (a two-process test).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>

#include "dos_fixture.hpp"
#include "pc/dos/dos_names.hpp"
#include "pc/dos/host_folder.hpp"

namespace doslayer::testing {
namespace {

using pc::Registers;

// The DOS names a 4Eh/4Fh search of `pattern` lists, through the transfer area at 4000:0000.
std::vector<std::string> listing(pc::Machine& machine, const std::string& pattern,
                                 std::uint16_t attributes = 0) {
  Registers dta;
  dta.set_ah(0x1A);
  dta.ds = 0x4000;
  dta.dx = 0;
  machine.interrupt(0x21, dta);
  std::vector<std::string> names;
  Registers registers;
  registers.set_ah(0x4E);
  registers.cx = attributes;
  registers.ds = 0x2000;
  registers.dx = 0x0600;
  put_text(machine, 0x2000, 0x0600, pattern);
  machine.interrupt(0x21, registers);
  while (!registers.flag(pc::Flag::carry)) {
    std::array<std::uint8_t, 13> name{};
    machine.read_block(0x4000, 30, name);
    names.emplace_back(reinterpret_cast<const char*>(name.data()));
    registers = Registers{};
    registers.set_ah(0x4F);
    machine.interrupt(0x21, registers);
  }
  return names;
}

// ---- one reading of a name for every door ----

struct NameCase {
  const char* given;
  const char* names;  // the DOS name it stands for; "" when it is refused
};

class NameReading : public DosFixture, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameReading, OpenSearchAttributesAndFileAgree) {
  const NameCase& c = GetParam();
  write_file(c_ / "IN.TXT", "in");
  write_file(c_ / "NOEXT", "no extension");
  const bool found = std::string(c.names).size() > 0;
  const auto opened = path_call(0x3D, c.given);
  EXPECT_EQ(carry(opened), !found) << "open " << c.given;
  if (!carry(opened)) handle_call(0x3E, opened.ax);
  const auto attributes = path_call(0x43, c.given);
  EXPECT_EQ(carry(attributes), !found) << "attributes " << c.given;
  const auto names = listing(machine(), c.given);
  EXPECT_EQ(names, found ? std::vector<std::string>{c.names} : std::vector<std::string>{})
      << "search " << c.given;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameReading,
    ::testing::Values(NameCase{"IN.TXT", "IN.TXT"}, NameCase{"in.txt", "IN.TXT"},
                      NameCase{"IN.TXT.", "IN.TXT"}, NameCase{"IN.TXT   ", "IN.TXT"},
                      NameCase{"IN     .TXT", "IN.TXT"}, NameCase{"IN  .TXT  ", "IN.TXT"},
                      NameCase{"NOEXT.", "NOEXT"}, NameCase{"NOEXT   ", "NOEXT"},
                      NameCase{"NOEXT .", "NOEXT"}, NameCase{"NOEXT. ", "NOEXT"},
                      NameCase{"IN.TXT..", ""}, NameCase{"NOEXT..", ""}, NameCase{"IN.TXTX", ""},
                      NameCase{"I N.TXT", ""}, NameCase{" IN.TXT", ""}, NameCase{"IN.T XT", ""},
                      NameCase{"INXXXXXXX.TXT", ""}),
    [](const auto& test) {
      std::string name;
      for (const char c : std::string(test.param.given)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c)
                : c == ' '                                  ? std::string("_")
                : c == '.'                                  ? std::string("dot")
                                                            : std::string("x");
      }
      return name;
    });

TEST_F(DosFixture, PaddedFolderNamesChangeAndMakeTheFolderTheyName) {
  EXPECT_FALSE(carry(path_call(0x3B, "DIR   ")));
  EXPECT_FALSE(carry(path_call(0x3B, "\\")));
  EXPECT_FALSE(carry(path_call(0x39, "NEW   ")));
  EXPECT_TRUE(fs::is_directory(c_ / "NEW"));
  const auto created = path_call(0x3C, "MADE.TXT  ");
  ASSERT_FALSE(carry(created));
  handle_call(0x3E, created.ax);
  EXPECT_TRUE(fs::exists(c_ / "MADE.TXT"));
}

TEST_F(DosFixture, GetAttributesAnswersInCxAndAx) {
  const auto registers = path_call(0x43, "READONLY.TXT");
  EXPECT_FALSE(carry(registers));
  EXPECT_EQ(registers.cx, 0x21);
  EXPECT_EQ(registers.ax, 0x21);
}

TEST_F(DosFixture, RemovingTheRootFromASubfolderIsAccessDenied) {
  ASSERT_FALSE(carry(path_call(0x3B, "DIR")));
  const auto registers = path_call(0x3A, "\\");
  EXPECT_TRUE(carry(registers));
  EXPECT_EQ(registers.ax, 5);
  const auto current = path_call(0x3A, "\\DIR");
  EXPECT_EQ(current.ax, 16);
}

// ---- aliases stay with their files ----

TEST_F(DosFixture, AnAliasStaysWithItsFileWhateverTheHostAdds) {
  const fs::path folder = c_ / "AREA";
  write_file(folder / "Long File Name.text", "name");
  ASSERT_EQ(listing(machine(), "AREA\\*.*"), (std::vector<std::string>{"LONGFI~1.TEX"}));
  // A name that sorts before it, a real name equal to its alias (new names are named in
  // bytewise order: "LONGFI~1.TEX" first), one that comes and goes.
  write_file(folder / "Long File Also.text", "also");
  write_file(folder / "LONGFI~1.TEX", "real");
  write_file(folder / "Long File Brief.text", "brief");
  const auto names = listing(machine(), "AREA\\*.*");
  EXPECT_EQ(
      std::set<std::string>(names.begin(), names.end()),
      (std::set<std::string>{"LONGFI~1.TEX", "LONGFI~2.TEX", "LONGFI~3.TEX", "LONGFI~4.TEX"}));
  fs::remove(folder / "Long File Brief.text");
  write_file(folder / "Long File Other.text", "other");
  const auto read = [&](const std::string& name) {
    const auto opened = path_call(0x3D, "AREA\\" + name);
    if (carry(opened)) return std::string("(refused)");
    const auto got = handle_call(0x3F, opened.ax, 0, 16, 0);
    std::string bytes(got.ax, '\0');
    machine().read_block(0x3000, 0,
                         std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    handle_call(0x3E, opened.ax);
    return bytes;
  };
  EXPECT_EQ(read("LONGFI~1.TEX"), "name");  // still the first file's
  const std::map<std::string, std::string> expected{{"LONGFI~1.TEX", "name"},
                                                    {"LONGFI~2.TEX", "real"},
                                                    {"LONGFI~3.TEX", "also"},
                                                    {"LONGFI~4.TEX", "(refused)"},
                                                    {"LONGFI~5.TEX", "other"}};
  for (const auto& [name, content] : expected) EXPECT_EQ(read(name), content) << name;
}

// More folders than the cache keeps entries for: a folder read again later still gives its
// files the aliases they had.
TEST_F(DosFixture, AliasesOutliveTheCacheKeepingAFoldersEntries) {
  write_file(c_ / "AREA" / "Long File Name.text", "name");
  ASSERT_EQ(listing(machine(), "AREA\\*.*"), (std::vector<std::string>{"LONGFI~1.TEX"}));
  write_file(c_ / "AREA" / "Long File Also.text", "also");
  ASSERT_EQ(listing(machine(), "AREA\\LONGFI~1.TEX").size(), 1u);
  const std::size_t folders = pc::FolderCache::kept_folders + 8;
  for (std::size_t i = 0; i < folders; ++i) fs::create_directories(c_ / "MANY" / std::to_string(i));
  for (std::size_t i = 0; i < folders; ++i)
    listing(machine(), "MANY\\" + std::to_string(i) + "\\*.*");
  const auto opened = path_call(0x3D, "AREA\\LONGFI~1.TEX");
  ASSERT_FALSE(carry(opened));
  EXPECT_EQ(handle_call(0x3F, opened.ax, 0, 16, 0).ax, 4);
  EXPECT_EQ(machine().read_byte(0x3000, 0), 'n');
  handle_call(0x3E, opened.ax);
}

TEST(DosNames, AliasNumbersCountUpPerBaseAndExtension) {
  pc::AliasBook book;
  std::vector<std::string> host;
  for (int i = 0; i < 120; ++i)
    host.push_back("report number " + std::to_string(1000 + i) + ".text");
  const auto names = book.name(host);
  EXPECT_EQ(names.front(), "REPORT~1.TEX");
  EXPECT_EQ(names[8], "REPORT~9.TEX");
  EXPECT_EQ(names[9], "REPOR~10.TEX");
  EXPECT_EQ(names[99], "REPO~100.TEX");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), host.size());
  // Naming again with one gone and one new keeps every other name and takes the next number.
  host.erase(host.begin() + 5);
  host.push_back("report number 9999.text");
  const auto again = book.name(host);
  EXPECT_EQ(again[5], names[6]);
  EXPECT_EQ(again.back(), "REPO~121.TEX");
}

// ---- the folder cache follows changes in place ----

// INT 21h on `machine` with AH:AL = `ax`, CX = `cx`, DS:DX = `path` and ES:DI = `second` (both
// put into its memory).
Registers dos_call(pc::Machine& machine, std::uint16_t ax, const std::string& path,
                   std::uint16_t cx = 0, const std::string& second = "") {
  put_text(machine, 0x2000, 0x0800, path);
  put_text(machine, 0x2000, 0x0900, second);
  Registers registers;
  registers.ax = ax;
  registers.cx = cx;
  registers.ds = 0x2000;
  registers.dx = 0x0800;
  registers.es = 0x2000;
  registers.di = 0x0900;
  machine.interrupt(0x21, registers);
  return registers;
}

// One machine follows a folder through inotify, another through its stamps alone, while a
// mixed run of changes goes on, made through the first machine's DOS (create, rename, delete,
// make and remove a folder, attributes, stamps) and by the host (long names made, renamed and
// deleted): after every step both list the same DOS names for the same files, a watching cache
// of its own keeps exactly the folder's entries, and the watching ones have not read the folder
// whole again.
TEST(DosFolderCache, FollowsChangesInPlaceAsAReadingWouldSeeThem) {
  TempFolder folder;
  const fs::path area = folder.path() / "AREA";
  for (int i = 0; i < 40; ++i) {
    write_file(area / ("Existing long name " + std::to_string(i) + ".text"), "old");
    write_file(area / ("E" + std::to_string(i) + ".DAT"), "old");
  }
  pc::Machine watching;
  pc::Machine reading;
  watching.map_drive('C', folder.path());
  reading.map_drive('C', folder.path());
  const auto list = [&](pc::Machine& machine, bool watched) {
    pc::allow_inotify(watched);
    auto names = listing(machine, "AREA\\*.*", 0x12);
    pc::allow_inotify(true);
    names.erase(names.begin(), names.begin() + 2);  // "." and ".."
    return names;
  };
  list(watching, true);
  list(reading, false);
  pc::FolderCache cache;
  const auto kept_entries = [&] {
    const pc::UniqueDescriptor opened(::open(area.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    EXPECT_EQ(::fstat(opened.get(), &status), 0);
    std::pair<std::vector<fs::path>, std::vector<std::string>> kept;
    const pc::FolderNames* names = cache.names_of(opened.get(), status);
    if (names == nullptr) return kept;
    for (const auto& entry : names->entries()) {
      kept.first.push_back(area / entry.host_name);
      kept.second.push_back(entry.dos_name);
    }
    return kept;
  };
  kept_entries();
  const std::size_t readings = watching.dos().file_system().folder_cache().whole_readings();
  std::mt19937 random(29);
  int made = 0;
  for (int step = 0; step < 300; ++step) {
    const std::vector<std::string> names = list(watching, true);
    ASSERT_FALSE(names.empty());
    const std::string& some = names[random() % names.size()];
    const std::string number = std::to_string(made++);
    const auto host_entries = [&] {
      std::vector<fs::path> entries;
      for (const auto& entry : fs::directory_iterator(area)) entries.push_back(entry.path());
      std::sort(entries.begin(), entries.end());
      return entries;
    };
    switch (random() % 9) {
      case 0: {
        const auto created = dos_call(watching, 0x3C00, "AREA\\N" + number + ".TXT");
        Registers close;
        close.set_ah(0x3E);
        close.bx = created.ax;
        watching.interrupt(0x21, close);
        break;
      }
      case 1:
        dos_call(watching, 0x5600, "AREA\\" + some, 0, "AREA\\R" + number + ".TXT");
        break;
      case 2:
        dos_call(watching, 0x4100, "AREA\\" + some);
        break;
      case 3:
        dos_call(watching, 0x3900, "AREA\\D" + number);
        break;
      case 4:
        dos_call(watching, 0x3A00, "AREA\\" + some);  // refused unless an empty folder
        break;
      case 5:
        dos_call(watching, 0x4301, "AREA\\" + some, random() % 2);
        break;
      case 6:
        write_file(area / ("Uploaded long name " + number + ".text"), number);
        break;
      case 7: {
        const auto entries = host_entries();
        const fs::path& from = entries[random() % entries.size()];
        std::error_code ignored;
        fs::rename(from, area / ("Renamed by the host " + number + ".text"), ignored);
        break;
      }
      default: {
        const auto entries = host_entries();
        std::error_code ignored;
        fs::remove(entries[random() % entries.size()], ignored);
        break;
      }
    }
    const auto watched = list(watching, true);
    const auto read = list(reading, false);
    ASSERT_EQ(watched, read) << "step " << step;
    // A cache of its own, watching: its entries are exactly the folder's, nothing gone kept.
    const auto [kept, kept_dos_names] = kept_entries();
    ASSERT_EQ(kept, host_entries()) << "step " << step;
    ASSERT_EQ(kept_dos_names, read) << "step " << step;
  }
  EXPECT_EQ(cache.whole_readings(), 1u);
  EXPECT_EQ(watching.dos().file_system().folder_cache().whole_readings(), readings);
  EXPECT_GT(reading.dos().file_system().folder_cache().whole_readings(), 300u);
}

// More changes at once than the kernel queues for a watch: the changes are lost, so the folder
// is read whole again, and its entries are still exactly the folder's.
TEST(DosFolderCache, AnOverflowedQueueReadsTheFolderAgain) {
  TempFolder folder;
  for (int i = 0; i < 10; ++i) write_file(folder.path() / ("OLD" + std::to_string(i)), "");
  pc::FolderCache cache;
  const pc::UniqueDescriptor opened(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY));
  const auto names = [&] {
    struct stat status {};
    EXPECT_EQ(::fstat(opened.get(), &status), 0);
    std::set<std::string> kept;
    for (const auto& entry : cache.names_of(opened.get(), status)->entries()) {
      kept.insert(entry.host_name);
    }
    return kept;
  };
  EXPECT_EQ(names().size(), 10u);
  std::set<std::string> expected;
  for (int i = 0; i < 20'000; ++i) {
    const std::string name = "Long new name " + std::to_string(i);
    const int made = ::open((folder.path() / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(made, 0);
    ::close(made);
    expected.insert(name);
  }
  for (int i = 0; i < 10; ++i) fs::remove(folder.path() / ("OLD" + std::to_string(i)));
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(cache.whole_readings(), 2u);
}

// A process forked off one whose cache watches a folder shares the kernel's queue of changes
// with it: the child keeps to the stamps, so the changes it makes still reach its parent.
TEST(DosFolderCache, AForkedChildLeavesItsParentsChanges) {
  TempFolder folder;
  write_file(folder.path() / "FIRST", "");
  pc::FolderCache cache;
  const pc::UniqueDescriptor opened(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY));
  const auto has = [&](const std::string& name) {
    struct stat status {};
    if (::fstat(opened.get(), &status) != 0) return false;
    const pc::FolderNames* names = cache.names_of(opened.get(), status);
    return names != nullptr && names->entries().contains(name);
  };
  ASSERT_TRUE(has("FIRST"));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    write_file(folder.path() / "CHILD", "");
    ::_exit(has("CHILD") ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(has("CHILD"));
  EXPECT_EQ(cache.whole_readings(), 1u);
}

// ---- a folder another process changes ----

// One process creates, renames and deletes files (8.3 names and long names) step by step; the
// other lists and opens after each step, with no pause between them, and must see exactly the
// files of that step: never one that is gone, never one missing. Once with the folder watched,
// once followed by its stamps alone.
class AnotherProcess : public ::testing::TestWithParam<bool> {
 protected:
  AnotherProcess() { pc::allow_inotify(GetParam()); }
  ~AnotherProcess() override { pc::allow_inotify(true); }
};

TEST_P(AnotherProcess, ChangesAreSeenAtOnce) {
  TempFolder folder;
  int to_child[2];
  int to_parent[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(to_parent), 0);
  constexpr int steps = 300;
  // The files after step `step`: file k is created at step k, renamed at step k + 1 and
  // deleted at step k + 3; even ones have long names.
  const auto host_name = [](int k, bool renamed) {
    const std::string number = std::to_string(k);
    if (k % 2 == 0) return (renamed ? "Renamed entry " : "Fresh entry ") + number + ".data";
    return (renamed ? "R" : "F") + number + ".DAT";
  };
  const auto expected = [&](int step) {
    std::set<std::string> names;
    for (int k = std::max(0, step - 2); k <= step; ++k) names.insert(host_name(k, k < step));
    return names;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int step = 0; step < steps; ++step) {
      char byte = 0;
      if (::read(to_child[0], &byte, 1) != 1) ::_exit(1);
      write_file(folder.path() / host_name(step, false), host_name(step, false));
      if (step >= 1) {
        fs::rename(folder.path() / host_name(step - 1, false),
                   folder.path() / host_name(step - 1, true));
      }
      if (step >= 3) fs::remove(folder.path() / host_name(step - 3, true));
      if (::write(to_parent[1], &byte, 1) != 1) ::_exit(1);
    }
    ::_exit(0);
  }
  pc::Machine machine;
  machine.map_drive('C', folder.path());
  int mismatches = 0;
  for (int step = 0; step < steps && mismatches < 5; ++step) {
    char byte = 's';
    ASSERT_EQ(::write(to_child[1], &byte, 1), 1);
    ASSERT_EQ(::read(to_parent[0], &byte, 1), 1);
    // List, then open every name listed and read which host file it is.
    const std::vector<std::string> dos_names = listing(machine, "*.*");
    std::set<std::string> seen;
    for (const std::string& name : dos_names) {
      put_text(machine, 0x2000, 0, name);
      Registers open;
      open.ax = 0x3D00;
      open.ds = 0x2000;
      machine.interrupt(0x21, open);
      if (open.flag(pc::Flag::carry)) {
        seen.insert("(cannot open " + name + ")");
        continue;
      }
      Registers read;
      read.set_ah(0x3F);
      read.bx = open.ax;
      read.cx = 64;
      read.ds = 0x3000;
      machine.interrupt(0x21, read);
      std::string content(read.ax, '\0');
      machine.read_block(
          0x3000, 0, std::span(reinterpret_cast<std::uint8_t*>(content.data()), content.size()));
      seen.insert(content);
      Registers close;
      close.set_ah(0x3E);
      close.bx = open.ax;
      machine.interrupt(0x21, close);
    }
    // Contents are the names the files were created under; a renamed file keeps its content.
    std::set<std::string> want;
    for (int k = std::max(0, step - 2); k <= step; ++k) want.insert(host_name(k, false));
    if (seen != want || dos_names.size() != expected(step).size()) {
      ++mismatches;
      ADD_FAILURE() << "step " << step << ": listed " << dos_names.size() << ", read "
                    << ::testing::PrintToString(seen);
    }
  }
  ::close(to_child[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const int fd : {to_child[0], to_parent[0], to_parent[1]}) ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Ways, AnotherProcess, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "watched" : "stamps"; });

}  // namespace
}  // namespace doslayer::testing
