// The drive, directory and file routines and the last DOS error, called as the host calls them,
// over real temporary folders.
#include <sys/stat.h>

#include <ctime>

#include "dos_fixture.hpp"
#include "layer/dos_files/dos_error.hpp"
#include "layer/dos_files/drives.hpp"
#include "layer/dos_files/file_services.hpp"

namespace doslayer::testing {
namespace {

using host::Value;

class DosRoutines : public DosFixture {
 protected:
  Value call(std::string_view routine, std::initializer_list<Value> parameters = {}) {
    return program_.call(routine, parameters);
  }
  std::int32_t last_error() { return call("DOS_ERROR").integer_value(); }
  pc::DosStamp stamp_of(const std::string& name) {
    const std::uint16_t handle = open(name);
    const auto registers = handle_call(0x57, handle, 0);
    handle_call(0x3E, handle);
    return {registers.cx, registers.dx};
  }
  std::string current_directory(std::uint8_t drive) {
    pc::Registers registers;
    registers.set_ah(0x47);
    registers.set_dl(drive);
    registers.ds = 0x3000;
    registers.si = 0;
    int21(registers);
    std::array<std::uint8_t, 64> text{};
    machine().read_block(0x3000, 0, text);
    return reinterpret_cast<const char*>(text.data());
  }
  std::uint8_t current_drive() {
    pc::Registers registers;
    registers.set_ah(0x19);
    return int21(registers).al();
  }
};

// ---- the date and time texts ----

struct StampText {
  const char* text;
  int first, second, third;  // year field, month, day  /  hours, minutes, seconds field
};

TEST(StampTexts, DateFieldsAndTheYearQuirk) {
  for (const StampText& row : {StampText{"12/31/99", 19, 12, 31}, StampText{"01/15/05", 5, 1, 15},
                               StampText{"12/31/1995", 19, 12, 31}, StampText{"06-07-80", 0, 6, 7},
                               StampText{"02/29/79", 79, 2, 29}}) {
    const std::uint16_t date = dos_files::packed_date_of(row.text);
    EXPECT_EQ(date >> 9, row.first) << row.text;
    EXPECT_EQ((date >> 5) & 0x0F, row.second) << row.text;
    EXPECT_EQ(date & 0x1F, row.third) << row.text;
  }
}

TEST(StampTexts, TimeFieldsHalveTheSeconds) {
  for (const StampText& row : {StampText{"13:45:59", 13, 45, 29}, StampText{"00:00:01", 0, 0, 0},
                               StampText{"23.59.58", 23, 59, 29}}) {
    const std::uint16_t time = dos_files::packed_time_of(row.text);
    EXPECT_EQ(time >> 11, row.first) << row.text;
    EXPECT_EQ((time >> 5) & 0x3F, row.second) << row.text;
    EXPECT_EQ(time & 0x1F, row.third) << row.text;
  }
}

TEST(StampTexts, FieldArithmeticTestsNoCharacterAndCarries) {
  EXPECT_EQ(dos_files::text_field('4', '2'), 42);
  // "AB": v = 4142h - 3030h = 1112h; 12h + 10 x 11h = 188.
  EXPECT_EQ(dos_files::text_field('A', 'B'), 188);
  // " 5": v = 2035h - 3030h = F005h; 05h + 10 x F0h = 2405, mod 256 = 101.
  EXPECT_EQ(dos_files::text_field(' ', '5'), 101);
  // A day of 45 is added, not masked: it carries into the month.
  EXPECT_EQ(dos_files::packed_date_of("01/45/80"), 1 * 32 + 45);
  EXPECT_EQ(dos_files::packed_time_of("00:64:00"), 64 * 32);  // minutes carry into the hours
}

TEST_F(DosRoutines, SetDateReplacesTheDateAndKeepsTheTime) {
  const auto before = stamp_of("FILE.TXT");
  EXPECT_EQ(call("F_SETDATE", {Value::string("FILE.TXT"), Value::string("12/31/99")}),
            Value::logical(true));
  const auto after = stamp_of("FILE.TXT");
  EXPECT_EQ(after.time, before.time);
  EXPECT_EQ(after.date, (19 << 9) | (12 << 5) | 31);
  EXPECT_EQ(read_file(c_ / "FILE.TXT"), "hello, world");
  EXPECT_EQ(call("F_SETDATE", {Value::string("DIR\\INNER.TXT"), Value::string("01/15/05")}),
            Value::logical(true));
  EXPECT_EQ(stamp_of("DIR\\INNER.TXT").date >> 9, 5);  // 1985
}

TEST_F(DosRoutines, SetTimeReplacesTheTimeAndKeepsTheDate) {
  const auto before = stamp_of("FILE.TXT");
  EXPECT_EQ(call("F_SETTIME", {Value::string("c:\\file.txt"), Value::string("13:45:59")}),
            Value::logical(true));
  const auto after = stamp_of("FILE.TXT");
  EXPECT_EQ(after.date, before.date);
  EXPECT_EQ(after.time, (13 << 11) | (45 << 5) | 29);
  struct stat status {};
  ASSERT_EQ(::stat((c_ / "FILE.TXT").c_str(), &status), 0);
  std::tm local{};
  ::localtime_r(&status.st_mtim.tv_sec, &local);
  EXPECT_EQ(local.tm_hour, 13);
  EXPECT_EQ(local.tm_min, 45);
  EXPECT_EQ(local.tm_sec, 58);
  EXPECT_EQ(read_file(c_ / "FILE.TXT"), "hello, world");
}

// A field that no real date or time has is stored as the nearest value of its own half; the
// other half stays exactly as it was read, even at the edges where a calendar would carry a day.
struct UnrepresentableStamp {
  const char* routine;
  const char* text;
  int first, second, third;  // hours, minutes, seconds / 2  or  year - 1980, month, day
};

TEST_F(DosRoutines, OutOfRangeStampFieldsStayInTheirOwnHalf) {
  for (const UnrepresentableStamp& row : {
           UnrepresentableStamp{"F_SETTIME", "25:00:00", 23, 0, 0},
           UnrepresentableStamp{"F_SETTIME", "23:60:00", 23, 59, 0},
           UnrepresentableStamp{"F_SETTIME", "31:63:62", 23, 59, 29},
           UnrepresentableStamp{"F_SETTIME", "24:30:10", 23, 30, 5},
           UnrepresentableStamp{"F_SETDATE", "02/30/93", 13, 2, 28},
           UnrepresentableStamp{"F_SETDATE", "02/30/92", 12, 2, 29},
           UnrepresentableStamp{"F_SETDATE", "04/31/93", 13, 4, 30},
           UnrepresentableStamp{"F_SETDATE", "13/01/93", 13, 12, 1},
           UnrepresentableStamp{"F_SETDATE", "00/00/93", 13, 1, 1},
           UnrepresentableStamp{"F_SETDATE", "12/31/99", 19, 12, 31},
       }) {
    // Start from the last two seconds of a year, where a carry would move the date.
    ASSERT_EQ(call("F_SETDATE", {Value::string("FILE.TXT"), Value::string("12/31/90")}),
              Value::logical(true));
    ASSERT_EQ(call("F_SETTIME", {Value::string("FILE.TXT"), Value::string("23:59:58")}),
              Value::logical(true));
    const auto before = stamp_of("FILE.TXT");
    EXPECT_EQ(call(row.routine, {Value::string("FILE.TXT"), Value::string(row.text)}),
              Value::logical(true))
        << row.text;
    const auto after = stamp_of("FILE.TXT");
    const bool time = std::string_view(row.routine) == "F_SETTIME";
    const std::uint16_t changed = time ? after.time : after.date;
    if (time) {
      EXPECT_EQ(after.date, before.date) << row.text;
      EXPECT_EQ(changed >> 11, row.first) << row.text;
      EXPECT_EQ((changed >> 5) & 0x3F, row.second) << row.text;
    } else {
      EXPECT_EQ(after.time, before.time) << row.text;
      EXPECT_EQ(changed >> 9, row.first) << row.text;
      EXPECT_EQ((changed >> 5) & 0x0F, row.second) << row.text;
    }
    EXPECT_EQ(changed & 0x1F, row.third) << row.text;
  }
}

TEST_F(DosRoutines, StampRoutinesRefuseShortOrMissingTextsAndMissingFiles) {
  const auto before = stamp_of("FILE.TXT");
  for (const char* routine : {"F_SETDATE", "F_SETTIME"}) {
    const std::int32_t recorded = last_error();
    // Shorter than eight characters, or not character: false, nothing opened, nothing recorded.
    EXPECT_EQ(call(routine, {Value::string("FILE.TXT"), Value::string("12/31/9")}),
              Value::logical(false));
    EXPECT_EQ(call(routine, {Value::string("FILE.TXT"), Value::integer(123)}),
              Value::logical(false));
    EXPECT_EQ(call(routine, {Value::string("FILE.TXT")}), Value::logical(false));
    EXPECT_EQ(last_error(), recorded) << routine;
    EXPECT_EQ(stamp_of("FILE.TXT").date, before.date);
    EXPECT_EQ(stamp_of("FILE.TXT").time, before.time);
    // A file that cannot be opened: false, the open's error recorded.
    EXPECT_EQ(call(routine, {Value::string("NOPE.TXT"), Value::string("01/01/90")}),
              Value::logical(false));
    EXPECT_EQ(last_error(), 2) << routine;
    EXPECT_EQ(call(routine, {Value::string("\\NOPE\\A.TXT"), Value::string("01/01/90")}),
              Value::logical(false));
    EXPECT_EQ(last_error(), 3) << routine;
    // A missing name: the empty path goes to DOS, which refuses it.
    EXPECT_EQ(call(routine, {Value::nil(), Value::string("01/01/90")}), Value::logical(false));
    EXPECT_EQ(last_error(), 3) << routine;
  }
}

// ---- F_EOF ----

TEST_F(DosRoutines, EndOfFileLeavesThePositionAlone) {
  const std::uint16_t empty = path_call(0x3C, "EMPTY.DAT").ax;
  EXPECT_EQ(call("F_EOF", {Value::integer(empty)}), Value::logical(true));
  const std::uint16_t handle = open("FILE.TXT");
  handle_call(0x42, handle, 0, 0, 5);
  EXPECT_EQ(call("F_EOF", {Value::integer(handle)}), Value::logical(false));
  EXPECT_EQ(handle_call(0x42, handle, 1).ax, 5);
  handle_call(0x42, handle, 0, 0, 12);
  EXPECT_EQ(call("F_EOF", {Value::integer(handle)}), Value::logical(true));
  handle_call(0x42, handle, 0, 0, 500);  // beyond the end
  EXPECT_EQ(call("F_EOF", {Value::integer(handle)}), Value::logical(true));
  EXPECT_EQ(handle_call(0x42, handle, 1).ax, 500);
  EXPECT_EQ(call("F_EOF", {Value::integer(77)}), Value::logical(false));
  EXPECT_EQ(last_error(), 6);
}

TEST_F(DosRoutines, RecordDosErrorKeepsTheCodeOnlyOnVersionTwo) {
  // Version 5: a false F_EOF passes code 1, but what is stored is function 59h's last real
  // error, here the failed open before it.
  const std::uint16_t handle = open("FILE.TXT");
  path_call(0x3D, "NOPE.TXT");
  EXPECT_EQ(call("F_EOF", {Value::integer(handle)}), Value::logical(false));
  EXPECT_EQ(last_error(), 2);
  // Another program opens the file in compatibility mode too, which this one's open would
  // keep out.
  handle_call(0x3E, handle);
  for (const int version : {2, 3}) {
    Program program;
    program.machine().map_drive('C', c_);
    program.machine().dos().set_version(static_cast<std::uint8_t>(version), 0);
    const std::string names("FILE.TXT\0NOPE.TXT\0", 18);
    for (std::size_t i = 0; i < names.size(); ++i) {
      program.machine().write_byte(0x2000, static_cast<std::uint16_t>(i),
                                   static_cast<std::uint8_t>(names[i]));
    }
    pc::Registers open;
    open.ax = 0x3D00;
    open.ds = 0x2000;
    open.dx = 0;
    program.machine().interrupt(0x21, open);
    pc::Registers missing;
    missing.ax = 0x3D00;
    missing.ds = 0x2000;
    missing.dx = 9;
    program.machine().interrupt(0x21, missing);
    EXPECT_EQ(program.call("F_EOF", {Value::integer(open.ax)}), Value::logical(false));
    EXPECT_EQ(program.call("DOS_ERROR").integer_value(), version == 2 ? 1 : 2);
  }
}

TEST_F(DosRoutines, DosErrorStartsAtZeroAndSurvivesSuccess) {
  EXPECT_EQ(call("DOS_ERROR"), Value::integer(0));
  EXPECT_EQ(call("MKDIR", {Value::string("DIR")}), Value::logical(false));
  EXPECT_EQ(last_error(), 5);
  EXPECT_EQ(call("MKDIR", {Value::string("NEWDIR")}), Value::logical(true));
  EXPECT_EQ(last_error(), 5);
}

// ---- DOSLOCK ----

TEST_F(DosRoutines, DosLockReturnsThePlatformCodeAndRecordsNothing) {
  const std::uint16_t first = open("FILE.TXT", 2);
  const std::uint16_t second = open("FILE.TXT", 2);
  const auto lock = [&](std::uint16_t handle, Value mode, std::int32_t offset,
                        std::int32_t length) {
    return call("DOSLOCK",
                {Value::integer(handle), mode, Value::integer(offset), Value::integer(length)});
  };
  // Mode 256 passes its low byte, 0: a lock.
  EXPECT_EQ(lock(first, Value::integer(256), 0x10000, 10), Value::integer(0));
  EXPECT_EQ(lock(second, Value::integer(0), 0x10005, 1), Value::integer(33));
  EXPECT_EQ(lock(second, Value::integer(2), 0, 1), Value::integer(1));
  EXPECT_EQ(lock(99, Value::integer(0), 0, 1), Value::integer(6));
  EXPECT_EQ(last_error(), 0);
  EXPECT_EQ(lock(first, Value::integer(1), 0x10000, 10), Value::integer(0));
  EXPECT_EQ(lock(second, Value::integer(0), 0x10005, 1), Value::integer(0));
}

// ---- drives and directories ----

TEST_F(DosRoutines, CurrentDriveText) {
  EXPECT_EQ(call("CUR_DRIVE"), Value::string("C:"));
  pc::Machine& m = machine();
  TempFolder a;
  m.map_drive('A', a.path());
  pc::Registers select;
  select.set_ah(0x0E);
  select.set_dl(0);
  int21(select);
  EXPECT_EQ(call("CUR_DRIVE"), Value::string("A:"));
}

TEST_F(DosRoutines, ChdirOfAnotherDriveLeavesTheCurrentDrive) {
  EXPECT_EQ(call("CHDIR", {Value::string("D:\\DATA")}), Value::logical(true));
  EXPECT_EQ(current_drive(), 2);
  EXPECT_EQ(current_directory(4), "DATA");
  EXPECT_EQ(current_directory(3), "");
  EXPECT_EQ(call("CHDIR", {Value::string("dir")}), Value::logical(true));
  EXPECT_EQ(current_directory(0), "DIR");
  EXPECT_EQ(call("CHDIR", {Value::string("\\NOPE")}), Value::logical(false));
  EXPECT_EQ(last_error(), 3);
}

TEST_F(DosRoutines, DirectoryRoutinesRecordFailures) {
  struct Row {
    const char* routine;
    Value path;
    bool result;
    std::int32_t error;
  };
  for (const Row& row :
       {Row{"MKDIR", Value::string("DIR"), false, 5}, Row{"RMDIR", Value::string("DIR"), false, 5},
        Row{"RMDIR", Value::string("\\NOPE"), false, 3},
        Row{"MKDIR", Value::string("\\NOPE\\X"), false, 3},
        Row{"CHDIR", Value::string("FILE.TXT"), false, 5},  // AX says 3, 59h says 5
        Row{"CHDIR", Value::nil(), false, 3}, Row{"MKDIR", Value::integer(7), false, 3},
        Row{"RMDIR", Value::logical(true), false, 3}, Row{"MKDIR", Value::string("NEW"), true, 3},
        Row{"RMDIR", Value::string("NEW"), true, 3}}) {
    EXPECT_EQ(call(row.routine, {row.path}), Value::logical(row.result)) << row.routine;
    EXPECT_EQ(last_error(), row.error) << row.routine << " " << host::describe(row.path);
  }
  EXPECT_FALSE(fs::exists(c_ / "NEW"));
}

TEST_F(DosRoutines, IsDirProbesWithoutMovingTheCurrentDirectory) {
  ASSERT_EQ(call("CHDIR", {Value::string("\\DIR")}), Value::logical(true));
  struct Row {
    Value path;
    bool result;
  };
  for (const Row& row : {Row{Value::string("\\"), true}, Row{Value::string("."), true},
                         Row{Value::string(".."), true}, Row{Value::string("INNER.TXT"), false},
                         Row{Value::string("\\EMPTY"), true}, Row{Value::string("Q:\\"), false},
                         Row{Value::string("\\NOPE"), false}, Row{Value::nil(), false}}) {
    EXPECT_EQ(call("ISDIR", {row.path}), Value::logical(row.result)) << host::describe(row.path);
    EXPECT_EQ(current_drive(), 2);
    EXPECT_EQ(current_directory(0), "DIR") << host::describe(row.path);
  }
  EXPECT_EQ(last_error(), 0);  // the probe records nothing
  const auto& saved = program_.state().dos_files.saved_directory.bytes;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data())), "C:\\DIR");
}

TEST_F(DosRoutines, IsDirOfAnotherDriveMovesThatDrivesDirectory) {
  EXPECT_EQ(call("ISDIR", {Value::string("D:\\DATA")}), Value::logical(true));
  EXPECT_EQ(current_drive(), 2);
  EXPECT_EQ(current_directory(3), "");
  EXPECT_EQ(current_directory(4), "DATA");  // only C:'s directory is restored
}

TEST_F(DosRoutines, SelectDriveVerifiesByReadingBack) {
  host::HostFrame frame(program_.host(), "test", {});
  auto framed = context_of<dos_files::Context>(frame, machine(), program_.state());
  EXPECT_EQ(dos_files::select_drive(framed, 'd'), 1);
  EXPECT_EQ(current_drive(), 3);
  EXPECT_EQ(dos_files::select_drive(framed, 'Q'), 0);
  EXPECT_EQ(current_drive(), 3);
  EXPECT_EQ(dos_files::current_drive_letter(framed), 'D');
}

}  // namespace
}  // namespace doslayer::testing
