// A DOS path's text into its drive and DOS names, before any host folder is looked at: what
// keeps a program's path inside its drive starts here (".." never above the root, no name that
// is not a DOS name), whatever the text holds.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pc/dos/dos_path.hpp"

namespace doslayer::pc {

// Shows a parsed path in a failure message.
void PrintTo(const DosPath& path, std::ostream* out) {
  *out << "drive " << path.drive << " [";
  for (const std::string& name : path.components) *out << " " << name;
  *out << " ] pattern '" << path.last_pattern << "'" << (path.wildcard_name ? " wildcard" : "");
}

namespace {

struct PathCase {
  const char* what;
  std::string path;
  PathLookup lookup;
  std::optional<DosPath> parsed;  // nothing: a path not found
};

void PrintTo(const PathCase& c, std::ostream* out) {
  *out << c.what;
}

constexpr int drive_c = 2;
constexpr int drive_d = 3;

// C: is current, in C:\WORK\SUB; D:'s current directory is \D1.
std::optional<DosPath> parse(const std::string& path, PathLookup lookup) {
  std::array<std::vector<std::string>, drive_count> current_directories;
  current_directories[drive_c] = {"WORK", "SUB"};
  current_directories[drive_d] = {"D1"};
  return parse_dos_path(path, lookup, drive_c, current_directories);
}

DosPath on(int drive, std::vector<std::string> components, std::string last_pattern = {},
           bool wildcard_name = false) {
  return DosPath{drive, std::move(components), std::move(last_pattern), wildcard_name};
}

class DosPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(DosPaths, ReadIntoTheirDriveAndNames) {
  EXPECT_EQ(parse(GetParam().path, GetParam().lookup), GetParam().parsed);
}

constexpr PathLookup entry = PathLookup::entry;
constexpr PathLookup to_open = PathLookup::entry_to_open;
constexpr PathLookup pattern = PathLookup::folder_of_pattern;

INSTANTIATE_TEST_SUITE_P(
    Table, DosPaths,
    ::testing::Values(
        // Where a path starts.
        PathCase{"relative", "FILE.TXT", entry, on(drive_c, {"WORK", "SUB", "FILE.TXT"})},
        PathCase{"from the root", "\\FILE.TXT", entry, on(drive_c, {"FILE.TXT"})},
        PathCase{"slashes, lower case", "/dir/file.txt", entry, on(drive_c, {"DIR", "FILE.TXT"})},
        PathCase{"mixed separators", "\\a/b\\c", entry, on(drive_c, {"A", "B", "C"})},
        PathCase{"another drive, relative", "d:x", entry, on(drive_d, {"D1", "X"})},
        PathCase{"another drive, from its root", "D:\\x", entry, on(drive_d, {"X"})},
        PathCase{"a drive alone", "C:", entry, on(drive_c, {"WORK", "SUB"})},
        PathCase{"an unmapped drive is the caller's", "z:\\", entry, on(25, {})},
        PathCase{"the root", "\\", entry, on(drive_c, {})},
        PathCase{"a separator at the end", "A\\", entry, on(drive_c, {"WORK", "SUB", "A"})},
        // Dots, applied as text.
        PathCase{"dot", ".", entry, on(drive_c, {"WORK", "SUB"})},
        PathCase{"dot dot", "..", entry, on(drive_c, {"WORK"})},
        PathCase{"up to the root and down", "..\\..\\A", entry, on(drive_c, {"A"})},
        PathCase{"a drive with dot dot", "C:..\\X", entry, on(drive_c, {"WORK", "X"})},
        PathCase{"down and up", "A/../../B", entry, on(drive_c, {"WORK", "B"})},
        PathCase{"above the root from the current directory", "..\\..\\..", entry, std::nullopt},
        PathCase{"above the root", "\\..", entry, std::nullopt},
        PathCase{"above the root at the end", "C:\\..\\", entry, std::nullopt},
        PathCase{"above the root after a name", "\\A\\..\\..\\ETC", entry, std::nullopt},
        PathCase{"three dots", "...", entry, std::nullopt},
        // Names, read as DOS reads them.
        PathCase{"a trailing dot", "NAME.", entry, on(drive_c, {"WORK", "SUB", "NAME"})},
        PathCase{"a trailing dot after an extension", "\\IN.TXT.", entry, on(drive_c, {"IN.TXT"})},
        PathCase{"padding blanks", "\\DIR   \\F.TX ", entry, on(drive_c, {"DIR", "F.TX"})},
        PathCase{"a device name is a name", "\\nul", entry, on(drive_c, {"NUL"})},
        PathCase{"a device name with an extension", "\\DEV\\Con.Txt", entry,
                 on(drive_c, {"DEV", "CON.TXT"})},
        PathCase{"a long name", "\\LONGFILENAME.TXT", entry, std::nullopt},
        PathCase{"a long extension", "\\FILE.TEXT", entry, std::nullopt},
        PathCase{"two dots", "\\A.B.C", entry, std::nullopt},
        PathCase{"a blank inside", "\\A B", entry, std::nullopt},
        PathCase{"a character DOS refuses", "\\A+B", entry, std::nullopt},
        PathCase{"an empty name", "A\\\\B", entry, std::nullopt},
        PathCase{"two separators at the start", "\\\\server\\share", entry, std::nullopt},
        // The text itself.
        PathCase{"empty", "", entry, std::nullopt},
        PathCase{"a control character", "A\tB", entry, std::nullopt},
        PathCase{"a drive letter that is no letter", "1:X", entry, std::nullopt},
        PathCase{"127 bytes",
                 [] {
                   std::string text;
                   for (int i = 0; i < 63; ++i) text += "\\A";
                   return text + "\\";
                 }(),
                 entry, on(drive_c, std::vector<std::string>(63, "A"))},
        PathCase{"128 bytes",
                 [] {
                   std::string text;
                   for (int i = 0; i < 64; ++i) text += "\\A";
                   return text;
                 }(),
                 entry, std::nullopt},
        // Wildcards.
        PathCase{"wildcards in a name", "*.TXT", entry, std::nullopt},
        PathCase{"wildcards in a name to open", "a*.txt", to_open,
                 on(drive_c, {"WORK", "SUB", "A*.TXT"}, {}, true)},
        PathCase{"wildcards in a folder to open", "*\\X", to_open, std::nullopt},
        PathCase{"a pattern", "\\DIR\\*.*", pattern, on(drive_c, {"DIR"}, "*.*")},
        PathCase{"a relative pattern", "..\\f?le.*", pattern, on(drive_c, {"WORK"}, "f?le.*")},
        PathCase{"a pattern on a drive", "D:*.TXT", pattern, on(drive_d, {"D1"}, "*.TXT")},
        PathCase{"a pattern ending in a separator", "DIR\\", pattern,
                 on(drive_c, {"WORK", "SUB", "DIR"}, "")},
        PathCase{"a pattern of the root alone", "\\", pattern, std::nullopt},
        PathCase{"a pattern of a drive alone", "C:", pattern, std::nullopt},
        PathCase{"a pattern above the root", "\\..\\*.*", pattern, std::nullopt}));

}  // namespace
}  // namespace doslayer::pc
