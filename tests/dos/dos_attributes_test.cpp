// The hidden, system and archive attributes kept in the user.DOSATTRIB extended attribute: set
// and read through 43h, honoured by searches and DIRECTORY(), set by writes and creates, kept
// across a restart and shown to other processes in the convention's own text; and today's rules
// where the file system keeps no extended attributes.
#include <sys/xattr.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <optional>

#include "dos_fixture.hpp"
#include "pc/dos/dos_attributes.hpp"

namespace doslayer::testing {
namespace {

using host::Value;
using pc::Registers;

// The host's value of user.DOSATTRIB for a file, or "-" when it has none.
std::string stored_value(const fs::path& path) {
  std::array<char, 128> value{};
  const ssize_t length =
      ::getxattr(path.c_str(), pc::dos_attribute_name, value.data(), value.size());
  return length < 0 ? "-" : std::string(value.data(), static_cast<std::size_t>(length));
}

// What another program prints: python3 in its own process, reading or writing the value.
std::string python(const std::string& program) {
  const std::string command = "python3 -c '" + program + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "(no python3)";
  std::string output;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
  ::pclose(pipe);
  return output;
}

class DosAttributes : public DosFixture {
 protected:
  DosAttributes() {
    write_file(c_ / "AREA" / "PLAIN.TXT", "plain");
    write_file(c_ / "AREA" / ".profile", "dot");
    fs::create_directories(c_ / "AREA" / "SUB");
  }
  std::uint16_t attributes_of(const std::string& path) { return path_call(0x43, path).cx; }
  bool set_attributes(const std::string& path, std::uint16_t attributes) {
    return !carry(path_call(0x43, path, 1, attributes));
  }
  // The names a 4Eh/4Fh search for AREA\*.* with `mask` finds, separated by blanks.
  std::string found(std::uint16_t mask) {
    std::string names;
    Registers registers = path_call(0x4E, "AREA\\*.*", 0, mask);
    while (!carry(registers)) {
      std::array<std::uint8_t, 13> name{};
      machine().read_block(0x0800, 0x0080 + 30, name);
      if (!names.empty()) names += ' ';
      names += reinterpret_cast<const char*>(name.data());
      Registers next;
      next.set_ah(0x4F);
      registers = int21(next);
    }
    return names;
  }
};

TEST_F(DosAttributes, SetAttributesAreKeptAndSearchesHonourThem) {
  const struct {
    const char* name;
    std::uint16_t set;
    std::uint16_t reported;
    const char* stored;  // the host's value ("-": none)
    const char* plain_search;
    const char* hidden_and_system_search;
  } cases[] = {
      {"AREA\\PLAIN.TXT", 0x20, 0x20, "-", "PLAIN.TXT", "PROFIL~1 PLAIN.TXT"},
      {"AREA\\PLAIN.TXT", 0x22, 0x22, "0x22", "", "PROFIL~1 PLAIN.TXT"},
      {"AREA\\PLAIN.TXT", 0x04, 0x04, "0x4", "", "PROFIL~1 PLAIN.TXT"},
      {"AREA\\PLAIN.TXT", 0x00, 0x00, "0x0", "PLAIN.TXT", "PROFIL~1 PLAIN.TXT"},
      {"AREA\\PLAIN.TXT", 0x27, 0x27, "0x27", "", "PROFIL~1 PLAIN.TXT"},
      {"AREA\\PLAIN.TXT", 0x20, 0x20, "0x20", "PLAIN.TXT", "PROFIL~1 PLAIN.TXT"},
      {"AREA\\SUB", 0x02, 0x12, "0x12", "PLAIN.TXT", "PROFIL~1 PLAIN.TXT"},
      {"AREA\\SUB", 0x00, 0x10, "0x10", "PLAIN.TXT", "PROFIL~1 PLAIN.TXT"},
      {"AREA\\PROFIL~1", 0x00, 0x02, "0x0", "PLAIN.TXT", "PROFIL~1 PLAIN.TXT"},
      {"AREA\\PROFIL~1", 0x20, 0x22, "0x20", "PLAIN.TXT", "PROFIL~1 PLAIN.TXT"},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.name) + " set to " + std::to_string(c.set);
    ASSERT_TRUE(set_attributes(c.name, c.set)) << what;
    EXPECT_EQ(attributes_of(c.name), c.reported) << what;
    const fs::path host = c_ / "AREA" /
                          (std::string(c.name) == "AREA\\SUB"        ? "SUB"
                           : std::string(c.name) == "AREA\\PROFIL~1" ? ".profile"
                                                                     : "PLAIN.TXT");
    EXPECT_EQ(stored_value(host), c.stored) << what;
    EXPECT_EQ(found(0x00), c.plain_search) << what << ": a search for normal files";
    EXPECT_EQ(found(0x06), c.hidden_and_system_search) << what << ": hidden and system too";
  }
  // Each kind is found only when the search asks for it.
  ASSERT_TRUE(set_attributes("AREA\\PLAIN.TXT", 0x04));
  EXPECT_EQ(found(0x02), "PROFIL~1") << "hidden only: the system file stays out";
  EXPECT_EQ(found(0x04), "PLAIN.TXT");
  ASSERT_TRUE(set_attributes("AREA\\SUB", 0x02));
  EXPECT_EQ(found(0x10), ". ..") << "a hidden folder needs the hidden bit";
  EXPECT_EQ(found(0x12), ". .. PROFIL~1 SUB");
  // A hidden file stays out of DIRECTORY() unless it asks for hidden files.
  const auto directory = [&](const char* letters) {
    const Value arguments[] = {Value::string("AREA\\*.*"), Value::string(letters)};
    std::string names;
    const Value rows = program_.host().call_function("DIRECTORY", arguments);
    for (const Value& row : rows.elements()) {
      names += row.elements()[0].bytes() + ":" + row.elements()[4].bytes() + " ";
    }
    return names;
  };
  ASSERT_TRUE(set_attributes("AREA\\PLAIN.TXT", 0x22));
  EXPECT_EQ(directory(""), "");
  EXPECT_EQ(directory("H"), "PROFIL~1:HA PLAIN.TXT:HA ");
}

// Without getxattrat (kernels before 6.13) a search reads each name through /proc/self/fd, with
// the same answers.
TEST_F(DosAttributes, SearchesReadTheSameThroughProc) {
  struct Restore {
    ~Restore() { pc::allow_getxattrat(true); }
  } restore;
  pc::allow_getxattrat(false);
  ASSERT_TRUE(set_attributes("AREA\\PLAIN.TXT", 0x04));
  ASSERT_TRUE(set_attributes("AREA\\SUB", 0x02));
  EXPECT_EQ(found(0x00), "");
  EXPECT_EQ(found(0x04), "PLAIN.TXT");
  EXPECT_EQ(found(0x12), ". .. PROFIL~1 SUB");
  EXPECT_EQ(attributes_of("AREA\\PLAIN.TXT"), 0x04);
}

TEST_F(DosAttributes, WritesAndCreatesSetTheArchiveBit) {
  ASSERT_TRUE(set_attributes("AREA\\PLAIN.TXT", 0x02));
  const std::uint16_t reader = open("AREA\\PLAIN.TXT", 0);
  handle_call(0x3F, reader, 0, 2, 0);
  handle_call(0x3E, reader);
  EXPECT_EQ(attributes_of("AREA\\PLAIN.TXT"), 0x02) << "reading changes nothing";
  const std::uint16_t writer = open("AREA\\PLAIN.TXT", 2);
  EXPECT_EQ(handle_call(0x40, writer, 0, 0, 0).ax, 0);  // a write of 0 bytes truncates
  EXPECT_EQ(attributes_of("AREA\\PLAIN.TXT"), 0x22) << "a change sets the archive bit";
  handle_call(0x3E, writer);
  EXPECT_EQ(stored_value(c_ / "AREA" / "PLAIN.TXT"), "0x22");
  // A file with no value stored keeps none: it shows the archive bit anyway.
  const std::uint16_t other = open("FILE.TXT", 2);
  EXPECT_EQ(handle_call(0x40, other, 0, 1, 0).ax, 1);
  handle_call(0x3E, other);
  EXPECT_EQ(stored_value(c_ / "FILE.TXT"), "-");
  EXPECT_EQ(attributes_of("FILE.TXT"), 0x20);

  // Creates: the hidden and system bits asked for, and the archive bit.
  const struct {
    std::uint8_t function;  // 3Ch or 5Bh
    const char* name;
    std::uint16_t attributes;
    std::uint16_t reported;
    const char* stored;
  } creates[] = {
      {0x3C, "NEW1.TXT", 0x02, 0x22, "0x22"},
      {0x5B, "NEW2.TXT", 0x04, 0x24, "0x24"},
      {0x3C, "NEW3.TXT", 0x00, 0x20, "-"},
      {0x3C, "NEW1.TXT", 0x00, 0x20, "0x20"},  // emptied: what was stored gives way
      {0x3C, "NEW4.TXT", 0x03, 0x23, "0x23"},
  };
  for (const auto& c : creates) {
    const Registers made = path_call(c.function, c.name, 0, c.attributes);
    ASSERT_FALSE(carry(made)) << c.name;
    handle_call(0x3E, made.ax);
    EXPECT_EQ(attributes_of(c.name), c.reported) << c.name;
    EXPECT_EQ(stored_value(c_ / c.name), c.stored) << c.name;
  }
}

TEST_F(DosAttributes, AttributesOutliveTheProgramAndShowToOtherProcesses) {
  ASSERT_TRUE(set_attributes("AREA\\PLAIN.TXT", 0x22));
  ASSERT_TRUE(set_attributes("AREA\\SUB", 0x06));
  {
    // A new program on the same folders: a restart.
    Program restarted;
    restarted.machine().map_drive('C', c_);
    put_text(restarted.machine(), 0x2000, 0, "AREA\\PLAIN.TXT");
    pc::Registers registers{.ax = 0x4300, .ds = 0x2000};
    restarted.machine().interrupt(0x21, registers);
    EXPECT_EQ(registers.cx, 0x22);
  }
  // Another process reads the convention's text...
  EXPECT_EQ(python("import os; print([os.getxattr(\"" + (c_ / "AREA").string() + "/\" + name, " +
                   "\"user.DOSATTRIB\") for name in (\"PLAIN.TXT\", \"SUB\")])"),
            "[b'0x22', b'0x16']\n");
  // ...and what another program writes is read: the plain text, and a file server's value,
  // its text ended by a NUL and followed by its own fields.
  const struct {
    const char* name;
    const char* python_value;
    std::uint16_t reported;
  } written[] = {
      {"W1.TXT", "b\"0x2\"", 0x02},
      {"W2.TXT", "b\"0x26\\x00\\x05\\x00\\x01\\x00\\x00\\x00\\x26\\x00\\x00\\x00\" + bytes(8)",
       0x26},
      {"W3.TXT", "b\"0X24\"", 0x24},
      {"W4.TXT", "b\"0x80\"", 0x00},  // a server's "normal": no bits
      {"W5.TXT", "b\"0x21\"", 0x20},  // read-only is the owner's permission, not the value
      {"W6.TXT", "b\"junk\"", 0x20},  // not the convention: as if nothing were stored
  };
  std::string program = "import os";
  for (const auto& w : written) {
    write_file(c_ / w.name, "w");
    program += "; os.setxattr(\"" + (c_ / w.name).string() + "\", \"user.DOSATTRIB\", " +
               w.python_value + ")";
  }
  EXPECT_EQ(python(program), "");
  for (const auto& w : written) EXPECT_EQ(attributes_of(w.name), w.reported) << w.python_value;
}

TEST(DosAttributeValues, TextAndParse) {
  EXPECT_EQ(pc::dos_attribute_text(0x22), "0x22");
  EXPECT_EQ(pc::dos_attribute_text(0x00), "0x0");
  const struct {
    std::string value;
    std::optional<std::uint8_t> bits;
  } cases[] = {
      {"0x22", 0x22},
      {"0X2f", 0x2F},
      {std::string("0x21\0\x05\0", 7), 0x21},
      {"0x00002020", 0x20},
      {"0x", std::nullopt},
      {"22", std::nullopt},
      {"0x2g", std::nullopt},
      {"0x123456789", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pc::parse_dos_attribute_value(c.value), c.bits) << c.value;
}

// A search reads an entry's value again only when the entry changed since: its change time
// moved, or it changed too recently for the time to tell.
TEST(StoredAttributeCache, ReadsAgainOnlyWhatChanged) {
  pc::StoredAttributeCache cache;
  int reads = 0;
  std::optional<std::uint8_t> value = 0x22;
  const auto read = [&] {
    ++reads;
    return value;
  };
  struct stat status {};
  status.st_dev = 1;
  status.st_ino = 42;
  status.st_ctim = {1'000'000'000, 5};  // long ago
  EXPECT_EQ(cache.stored(status, read), 0x22);
  value = 0x02;
  EXPECT_EQ(cache.stored(status, read), 0x22) << "unchanged: kept";
  EXPECT_EQ(reads, 1);
  status.st_ctim.tv_nsec = 6;
  EXPECT_EQ(cache.stored(status, read), 0x02) << "its change time moved";
  EXPECT_EQ(reads, 2);
  status.st_ino = 43;
  value = std::nullopt;
  EXPECT_EQ(cache.stored(status, read), std::nullopt) << "another entry";
  EXPECT_EQ(cache.stored(status, read), std::nullopt);
  EXPECT_EQ(reads, 3) << "none stored is kept too";
  // Changed just now: read every time, as a change in the same tick would not move the time.
  ::clock_gettime(CLOCK_REALTIME, &status.st_ctim);
  cache.stored(status, read);
  cache.stored(status, read);
  EXPECT_EQ(reads, 5);
}

// Where the file system keeps no extended attributes, today's rules hold: the bits are accepted
// and change nothing, only a dot name is hidden, and every file has the archive bit.
TEST_F(DosAttributes, WithoutExtendedAttributesTheNamesAndPermissionsDecide) {
  struct Restore {
    ~Restore() { pc::allow_extended_attributes(true); }
  } restore;
  pc::allow_extended_attributes(false);
  EXPECT_TRUE(set_attributes("AREA\\PLAIN.TXT", 0x06));
  EXPECT_EQ(attributes_of("AREA\\PLAIN.TXT"), 0x20);
  EXPECT_TRUE(set_attributes("AREA\\PLAIN.TXT", 0x01));
  EXPECT_EQ(attributes_of("AREA\\PLAIN.TXT"), 0x21);
  EXPECT_EQ(found(0x00), "PLAIN.TXT");
  EXPECT_EQ(found(0x02), "PROFIL~1 PLAIN.TXT");
  EXPECT_EQ(stored_value(c_ / "AREA" / "PLAIN.TXT"), "-");
  const Registers made = path_call(0x3C, "HIDDEN.TXT", 0, 0x02);
  handle_call(0x3E, made.ax);
  EXPECT_EQ(attributes_of("HIDDEN.TXT"), 0x20);
}

}  // namespace
}  // namespace doslayer::testing
