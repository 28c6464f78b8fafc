// The host language's directory and whole-file functions, and the UTF-8 / code page 437 pair,
// over the emulated DOS on real temporary folders.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "dos_fixture.hpp"
#include "runtime/colours.hpp"
#include "runtime/files.hpp"

namespace doslayer::testing {
namespace {

using host::Value;

// Sets a host file's modification time to a local date and time.
void set_stamp(const fs::path& path, int year, int month, int day, int hour, int minute,
               int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class RuntimeFiles : public DosFixture {
 protected:
  RuntimeFiles() {
    // A folder of texts with a hidden one, a folder whose name matches, and another kind.
    const fs::path area = c_ / "AREA";
    write_file(area / "README.TXT", "read me");
    write_file(area / "NOTES.TXT", std::string(1234, 'n'));
    write_file(area / ".secret.txt", "hidden");
    write_file(area / "PROG.EXE", "MZ");
    fs::create_directories(area / "OLD.TXT");
    set_stamp(area / "README.TXT", 1994, 3, 15, 13, 45, 30);
    set_stamp(area / "NOTES.TXT", 2001, 12, 31, 23, 59, 58);
    set_stamp(area / ".secret.txt", 1999, 1, 2, 3, 4, 6);
  }
  Value call(std::string_view name, std::initializer_list<Value> arguments = {}) {
    return program_.host().call_function(
        name, std::span<const Value>(arguments.begin(), arguments.size()));
  }
  // DIRECTORY's rows as "NAME size YYYYMMDD hh:mm:ss ATTR", sorted by name.
  std::vector<std::string> rows(const Value& directory) {
    std::vector<std::string> out;
    for (const Value& row : directory.elements()) {
      const std::vector<Value>& column = row.elements();
      EXPECT_EQ(column.size(), 5u);
      std::string line = column[0].bytes() + " " + host::describe(column[1]);
      const host::CalendarDate date = host::calendar_date(column[2].day_number());
      char stamp[16];
      std::snprintf(stamp, sizeof stamp, " %04d%02d%02d ", date.year, date.month, date.day);
      line += stamp + column[3].bytes() + " " + column[4].bytes();
      out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(RuntimeFiles, DirectoryListsWhatTheAttributesAskFor) {
  struct Case {
    const char* pattern;
    const char* attributes;  // null: not passed
    std::vector<std::string> names;
  };
  const std::vector<Case> cases{
      {"AREA\\*.TXT", nullptr, {"NOTES.TXT", "README.TXT"}},
      {"AREA\\*.TXT", "", {"NOTES.TXT", "README.TXT"}},
      {"AREA\\*.TXT", "D", {"NOTES.TXT", "OLD.TXT", "README.TXT"}},
      {"AREA\\*.TXT", "h", {"NOTES.TXT", "README.TXT", "SECRET~1.TXT"}},
      {"AREA\\*.TXT", "HSD", {"NOTES.TXT", "OLD.TXT", "README.TXT", "SECRET~1.TXT"}},
      {"AREA\\*.*", "D", {".", "..", "NOTES.TXT", "OLD.TXT", "PROG.EXE", "README.TXT"}},
      {"AREA\\", nullptr, {"NOTES.TXT", "PROG.EXE", "README.TXT"}},
      {"AREA\\*.TXT", "V", {}},  // the volume label alone, and the drives have none
      {"AREA\\*.DOC", nullptr, {}},
      {"NOWHERE\\*.*", nullptr, {}},
      {"C:\\AREA\\R*.*", nullptr, {"README.TXT"}},
  };
  for (const Case& c : cases) {
    const Value result =
        c.attributes == nullptr
            ? call("DIRECTORY", {Value::string(c.pattern)})
            : call("DIRECTORY", {Value::string(c.pattern), Value::string(c.attributes)});
    ASSERT_EQ(result.kind(), host::ValueKind::array) << c.pattern;
    std::vector<std::string> names;
    for (const Value& row : result.elements()) names.push_back(row.elements().at(0).bytes());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.pattern << " " << (c.attributes ? c.attributes : "(none)");
  }
}

TEST_F(RuntimeFiles, DirectoryRowsHoldNameSizeDateTimeAndAttributes) {
  const std::vector<std::string> expected{
      "NOTES.TXT 1234 20011231 23:59:58 A",
      "OLD.TXT 0 " + rows(call("DIRECTORY", {Value::string("AREA\\OLD.TXT"), Value::string("D")}))
                         .at(0)
                         .substr(10),
      "README.TXT 7 19940315 13:45:30 A",
      "SECRET~1.TXT 6 19990102 03:04:06 HA",
  };
  const std::vector<std::string> got =
      rows(call("DIRECTORY", {Value::string("AREA\\*.TXT"), Value::string("HD")}));
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(got.at(1).ends_with(" D")) << got.at(1);
  // The program's own disk transfer area is left where it was.
  pc::Registers get;
  get.set_ah(0x2F);
  get = int21(get);
  EXPECT_EQ(get.es, pc::program_segment);
  EXPECT_EQ(get.bx, pc::default_transfer_offset);
}

// A dot file is DOS's hidden file: 43h reports the bit, and only a search that asks for hidden
// entries finds it.
TEST_F(RuntimeFiles, DotFilesCarryTheHiddenAttribute) {
  const pc::Registers attributes = path_call(0x43, "AREA\\SECRET~1.TXT");
  ASSERT_FALSE(attributes.flag(pc::Flag::carry));
  EXPECT_EQ(attributes.cx, 0x22);
  for (const auto& [search, found] : std::vector<std::pair<std::uint16_t, bool>>{
           {0x00, false}, {0x10, false}, {0x02, true}, {0x16, true}}) {
    const pc::Registers registers = path_call(0x4E, "AREA\\SECRET~1.TXT", 0, search);
    EXPECT_EQ(!registers.flag(pc::Flag::carry), found) << search;
  }
}

TEST(AttributeLetters, FollowTheFixedOrder) {
  EXPECT_EQ(attribute_letters(0x00), "");
  EXPECT_EQ(attribute_letters(0x21), "RA");
  EXPECT_EQ(attribute_letters(0x3F), "RHSVDA");
  EXPECT_EQ(attribute_letters(0x12), "HD");
}

TEST_F(RuntimeFiles, CurrentDirectoryAndDiskSpace) {
  EXPECT_EQ(call("CURDIR"), Value::string(""));
  pc::Registers change = path_call(0x3B, "AREA");
  ASSERT_FALSE(change.flag(pc::Flag::carry));
  EXPECT_EQ(call("CURDIR"), Value::string("AREA"));
  EXPECT_EQ(call("CURDIR", {Value::string("C:")}), Value::string("AREA"));
  EXPECT_EQ(call("CURDIR", {Value::string("d")}), Value::string(""));
  EXPECT_EQ(call("CURDIR", {Value::string("Q")}), Value::string(""));
  EXPECT_EQ(call("CURDIR", {Value::string("1")}), Value::string(""));
  // Free space as DOS reports it: clusters x sectors x bytes, positive for a mapped drive.
  pc::Registers free;
  free.set_ah(0x36);
  free.set_dl(3);
  free = int21(free);
  const double expected = static_cast<double>(free.ax) * free.bx * free.cx;
  EXPECT_DOUBLE_EQ(call("DISKSPACE").number(), expected);
  EXPECT_DOUBLE_EQ(call("DISKSPACE", {Value::integer(3)}).number(), expected);
  EXPECT_GT(expected, 0);
  EXPECT_EQ(call("DISKSPACE", {Value::integer(17)}), Value::integer(0));  // Q: is not mapped
  // A number that names no drive at all is no drive, not the nearest one.
  for (const std::int32_t drive : {-1, -3, 27, 30, 1000}) {
    EXPECT_EQ(call("DISKSPACE", {Value::integer(drive)}), Value::integer(0)) << drive;
  }
}

TEST_F(RuntimeFiles, MemoReadAndWriteWholeFiles) {
  EXPECT_EQ(call("MEMOREAD", {Value::string("FILE.TXT")}), Value::string("hello, world"));
  EXPECT_EQ(call("MEMOREAD", {Value::string("MISSING.TXT")}), Value::string(""));
  EXPECT_EQ(call("MEMOREAD", {Value::integer(3)}), Value::string(""));
  const std::string bytes = std::string("line 1\r\nline 2\0\x1A", 16) + std::string(40000, 'x');
  EXPECT_EQ(call("MEMOWRIT", {Value::string("D:\\DATA\\MEMO.TXT"), Value::string(bytes)}),
            Value::logical(true));
  EXPECT_EQ(read_file(d_ / "DATA" / "MEMO.TXT"), bytes + "\x1A");  // the end-of-file mark
  EXPECT_EQ(call("MEMOREAD", {Value::string("D:\\DATA\\MEMO.TXT")}), Value::string(bytes));
  // A read-only file, a folder, a path outside every drive and a missing text are refused.
  EXPECT_EQ(call("MEMOWRIT", {Value::string("READONLY.TXT"), Value::string("x")}),
            Value::logical(false));
  EXPECT_EQ(read_file(c_ / "READONLY.TXT"), "keep");
  EXPECT_EQ(call("MEMOWRIT", {Value::string("EMPTY"), Value::string("x")}), Value::logical(false));
  EXPECT_EQ(call("MEMOWRIT", {Value::string("..\\OUTSIDE\\SECRET.TXT"), Value::string("x")}),
            Value::logical(false));
  EXPECT_EQ(read_file(outside_ / "SECRET.TXT"), "secret");
  EXPECT_EQ(call("MEMOWRIT", {Value::string("NEW.TXT")}), Value::logical(false));
  EXPECT_FALSE(fs::exists(c_ / "NEW.TXT"));
}

TEST_F(RuntimeFiles, MemoReadDropsTheEndOfFileMarkOnlyAtTheEnd) {
  const std::string full(host::max_string_bytes, 'x');
  const struct {
    std::string file;
    std::string read;
  } cases[] = {
      {"abc\x1A", "abc"},
      {"abc\x1A\x1A", "abc\x1A"},
      {"a\x1A"
       "b",
       "a\x1A"
       "b"},
      {"\x1A", ""},
      {"abc\r\n", "abc\r\n"},
      {full + "\x1A", full},
      {full.substr(1) + "\x1A\x1A", full.substr(1) + "\x1A"},
      {full + "y", full},
      {full + "y\x1A", full},
  };
  for (const auto& c : cases) {
    write_file(c_ / "EOF.TXT", c.file);
    const Value read = call("MEMOREAD", {Value::string("EOF.TXT")});
    EXPECT_EQ(read, Value::string(c.read)) << c.file.size() << " bytes";
  }
  // What MEMOWRIT writes reads back as it was, also a text that ends in a mark itself.
  for (const std::string& text : {std::string("abc\x1A"), std::string(), full}) {
    EXPECT_EQ(call("MEMOWRIT", {Value::string("ROUND.TXT"), Value::string(text)}),
              Value::logical(true));
    EXPECT_EQ(call("MEMOREAD", {Value::string("ROUND.TXT")}), Value::string(text));
  }
}

TEST_F(RuntimeFiles, FileTakesWildcardsAndIgnoresFoldersAndHiddenFiles) {
  const std::vector<std::pair<const char*, bool>> cases{
      {"AREA\\*.TXT", true}, {"AREA\\R?ADME.*", true},      {"AREA\\OLD.TXT", false},
      {"AREA\\*.EXE", true}, {"AREA\\SECRET~1.TXT", false}, {"AREA\\*.DOC", false},
  };
  for (const auto& [name, found] : cases) {
    EXPECT_EQ(call("FILE", {Value::string(name)}), Value::logical(found)) << name;
  }
}

TEST(CodePage437Text, ConvertsBothWays) {
  struct Case {
    std::string utf8;
    std::string bytes;
  };
  const std::vector<Case> cases{
      {"plain ASCII\r\n", "plain ASCII\r\n"},
      {"Caf\u00e9 \u00fcber",
       "Caf\x82 \x81"
       "ber"},
      {"\u2554\u2550\u2557 \u2591\u2593 \u00bd", "\xC9\xCD\xBB \xB0\xB2 \xAB"},
      {"\u03b1\u00df\u03c0 \u2248 \u00b2", "\xE0\xE1\xE3 \xF7 \xFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_to_code_page_437(c.utf8), c.bytes) << c.utf8;
    EXPECT_EQ(code_page_437_to_utf8_text(c.bytes), c.utf8) << c.utf8;
  }
  // Characters the code page lacks and bytes that are not UTF-8 become "?"; the symbols of
  // the control bytes convert to them.
  EXPECT_EQ(utf8_to_code_page_437("\u20ac \xC3( \xE2\x82 \xF0\x9F\x98\x80 \xC0\xAF"), "? ?( ? ? ?");
  EXPECT_EQ(utf8_to_code_page_437("\u263a\u25ba"), "\x01\x10");
  Program program;
  EXPECT_EQ(program.host().call_function("TOCP437", std::vector<Value>{Value::string("\u00e9")}),
            Value::string("\x82"));
  EXPECT_EQ(program.host().call_function("FROMCP437", std::vector<Value>{Value::string("\x82")}),
            Value::string("\u00e9"));
  EXPECT_EQ(program.host().call_function("TOCP437", std::vector<Value>{Value::integer(1)}),
            Value::string(""));
  // Cut to a host string's length, the text ends on a whole character: 65,535 bytes of
  // three-byte glyphs keep 21,845 of them, and two-byte ones 32,767.
  for (const auto& [byte, glyph_bytes] : {std::pair{'\xB0', 3u}, std::pair{'\x82', 2u}}) {
    const Value text = program.host().call_function(
        "FROMCP437", std::vector<Value>{Value::string(std::string(40000, byte))});
    EXPECT_EQ(text.bytes().size(), host::max_string_bytes / glyph_bytes * glyph_bytes);
    EXPECT_TRUE(utf8_to_code_page_437(text.bytes()) ==
                std::string(host::max_string_bytes / glyph_bytes, byte))
        << "no character is cut";
  }
}

}  // namespace
}  // namespace doslayer::testing
