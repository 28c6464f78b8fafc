// The machine from a C host's side: drives, screen, memory, keys, mouse, clock and events,
// outputs, front-ends, and the end of the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "doslayer/doslayer.h"
#include "library/foreign_host.hpp"

namespace {

using doslayer::testing::ForeignHost;
namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    path_ = fs::temp_directory_path() /
            ("doslayer-cabi-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct ProgramDeleter {
  void operator()(doslayer_program* program) const { doslayer_program_destroy(program); }
};
using ProgramPointer = std::unique_ptr<doslayer_program, ProgramDeleter>;

ProgramPointer create(const doslayer_machine_options* options = nullptr) {
  char error[256] = "";
  ProgramPointer program(doslayer_program_create(options, error, sizeof error));
  EXPECT_NE(program, nullptr) << error;
  return program;
}

std::string create_error(const doslayer_machine_options& options) {
  char error[256] = "";
  doslayer_program* program = doslayer_program_create(&options, error, sizeof error);
  doslayer_program_destroy(program);
  return program == nullptr ? error : "(created)";
}

std::string row_text(doslayer_program* program, int row) {
  char text[512] = "";
  EXPECT_EQ(doslayer_get_text(program, row, text, sizeof text, nullptr), DOSLAYER_OK);
  return text;
}

// Rows top..bottom, columns left..right of the display: the glyphs, and the attributes as
// legend letters ('?' for one not in the legend).
std::string attribute_plane(doslayer_program* program, int top, int left, int bottom, int right,
                            const std::vector<std::pair<char, uint8_t>>& legend) {
  std::string plane;
  for (int row = top; row <= bottom; ++row) {
    if (row > top) plane += '\n';
    for (int column = left; column <= right; ++column) {
      uint8_t character = 0;
      uint8_t attribute = 0;
      EXPECT_EQ(doslayer_get_cell(program, row, column, &character, &attribute), DOSLAYER_OK);
      char letter = '?';
      for (const auto& [name, value] : legend) {
        if (value == attribute) letter = name;
      }
      plane += letter;
    }
  }
  return plane;
}

TEST(CMachine, DrivesOfTheOptionsAreTheProgramsDosDrives) {
  TempFolder folder;
  fs::create_directories(folder.path() / "SUB");
  const std::string folder_name = folder.path().string();
  const doslayer_drive drives[] = {{'d', folder_name.c_str()}};
  doslayer_machine_options options{};
  options.drives = drives;
  options.drive_count = 1;
  ProgramPointer program = create(&options);
  ForeignHost host;
  EXPECT_EQ(host.call(program.get(), "ISDIR", {"D:\\SUB"}), DOSLAYER_OK);
  EXPECT_TRUE(host.result_logical());
  EXPECT_EQ(host.call(program.get(), "CHDIR", {"D:\\SUB"}), DOSLAYER_OK);
  EXPECT_TRUE(host.result_logical());
  EXPECT_EQ(host.call(program.get(), "ISDIR", {"E:\\"}), DOSLAYER_OK);
  EXPECT_FALSE(host.result_logical()) << "E: is not mapped";

  // Mapped later, E: reaches its folder too.
  EXPECT_EQ(doslayer_map_drive(program.get(), 'E', folder_name.c_str()), DOSLAYER_OK);
  EXPECT_EQ(host.call(program.get(), "ISDIR", {"E:\\SUB"}), DOSLAYER_OK);
  EXPECT_TRUE(host.result_logical());
  EXPECT_EQ(doslayer_map_drive(program.get(), 'F', (folder_name + "/missing").c_str()),
            DOSLAYER_BAD_ARGUMENT);
  EXPECT_NE(std::string(doslayer_last_error(program.get())).find("missing"), std::string::npos);
}

TEST(CMachine, RefusesBadOptionsNamingWhatIsWrong) {
  TempFolder folder;
  const std::string folder_name = folder.path().string();
  const std::string missing = folder_name + "/nowhere";
  const doslayer_drive twice[] = {{'C', folder_name.c_str()}, {'c', folder_name.c_str()}};
  const doslayer_drive bad_letter[] = {{'1', folder_name.c_str()}};
  const doslayer_drive no_folder[] = {{'D', missing.c_str()}};
  struct Case {
    const char* what;
    std::function<void(doslayer_machine_options&)> set;
    const char* named;
  };
  const Case cases[] = {
      {"a drive mapped twice", [&](auto& o) { o.drives = twice, o.drive_count = 2; }, "twice"},
      {"a letter that is not one", [&](auto& o) { o.drives = bad_letter, o.drive_count = 1; },
       "'1'"},
      {"a folder that does not exist", [&](auto& o) { o.drives = no_folder, o.drive_count = 1; },
       "nowhere"},
      {"drives missing", [](auto& o) { o.drive_count = 1; }, "NULL"},
      {"an unknown front-end", [](auto& o) { o.front_end = "teletype"; }, "teletype"},
      {"an option the front-end does not take",
       [](auto& o) { o.front_end = "headless", o.front_end_options = "colours=16"; }, "colours"},
      {"a value the front-end refuses",
       [](auto& o) { o.front_end = "terminal", o.front_end_options = "colours=3"; }, "colours=3"},
      {"an option that is not name=value", [](auto& o) { o.front_end_options = "fast"; }, "fast"},
      {"a clock that is not one", [](auto& o) { o.clock = 7; }, "clock 7"},
      {"a sound that is not one", [](auto& o) { o.sound = 9; }, "sound 9"},
      {"an unknown CPU", [](auto& o) { o.cpu = "z80"; }, "z80"},
      {"rows no adapter has", [](auto& o) { o.rows = 33; }, "33-row"},
      {"a mode that is no text mode", [](auto& o) { o.mode = 5; }, "text mode 5"},
      {"a mode that wraps to a text mode", [](auto& o) { o.mode = 256 + 3; }, "mode 259"},
      {"rows that wrap to 25", [](auto& o) { o.rows = 256 + 25; }, "281"},
      {"a text mode the adapter lacks", [](auto& o) { o.adapter = "mda", o.mode = 3; },
       "mda adapter has no text mode 3"},
      {"a mouse with four buttons", [](auto& o) { o.mouse_buttons = 4; }, "not 4"},
  };
  for (const Case& test : cases) {
    doslayer_machine_options options{};
    test.set(options);
    EXPECT_NE(create_error(options).find(test.named), std::string::npos) << test.what;
  }
}

TEST(CMachine, TheScreenReadsBackAsTextAndAttributes) {
  ProgramPointer program = create();
  ForeignHost host;
  ASSERT_EQ(host.call(program.get(), "VID_INIT"), DOSLAYER_OK);
  // A double-line box in 1Eh with a 17h interior.
  ASSERT_EQ(host.call(program.get(), "ABOX",
                      {2, 3, 5, 12, "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA ", 0x1E, 0x17, -1, 8}),
            DOSLAYER_OK);
  std::string text;
  for (int row = 2; row <= 5; ++row) text += row_text(program.get(), row).substr(3, 10 * 3) + "|";
  // Each glyph of the frame is three bytes of UTF-8; the blanks one.
  EXPECT_EQ(row_text(program.get(), 2).substr(0, 3 + 3 * 10), "   ╔════════╗");
  EXPECT_EQ(row_text(program.get(), 3).substr(0, 3 + 3 + 8 + 3), "   ║        ║");
  EXPECT_EQ(row_text(program.get(), 5).substr(0, 3 + 3 * 10), "   ╚════════╝");
  EXPECT_EQ(attribute_plane(program.get(), 1, 2, 6, 13, {{'.', 0x07}, {'F', 0x1E}, {'i', 0x17}}),
            "............\n"
            ".FFFFFFFFFF.\n"
            ".FiiiiiiiiF.\n"
            ".FiiiiiiiiF.\n"
            ".FFFFFFFFFF.\n"
            "............");

  // The whole screen: 25 rows each ended by a newline; a small buffer is cut, the length kept.
  size_t length = 0;
  char small[8] = "";
  ASSERT_EQ(doslayer_get_text(program.get(), -1, small, sizeof small, &length), DOSLAYER_OK);
  std::string whole(length + 1, '\0');
  ASSERT_EQ(doslayer_get_text(program.get(), -1, whole.data(), whole.size(), nullptr), DOSLAYER_OK);
  whole.resize(length);
  EXPECT_EQ(std::string(small), whole.substr(0, 7));
  EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 25);
  EXPECT_NE(whole.find("╔════════╗"), std::string::npos);

  uint8_t character = 0;
  EXPECT_EQ(doslayer_get_cell(program.get(), 25, 0, &character, nullptr), DOSLAYER_BAD_ARGUMENT);
  EXPECT_EQ(doslayer_get_cell(program.get(), 0, -1, &character, nullptr), DOSLAYER_BAD_ARGUMENT);
  EXPECT_EQ(doslayer_get_text(program.get(), 25, small, sizeof small, nullptr),
            DOSLAYER_BAD_ARGUMENT);
}

TEST(CMachine, MemoryAndTheDisplayAsTheBiosKeepsThem) {
  doslayer_machine_options options{};
  options.adapter = "mda";
  ProgramPointer program = create(&options);
  doslayer_display display{};
  ASSERT_EQ(doslayer_get_display(program.get(), &display), DOSLAYER_OK);
  EXPECT_STREQ(display.adapter, "mda");
  EXPECT_EQ(display.mode, 7);
  EXPECT_EQ(display.columns, 80);
  EXPECT_EQ(display.rows, 25);

  // Video memory written from the host shows on the screen; the BIOS cursor set through INT 10h
  // is what the display reports.
  const uint8_t cells[] = {'H', 0x70, 'i', 0x0F};
  ASSERT_EQ(doslayer_write_memory(program.get(), 0xB000, 160, cells, sizeof cells), DOSLAYER_OK);
  EXPECT_EQ(row_text(program.get(), 1).substr(0, 2), "Hi");
  uint8_t back[4] = {};
  ASSERT_EQ(doslayer_read_memory(program.get(), 0xB000, 160, back, sizeof back), DOSLAYER_OK);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(cells, cells + 4));

  ForeignHost host;
  ASSERT_EQ(host.call(program.get(), "REG_AX", {0x0200}), DOSLAYER_OK);
  ASSERT_EQ(host.call(program.get(), "REG_DX", {0x0A05}), DOSLAYER_OK);  // row 10, column 5
  ASSERT_EQ(host.call(program.get(), "INTERRUPT", {0x10}), DOSLAYER_OK);
  ASSERT_EQ(doslayer_get_display(program.get(), &display), DOSLAYER_OK);
  EXPECT_EQ(display.cursor_row, 10);
  EXPECT_EQ(display.cursor_column, 5);

  std::vector<uint8_t> too_many(0x10001);
  EXPECT_EQ(doslayer_read_memory(program.get(), 0, 0, too_many.data(), too_many.size()),
            DOSLAYER_BAD_ARGUMENT);
  EXPECT_EQ(doslayer_get_display(program.get(), nullptr), DOSLAYER_BAD_ARGUMENT);
}

// Reads the next key through INT 16h AH=00h, as a program does: AX = scan code, character.
int32_t read_key_through_the_bios(doslayer_program* program, ForeignHost& host) {
  EXPECT_EQ(host.call(program, "REG_AX", {0}), DOSLAYER_OK);
  EXPECT_EQ(host.call(program, "INTERRUPT", {0x16}), DOSLAYER_OK);
  EXPECT_EQ(host.call(program, "REG_AX"), DOSLAYER_OK);
  return host.result_number();
}

TEST(CMachine, TypedKeysAreReadThroughTheKeyboardBios) {
  ProgramPointer program = create();
  ForeignHost host;
  ASSERT_EQ(doslayer_type_key(program.get(), 0x48, 0xE0), DOSLAYER_OK);  // grey Up
  ASSERT_EQ(doslayer_type_text(program.get(), "a\r"), DOSLAYER_OK);
  EXPECT_EQ(read_key_through_the_bios(program.get(), host), 0x4800) << "AH=00h: the 83-key form";
  EXPECT_EQ(read_key_through_the_bios(program.get(), host), 0x1E61);
  EXPECT_EQ(read_key_through_the_bios(program.get(), host), 0x1C0D);

  // Key codes as INKEY reports them: F1, Up, Alt-A.
  ASSERT_EQ(doslayer_type_code(program.get(), 28), DOSLAYER_OK);
  ASSERT_EQ(doslayer_type_code(program.get(), 5), DOSLAYER_OK);
  ASSERT_EQ(doslayer_type_code(program.get(), 286), DOSLAYER_OK);
  EXPECT_EQ(read_key_through_the_bios(program.get(), host), 0x3B00);
  EXPECT_EQ(read_key_through_the_bios(program.get(), host), 0x4800);
  EXPECT_EQ(read_key_through_the_bios(program.get(), host), 0x1E00);
  EXPECT_EQ(doslayer_type_code(program.get(), 100000), DOSLAYER_BAD_ARGUMENT);

  // The buffer holds 15 keys: typing on is refused, saying how far it got.
  EXPECT_EQ(doslayer_type_text(program.get(), "0123456789abcdefgh"), DOSLAYER_FAILED);
  EXPECT_NE(std::string(doslayer_last_error(program.get())).find("after 15"), std::string::npos);
  EXPECT_EQ(doslayer_type_key(program.get(), 0x39, ' '), DOSLAYER_FAILED);

  ASSERT_EQ(doslayer_set_shift_flags(program.get(), 0x10), DOSLAYER_OK);  // Scroll Lock
  uint8_t flags = 0;
  ASSERT_EQ(doslayer_get_shift_flags(program.get(), &flags), DOSLAYER_OK);
  EXPECT_EQ(flags, 0x10);
  uint8_t in_memory = 0;
  ASSERT_EQ(doslayer_read_memory(program.get(), 0x40, 0x17, &in_memory, 1), DOSLAYER_OK);
  EXPECT_EQ(in_memory, 0x10);
}

TEST(CMachine, TheMouseIsSetAndReadThroughTheDriver) {
  ProgramPointer program = create();
  ASSERT_EQ(doslayer_set_mouse(program.get(), 320, 96, 1), DOSLAYER_OK);
  int x = 0;
  int y = 0;
  int buttons = 0;
  ASSERT_EQ(doslayer_get_mouse(program.get(), &x, &y, &buttons), DOSLAYER_OK);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 96);
  EXPECT_EQ(buttons, 1);
  ASSERT_EQ(doslayer_set_mouse(program.get(), 10, 8, -1), DOSLAYER_OK);  // buttons kept
  ASSERT_EQ(doslayer_get_mouse(program.get(), &x, nullptr, &buttons), DOSLAYER_OK);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(doslayer_set_mouse(program.get(), 0, 0, 8), DOSLAYER_BAD_ARGUMENT);

  doslayer_machine_options options{};
  options.mouse_buttons = -1;
  ProgramPointer without = create(&options);
  EXPECT_EQ(doslayer_set_mouse(without.get(), 1, 1, 0), DOSLAYER_FAILED);
  EXPECT_EQ(doslayer_get_mouse(without.get(), &x, &y, &buttons), DOSLAYER_FAILED);
}

struct EventLog {
  ForeignHost* host = nullptr;
  std::vector<uint64_t> times;
  int status = 0;  // what the call-back returns
};

int record_time(doslayer_program* program, void* user) {
  auto& log = *static_cast<EventLog*>(user);
  uint64_t now = 0;
  doslayer_get_time(program, &now);
  log.times.push_back(now);
  return log.status;
}

TEST(CMachine, TheVirtualClockRunsScheduledHostCallBacks) {
  ProgramPointer program = create();
  uint64_t start = 0;
  ASSERT_EQ(doslayer_get_time(program.get(), &start), DOSLAYER_OK);
  EventLog log;
  ASSERT_EQ(doslayer_schedule(program.get(), start + 30'000'000, record_time, &log), DOSLAYER_OK);
  ASSERT_EQ(doslayer_schedule(program.get(), start + 10'000'000, record_time, &log), DOSLAYER_OK);
  ASSERT_EQ(doslayer_advance(program.get(), 20'000'000), DOSLAYER_OK);
  ASSERT_EQ(log.times.size(), 1U) << "only the event at +10 ms fell due";
  EXPECT_GE(log.times[0], start + 10'000'000);
  uint64_t now = 0;
  ASSERT_EQ(doslayer_get_time(program.get(), &now), DOSLAYER_OK);
  EXPECT_EQ(now, start + 20'000'000);

  // An event falls due inside a routine that busy-waits: DELAY(1) waits a second, the event at
  // +30 ms runs during it.
  ForeignHost host;
  ASSERT_EQ(host.call(program.get(), "DELAY", {1}), DOSLAYER_OK);
  ASSERT_EQ(log.times.size(), 2U);
  EXPECT_GE(log.times[1], start + 30'000'000);
  EXPECT_LT(log.times[1], start + 31'000'000) << "it ran when it fell due, not after the delay";

  // A call-back that fails aborts what was running.
  log.status = 1;
  ASSERT_EQ(doslayer_get_time(program.get(), &now), DOSLAYER_OK);
  ASSERT_EQ(doslayer_schedule(program.get(), now + 5, record_time, &log), DOSLAYER_OK);
  EXPECT_EQ(doslayer_advance(program.get(), 10), DOSLAYER_HOST_ERROR);
  EXPECT_NE(std::string(doslayer_last_error(program.get())).find("call-back"), std::string::npos);
  EXPECT_EQ(doslayer_schedule(program.get(), now, nullptr, nullptr), DOSLAYER_BAD_ARGUMENT);
  EXPECT_EQ(doslayer_set_date(program.get(), 1979, 1, 1), DOSLAYER_BAD_ARGUMENT);
  EXPECT_EQ(doslayer_set_time(program.get(), 24, 0, 0, 0), DOSLAYER_BAD_ARGUMENT);
  EXPECT_EQ(doslayer_set_date(program.get(), 1994, 6, 30), DOSLAYER_OK);
  EXPECT_EQ(doslayer_set_time(program.get(), 23, 59, 0, 0), DOSLAYER_OK);
}

// An event that schedules itself for "now" runs once per advance, however often it does so.
int again_now(doslayer_program* program, void* user) {
  record_time(program, user);
  uint64_t now = 0;
  doslayer_get_time(program, &now);
  return doslayer_schedule(program, now, again_now, user);
}

TEST(CMachine, ScheduledEventsAreCancelledByFunctionAndUserPointer) {
  ProgramPointer program = create();
  EventLog first;
  EventLog second;
  for (uint64_t at : {1'000u, 2'000u, 3'000u}) {
    ASSERT_EQ(doslayer_schedule(program.get(), at, record_time, &first), DOSLAYER_OK);
  }
  ASSERT_EQ(doslayer_schedule(program.get(), 2'500, record_time, &second), DOSLAYER_OK);
  ASSERT_EQ(doslayer_advance(program.get(), 1'500), DOSLAYER_OK);
  ASSERT_EQ(first.times.size(), 1u);
  size_t cancelled = 99;
  EXPECT_EQ(doslayer_cancel(program.get(), record_time, &first, &cancelled), DOSLAYER_OK);
  EXPECT_EQ(cancelled, 2u) << "the two that had not run";
  EXPECT_EQ(doslayer_cancel(program.get(), record_time, &first, &cancelled), DOSLAYER_OK);
  EXPECT_EQ(cancelled, 0u);
  // A wait for input no longer stops where the cancelled events were, only at the other one.
  EXPECT_EQ(doslayer_wait_input(program.get(), 10'000, nullptr), DOSLAYER_OK);
  EXPECT_EQ(second.times, (std::vector<uint64_t>{2'500}));
  EXPECT_EQ(doslayer_advance(program.get(), 10'000), DOSLAYER_OK);
  EXPECT_EQ(first.times.size(), 1u);
  EXPECT_EQ(second.times.size(), 1u);
  EXPECT_EQ(doslayer_cancel(nullptr, record_time, &first, nullptr), DOSLAYER_BAD_ARGUMENT);

  EventLog looping;
  ASSERT_EQ(doslayer_schedule(program.get(), 0, again_now, &looping), DOSLAYER_OK);
  EXPECT_EQ(doslayer_advance(program.get(), 0), DOSLAYER_OK);
  EXPECT_EQ(doslayer_advance(program.get(), 5), DOSLAYER_OK);
  EXPECT_EQ(looping.times, (std::vector<uint64_t>{12'500, 12'505}));
  EXPECT_EQ(doslayer_cancel(program.get(), again_now, &looping, &cancelled), DOSLAYER_OK);
  EXPECT_EQ(cancelled, 1u);
}

TEST(CMachine, StatusesAreNamedAndAUserPointerStaysWithTheProgram) {
  const std::vector<std::pair<int, std::string>> statuses = {
      {DOSLAYER_OK, "success"},
      {DOSLAYER_UNKNOWN_ROUTINE, "no routine or host function of that name"},
      {DOSLAYER_HOST_ERROR, "the call was aborted by a host run-time error"},
      {DOSLAYER_BAD_ARGUMENT, "a bad argument"},
      {DOSLAYER_PROGRAM_ENDED, "the program ended"},
      {DOSLAYER_FAILED, "the machine refused"},
      {6, "an unknown status"},
      {-1, "an unknown status"},
  };
  for (const auto& [status, text] : statuses) EXPECT_EQ(doslayer_status_string(status), text);

  ProgramPointer program = create();
  EXPECT_EQ(doslayer_get_user_data(program.get()), nullptr);
  int mine = 0;
  EXPECT_EQ(doslayer_set_user_data(program.get(), &mine), DOSLAYER_OK);
  EXPECT_EQ(doslayer_get_user_data(program.get()), &mine);
  EXPECT_EQ(doslayer_set_user_data(nullptr, &mine), DOSLAYER_BAD_ARGUMENT);
  EXPECT_EQ(doslayer_get_user_data(nullptr), nullptr);
}

// Ends the program through INT 21h AH=4Ch with exit code 3, as a nested call of `host`.
int end_the_program(doslayer_program* program, ForeignHost& host) {
  host.call(program, "REG_AX", {0x4C03});
  return host.call(program, "INTERRUPT", {0x21});
}

struct NestedCall {
  ForeignHost host;
  int status = -1;
};

int call_vid_init(doslayer_program* program, void* user) {
  auto& nested = *static_cast<NestedCall*>(user);
  nested.status = nested.host.call(program, "VID_INIT");
  return 0;
}

int call_setcolor(doslayer_program* program, void* user) {
  auto& nested = *static_cast<NestedCall*>(user);
  nested.status = nested.host.call(program, "SETCOLOR", {"GR+/B"});
  return 0;
}

int callv_vid_init(doslayer_program* program, void* user) {
  static_cast<NestedCall*>(user)->status = doslayer_callv(program, "VID_INIT", nullptr, 0, nullptr);
  return 0;
}

TEST(CMachine, AScheduledCallBackCallsRoutinesOnlyWhileNoneRuns) {
  ProgramPointer program = create();
  ForeignHost host;
  NestedCall during;
  NestedCall between;
  // Host functions, and routines through the library's values, are refused alike.
  NestedCall function_during;
  NestedCall values_during;
  ASSERT_EQ(doslayer_schedule(program.get(), 20'000'000, call_setcolor, &function_during),
            DOSLAYER_OK);
  ASSERT_EQ(doslayer_schedule(program.get(), 30'000'000, callv_vid_init, &values_during),
            DOSLAYER_OK);
  ASSERT_EQ(doslayer_schedule(program.get(), 50'000'000, call_vid_init, &during), DOSLAYER_OK);
  // DELAY's first call waits more than 55 ms: the event falls due inside it.
  EXPECT_EQ(host.call(program.get(), "DELAY", {1}), DOSLAYER_OK);
  EXPECT_EQ(during.status, DOSLAYER_HOST_ERROR);
  EXPECT_EQ(function_during.status, DOSLAYER_HOST_ERROR);
  EXPECT_EQ(values_during.status, DOSLAYER_HOST_ERROR);
  EXPECT_NE(std::string(doslayer_last_error(program.get()))
                .find("VID_INIT cannot be called from a scheduled event while DELAY is running"),
            std::string::npos);
  uint64_t now = 0;
  ASSERT_EQ(doslayer_get_time(program.get(), &now), DOSLAYER_OK);
  ASSERT_EQ(doslayer_schedule(program.get(), now + 1, call_vid_init, &between), DOSLAYER_OK);
  EXPECT_EQ(doslayer_advance(program.get(), 10), DOSLAYER_OK);
  EXPECT_EQ(between.status, DOSLAYER_OK) << "no routine runs during doslayer_advance";
}

int end_from_the_event(doslayer_program* program, void* user) {
  return end_the_program(program, *static_cast<ForeignHost*>(user)) == DOSLAYER_PROGRAM_ENDED ? 0
                                                                                              : 1;
}

TEST(CMachine, AProgramEndedInACallBackEndsTheCallThatMadeIt) {
  // In the routine's own call-back: ABOX asks GET_SETCOL, whose host code ends the program.
  ProgramPointer program = create();
  ForeignHost host;
  ForeignHost inner;
  host.on_get_setcol = [&] {
    return end_the_program(program.get(), inner) == DOSLAYER_PROGRAM_ENDED ? 0 : 1;
  };
  EXPECT_EQ(host.call(program.get(), "ABOX"), DOSLAYER_PROGRAM_ENDED);
  EXPECT_EQ(doslayer_exit_code(program.get()), 3);

  // In a scheduled call-back while the host advances the clock.
  ProgramPointer advanced = create();
  ASSERT_EQ(doslayer_schedule(advanced.get(), 1000, end_from_the_event, &inner), DOSLAYER_OK);
  EXPECT_EQ(doslayer_advance(advanced.get(), 2000), DOSLAYER_PROGRAM_ENDED);
  EXPECT_EQ(doslayer_exit_code(advanced.get()), 3);
}

// Once the program ended, what would run it is refused, and the rest works on the machine as
// the program left it: the host can read, show and save the final screen.
TEST(CMachine, AfterTheProgramEndedOnlyWhatWouldRunItIsRefused) {
  TempFolder folder;
  ProgramPointer program = create();
  ForeignHost host;
  ASSERT_EQ(host.call(program.get(), "VID_INIT"), DOSLAYER_OK);
  ASSERT_EQ(host.call(program.get(), "ATSAY", {3, 5, "last words", 0x1E}), DOSLAYER_OK);
  ASSERT_EQ(end_the_program(program.get(), host), DOSLAYER_PROGRAM_ENDED);
  EXPECT_EQ(doslayer_exit_code(program.get()), 3);

  uint8_t byte = 0;
  uint64_t time = 0;
  int number = 0;
  size_t count = 0;
  doslayer_value result{};
  const doslayer_routine* routine = doslayer_resolve("VID_INIT");
  using Call = std::function<int(doslayer_program*)>;
  const std::vector<std::pair<const char*, Call>> refused = {
      {"call", [&](auto* p) { return host.call(p, "VID_INIT"); }},
      {"call of a host function", [&](auto* p) { return host.call(p, "SETCOLOR"); }},
      {"call_routine",
       [&](auto* p) { return doslayer_call_routine(p, routine, &host.operations()); }},
      {"callv", [&](auto* p) { return doslayer_callv(p, "VID_INIT", nullptr, 0, &result); }},
      {"advance", [](auto* p) { return doslayer_advance(p, 1); }},
      {"schedule", [](auto* p) { return doslayer_schedule(p, 0, record_time, nullptr); }},
      {"wait_for_text",
       [](auto* p) { return doslayer_wait_for_text(p, "x", 1, nullptr, nullptr); }},
      {"wait_input", [&](auto* p) { return doslayer_wait_input(p, 1, &number); }},
  };
  uint64_t ended_at = 0;
  ASSERT_EQ(doslayer_get_time(program.get(), &ended_at), DOSLAYER_OK);
  for (const auto& [name, call] : refused) {
    EXPECT_EQ(call(program.get()), DOSLAYER_PROGRAM_ENDED) << name;
  }
  ASSERT_EQ(doslayer_get_time(program.get(), &time), DOSLAYER_OK);
  EXPECT_EQ(time, ended_at) << "nothing ran";

  const std::string shot = (folder.path() / "final.txt").string();
  const std::string audio = (folder.path() / "final.wav").string();
  doslayer_display display{};
  const char* cpu = nullptr;
  char text[16];
  const std::vector<std::pair<const char*, Call>> working = {
      {"get_display", [&](auto* p) { return doslayer_get_display(p, &display); }},
      {"get_cell", [&](auto* p) { return doslayer_get_cell(p, 3, 5, &byte, nullptr); }},
      {"get_text", [&](auto* p) { return doslayer_get_text(p, 3, text, sizeof text, nullptr); }},
      {"read_memory", [&](auto* p) { return doslayer_read_memory(p, 0xB800, 0, &byte, 1); }},
      {"get_shift_flags", [&](auto* p) { return doslayer_get_shift_flags(p, &byte); }},
      {"get_mouse", [&](auto* p) { return doslayer_get_mouse(p, &number, &number, &number); }},
      {"get_mouse_hide_count", [&](auto* p) { return doslayer_get_mouse_hide_count(p, &number); }},
      {"get_cpu", [&](auto* p) { return doslayer_get_cpu(p, &cpu); }},
      {"get_speaker", [&](auto* p) { return doslayer_get_speaker(p, nullptr, 0, &count); }},
      {"screenshot", [&](auto* p) { return doslayer_screenshot(p, shot.c_str()); }},
      {"write_audio", [&](auto* p) { return doslayer_write_audio(p, audio.c_str()); }},
      {"write_memory", [&](auto* p) { return doslayer_write_memory(p, 0x2000, 0, &byte, 1); }},
      {"map_drive", [&](auto* p) { return doslayer_map_drive(p, 'D', folder.path().c_str()); }},
      {"type_key", [](auto* p) { return doslayer_type_key(p, 0x1E, 'a'); }},
      {"type_text", [](auto* p) { return doslayer_type_text(p, "a"); }},
      {"type_code", [](auto* p) { return doslayer_type_code(p, 13); }},
      {"set_shift_flags", [](auto* p) { return doslayer_set_shift_flags(p, 0); }},
      {"set_mouse", [](auto* p) { return doslayer_set_mouse(p, 0, 0, 0); }},
      {"click", [](auto* p) { return doslayer_click(p, 0, 0, 1); }},
      {"drag", [](auto* p) { return doslayer_drag(p, 0, 0, 1, 1, 1); }},
      {"wheel", [](auto* p) { return doslayer_wheel(p, 1); }},
      {"set_date", [](auto* p) { return doslayer_set_date(p, 1994, 1, 1); }},
      {"set_time", [](auto* p) { return doslayer_set_time(p, 1, 0, 0, 0); }},
      {"cancel", [](auto* p) { return doslayer_cancel(p, record_time, nullptr, nullptr); }},
      {"set_user_data", [](auto* p) { return doslayer_set_user_data(p, p); }},
      {"attach", [](auto* p) { return doslayer_attach(p); }},
      {"present", [](auto* p) { return doslayer_present(p); }},
      {"poll_input", [](auto* p) { return doslayer_poll_input(p); }},
      {"detach", [](auto* p) { return doslayer_detach(p); }},
      {"set_mode", [](auto* p) { return doslayer_set_mode(p, 3, 25); }},
  };
  for (const auto& [name, call] : working) {
    EXPECT_EQ(call(program.get()), DOSLAYER_OK)
        << name << ": " << doslayer_last_error(program.get());
    EXPECT_EQ(doslayer_exit_code(program.get()), 3) << name;
  }
  EXPECT_EQ(std::string(text), "     last words");
  std::ifstream saved(shot);
  std::string line;
  for (int row = 0; row <= 3; ++row) std::getline(saved, line);
  EXPECT_EQ(line.substr(0, 15), "     last words") << "the screenshot holds the final screen";
  EXPECT_TRUE(fs::exists(audio));
  EXPECT_EQ(doslayer_get_user_data(program.get()), program.get());
}

TEST(CMachine, ScreenshotsAndTheSpeakerRecordAreWritten) {
  TempFolder folder;
  ProgramPointer program = create();
  ForeignHost host;
  ASSERT_EQ(host.call(program.get(), "VID_INIT"), DOSLAYER_OK);
  ASSERT_EQ(host.call(program.get(), "ATSAY", {0, 0, "shot", 0x1F}), DOSLAYER_OK);
  const std::string text = (folder.path() / "screen.txt").string();
  const std::string png = (folder.path() / "screen.PNG").string();
  const std::string wav = (folder.path() / "speaker.wav").string();
  ASSERT_EQ(doslayer_screenshot(program.get(), text.c_str()), DOSLAYER_OK);
  ASSERT_EQ(doslayer_screenshot(program.get(), png.c_str()), DOSLAYER_OK);
  std::ifstream text_file(text);
  std::string first_line;
  std::getline(text_file, first_line);
  EXPECT_EQ(first_line.substr(0, 4), "shot");
  std::ifstream png_file(png, std::ios::binary);
  char signature[8] = {};
  png_file.read(signature, sizeof signature);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");

  ASSERT_EQ(host.call(program.get(), "NOISE", {440, 200, 2}), DOSLAYER_OK);
  ASSERT_EQ(doslayer_write_audio(program.get(), wav.c_str()), DOSLAYER_OK);
  std::ifstream wav_file(wav, std::ios::binary);
  char riff[12] = {};
  wav_file.read(riff, sizeof riff);
  EXPECT_EQ(std::string(riff, 4), "RIFF");
  EXPECT_EQ(std::string(riff + 8, 4), "WAVE");
  EXPECT_GT(fs::file_size(wav), 44U) << "the tone is in the file";

  EXPECT_EQ(doslayer_screenshot(program.get(), (folder.path() / "screen.bmp").c_str()),
            DOSLAYER_FAILED);
  EXPECT_EQ(doslayer_screenshot(program.get(), (folder.path() / "no/such.png").c_str()),
            DOSLAYER_FAILED);
}

int type_a_key(doslayer_program* program, void*) {
  return doslayer_type_key(program, 0x1C, '\r');
}

TEST(CMachine, TheHeadlessFrontEndsLifecycle) {
  ProgramPointer program = create();
  ASSERT_EQ(doslayer_attach(program.get()), DOSLAYER_OK);
  EXPECT_EQ(doslayer_attach(program.get()), DOSLAYER_BAD_ARGUMENT) << "attached already";
  EXPECT_EQ(doslayer_present(program.get()), DOSLAYER_OK);
  EXPECT_EQ(doslayer_poll_input(program.get()), DOSLAYER_OK);

  // A virtual clock waits by moving to the timeout, or to an event that comes first.
  uint64_t start = 0;
  doslayer_get_time(program.get(), &start);
  int key_waiting = -1;
  ASSERT_EQ(doslayer_wait_input(program.get(), 40'000'000, &key_waiting), DOSLAYER_OK);
  EXPECT_EQ(key_waiting, 0);
  uint64_t now = 0;
  doslayer_get_time(program.get(), &now);
  EXPECT_EQ(now, start + 40'000'000);
  ASSERT_EQ(doslayer_schedule(program.get(), now + 5'000'000, type_a_key, nullptr), DOSLAYER_OK);
  ASSERT_EQ(doslayer_wait_input(program.get(), 1'000'000'000, &key_waiting), DOSLAYER_OK);
  EXPECT_EQ(key_waiting, 1);
  doslayer_get_time(program.get(), &now);
  EXPECT_EQ(now, start + 45'000'000);
  // With a key waiting, nothing is waited for.
  ASSERT_EQ(doslayer_wait_input(program.get(), 1'000'000'000, &key_waiting), DOSLAYER_OK);
  doslayer_get_time(program.get(), &now);
  EXPECT_EQ(now, start + 45'000'000);

  EXPECT_EQ(doslayer_detach(program.get()), DOSLAYER_OK);
  EXPECT_EQ(doslayer_detach(program.get()), DOSLAYER_OK) << "nothing attached: nothing to do";
  EXPECT_EQ(doslayer_attach(program.get()), DOSLAYER_OK) << "attached again";
}

TEST(CMachine, ATerminalFrontEndWithoutATerminalIsRefusedAndTheProgramGoesOn) {
  if (std::FILE* tty = std::fopen("/dev/tty", "r")) {
    std::fclose(tty);
    GTEST_SKIP() << "this test runs without a controlling terminal";
  }
  doslayer_machine_options options{};
  options.front_end = "terminal";
  options.front_end_options = "colours=16,ctrl-c=off";
  ProgramPointer program = create(&options);
  EXPECT_EQ(doslayer_attach(program.get()), DOSLAYER_FAILED);
  EXPECT_STRNE(doslayer_last_error(program.get()), "");
  ForeignHost host;
  EXPECT_EQ(host.call(program.get(), "VID_INIT"), DOSLAYER_OK);
}

// SDL_AUDIODRIVER set for the life of the object (SDL reads it when it opens audio).
class AudioDriver {
 public:
  explicit AudioDriver(const std::string& driver, const std::string& disk_file) {
    ::setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    ::setenv("SDL_DISKAUDIOFILE", disk_file.c_str(), 1);
  }
  ~AudioDriver() {
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
  }
  AudioDriver(const AudioDriver&) = delete;
  AudioDriver& operator=(const AudioDriver&) = delete;
};

TEST(CMachine, TheSpeakerIsHeardAsTheSoundOptionSays) {
  TempFolder folder;
  struct Case {
    int sound;
    const char* driver;  // "disk" writes the samples to a file: a device that always opens
    int attached;
  };
  const Case cases[] = {
      {DOSLAYER_SOUND_ON, "disk", DOSLAYER_OK},
      {DOSLAYER_SOUND_ON, "no-such-driver", DOSLAYER_FAILED},
      {DOSLAYER_SOUND_OFF, "no-such-driver", DOSLAYER_OK},
      // The headless front-end is not live: by default it is silent and needs no device.
      {DOSLAYER_SOUND_DEFAULT, "no-such-driver", DOSLAYER_OK},
  };
  for (const Case& test : cases) {
    const AudioDriver driver(test.driver, (folder.path() / "audio.raw").string());
    doslayer_machine_options options{};
    options.sound = test.sound;
    ProgramPointer program = create(&options);
    EXPECT_EQ(doslayer_attach(program.get()), test.attached) << test.sound << " " << test.driver;
    if (test.attached == DOSLAYER_FAILED) {
      EXPECT_NE(std::string(doslayer_last_error(program.get())).find("no sound"),
                std::string::npos);
    }
    ForeignHost host;
    EXPECT_EQ(host.call(program.get(), "NOISE", {440, 200, 2}), DOSLAYER_OK);
    EXPECT_EQ(doslayer_detach(program.get()), DOSLAYER_OK);
  }
}

TEST(CMachine, ListsTheFrontEnds) {
  std::vector<std::string> names;
  for (size_t index = 0; index < doslayer_front_end_count(); ++index) {
    names.emplace_back(doslayer_front_end_name(index));
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "headless"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "terminal"), names.end());
  EXPECT_EQ(doslayer_front_end_name(doslayer_front_end_count()), nullptr);
}

// Display settings read back after a mode set: the mode, and the text screen's size.
struct ModeCase {
  const char* adapter;
  int mode;
  int rows;
  int status;
  int shown_mode;  // what the display shows afterwards (the old mode when refused)
  int columns;
  int shown_rows;
};

TEST(CMachine, TextModesAndRowsAreSetAsTheAdapterOffersThem) {
  const ModeCase cases[] = {
      {"vga", 0, 0, DOSLAYER_OK, 0, 40, 25},
      {"vga", 1, 25, DOSLAYER_OK, 1, 40, 25},
      {"vga", 3, 28, DOSLAYER_OK, 3, 80, 28},
      {"vga", 3, 43, DOSLAYER_OK, 3, 80, 43},
      {"vga", 3, 50, DOSLAYER_OK, 3, 80, 50},
      {"vga", 2, 50, DOSLAYER_OK, 2, 80, 50},
      {"vga", 7, 25, DOSLAYER_OK, 7, 80, 25},
      {"vga", 4, 25, DOSLAYER_FAILED, 3, 80, 25},  // a graphics mode
      {"vga", 3, 30, DOSLAYER_FAILED, 3, 80, 25},
      {"ega", 3, 43, DOSLAYER_OK, 3, 80, 43},
      {"ega", 3, 50, DOSLAYER_FAILED, 3, 80, 25},
      {"cga", 0, 0, DOSLAYER_OK, 0, 40, 25},
      {"cga", 3, 43, DOSLAYER_FAILED, 3, 80, 25},
      {"mda", 7, 25, DOSLAYER_OK, 7, 80, 25},
      {"mda", 3, 25, DOSLAYER_FAILED, 7, 80, 25},
      {"vga", 256, 25, DOSLAYER_BAD_ARGUMENT, 3, 80, 25},
      {"vga", 3, 256 + 25, DOSLAYER_BAD_ARGUMENT, 3, 80, 25},
      {"vga", -1, 25, DOSLAYER_BAD_ARGUMENT, 3, 80, 25},
  };
  for (const ModeCase& mode_case : cases) {
    const std::string name = std::string(mode_case.adapter) + " mode " +
                             std::to_string(mode_case.mode) + ", " +
                             std::to_string(mode_case.rows) + " rows";
    doslayer_machine_options options{};
    options.adapter = mode_case.adapter;
    ProgramPointer program = create(&options);
    // Something on the screen, so that a mode set that did not happen shows.
    const uint8_t cell[2] = {'Q', 0x4E};
    doslayer_display before{};
    ASSERT_EQ(doslayer_get_display(program.get(), &before), DOSLAYER_OK);
    const uint16_t segment = before.mode == 7 ? 0xB000 : 0xB800;
    ASSERT_EQ(doslayer_write_memory(program.get(), segment, 0, cell, 2), DOSLAYER_OK);

    EXPECT_EQ(doslayer_set_mode(program.get(), mode_case.mode, mode_case.rows), mode_case.status)
        << name;
    if (mode_case.status != DOSLAYER_OK) {
      EXPECT_NE(std::string(doslayer_last_error(program.get())), "") << name;
    }
    doslayer_display display{};
    ASSERT_EQ(doslayer_get_display(program.get(), &display), DOSLAYER_OK);
    EXPECT_EQ(display.mode, mode_case.shown_mode) << name;
    EXPECT_EQ(display.columns, mode_case.columns) << name;
    EXPECT_EQ(display.rows, mode_case.shown_rows) << name;
    uint8_t character = 0;
    uint8_t attribute = 0;
    ASSERT_EQ(doslayer_get_cell(program.get(), 0, 0, &character, &attribute), DOSLAYER_OK);
    if (mode_case.status == DOSLAYER_OK) {
      // A mode set clears the screen to blanks on light grey.
      EXPECT_EQ(attribute_plane(program.get(), 0, 0, 1, 3, {{'.', 0x07}}), "....\n....") << name;
      EXPECT_EQ(row_text(program.get(), display.rows - 1),
                std::string(static_cast<size_t>(display.columns), ' '))
          << name;
    } else {
      EXPECT_EQ(character, 'Q') << name << ": nothing changed";
      EXPECT_EQ(attribute, 0x4E) << name;
    }
  }

  // Bit 7 keeps the screen's memory, as INT 10h AH=00h does.
  ProgramPointer program = create();
  const uint8_t cell[2] = {'K', 0x1F};
  ASSERT_EQ(doslayer_write_memory(program.get(), 0xB800, 0, cell, 2), DOSLAYER_OK);
  ASSERT_EQ(doslayer_set_mode(program.get(), 0x83, 0), DOSLAYER_OK);
  uint8_t character = 0;
  uint8_t attribute = 0;
  ASSERT_EQ(doslayer_get_cell(program.get(), 0, 0, &character, &attribute), DOSLAYER_OK);
  EXPECT_EQ(character, 'K');
  EXPECT_EQ(attribute, 0x1F);
}

TEST(CMachine, TheCpuProfileIsNamed) {
  const char* name = nullptr;
  ProgramPointer by_default = create();
  ASSERT_EQ(doslayer_get_cpu(by_default.get(), &name), DOSLAYER_OK);
  ASSERT_NE(name, nullptr);
  EXPECT_NE(std::string(name), "");
  doslayer_machine_options options{};
  options.cpu = "8088";
  ProgramPointer chosen = create(&options);
  ASSERT_EQ(doslayer_get_cpu(chosen.get(), &name), DOSLAYER_OK);
  EXPECT_EQ(std::string(name), "8088");
  EXPECT_EQ(doslayer_get_cpu(chosen.get(), nullptr), DOSLAYER_BAD_ARGUMENT);
}

// Runs INT 33h with AX = function and gives back AX, BX, CX, DX.
std::vector<int32_t> mouse_call(doslayer_program* program, ForeignHost& host, int function,
                                int bx = 0) {
  EXPECT_EQ(host.call(program, "REG_AX", {function}), DOSLAYER_OK);
  EXPECT_EQ(host.call(program, "REG_BX", {bx}), DOSLAYER_OK);
  EXPECT_EQ(host.call(program, "INTERRUPT", {0x33}), DOSLAYER_OK);
  std::vector<int32_t> registers;
  for (const char* name : {"REG_AX", "REG_BX", "REG_CX", "REG_DX"}) {
    EXPECT_EQ(host.call(program, name), DOSLAYER_OK);
    registers.push_back(host.result_number());
  }
  return registers;
}

TEST(CMachine, TheMouseHideCountFollowsTheDriversShowAndHide) {
  ProgramPointer program = create();
  ForeignHost host;
  int count = -1;
  ASSERT_EQ(doslayer_get_mouse_hide_count(program.get(), &count), DOSLAYER_OK);
  EXPECT_EQ(count, 1) << "the driver starts hidden";
  mouse_call(program.get(), host, 0x0001);  // show
  ASSERT_EQ(doslayer_get_mouse_hide_count(program.get(), &count), DOSLAYER_OK);
  EXPECT_EQ(count, 0);
  mouse_call(program.get(), host, 0x0001);  // showing a shown cursor stays at 0
  mouse_call(program.get(), host, 0x0002);
  mouse_call(program.get(), host, 0x0002);
  ASSERT_EQ(doslayer_get_mouse_hide_count(program.get(), &count), DOSLAYER_OK);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(doslayer_set_mode(program.get(), 3, 25), DOSLAYER_OK);
  ASSERT_EQ(doslayer_get_mouse_hide_count(program.get(), &count), DOSLAYER_OK);
  EXPECT_EQ(count, 1) << "a mode set hides the cursor";
  EXPECT_EQ(doslayer_get_mouse_hide_count(program.get(), nullptr), DOSLAYER_BAD_ARGUMENT);

  doslayer_machine_options options{};
  options.mouse_buttons = -1;
  ProgramPointer without = create(&options);
  EXPECT_EQ(doslayer_get_mouse_hide_count(without.get(), &count), DOSLAYER_FAILED);
}

TEST(CMachine, ClicksAndDragsLandOnTextCells) {
  ProgramPointer program = create();
  ForeignHost host;
  // The right button clicked on row 10, column 30: one press and one release there.
  ASSERT_EQ(doslayer_click(program.get(), 10, 30, 2), DOSLAYER_OK);
  EXPECT_EQ(mouse_call(program.get(), host, 0x0005, 1),
            (std::vector<int32_t>{0, 1, 30 * 8, 10 * 8}))
      << "AX=0005h BX=1: no button down, one press at the cell";
  EXPECT_EQ(mouse_call(program.get(), host, 0x0006, 1), (std::vector<int32_t>{0, 1, 240, 80}));
  EXPECT_EQ(mouse_call(program.get(), host, 0x0005, 0)[1], 0) << "the left button was not pressed";

  // A left drag from row 2, column 5 to row 20, column 70: pressed at one, released at the other.
  ASSERT_EQ(doslayer_drag(program.get(), 2, 5, 20, 70, 1), DOSLAYER_OK);
  EXPECT_EQ(mouse_call(program.get(), host, 0x0005, 0), (std::vector<int32_t>{0, 1, 40, 16}));
  EXPECT_EQ(mouse_call(program.get(), host, 0x0006, 0), (std::vector<int32_t>{0, 1, 560, 160}));
  int x = 0;
  int y = 0;
  int buttons = -1;
  ASSERT_EQ(doslayer_get_mouse(program.get(), &x, &y, &buttons), DOSLAYER_OK);
  EXPECT_EQ(x, 560);
  EXPECT_EQ(y, 160);
  EXPECT_EQ(buttons, 0);

  // A 40-column mode: the driver counts 16 virtual pixels a column.
  ASSERT_EQ(doslayer_set_mode(program.get(), 1, 25), DOSLAYER_OK);
  ASSERT_EQ(doslayer_click(program.get(), 3, 39, 1), DOSLAYER_OK);
  EXPECT_EQ(mouse_call(program.get(), host, 0x0005, 0), (std::vector<int32_t>{0, 1, 39 * 16, 24}));

  const std::vector<std::pair<const char*, std::function<int()>>> refused = {
      {"row off the screen", [&] { return doslayer_click(program.get(), 25, 0, 1); }},
      {"column off the screen", [&] { return doslayer_click(program.get(), 0, 40, 1); }},
      {"no button", [&] { return doslayer_click(program.get(), 0, 0, 0); }},
      {"a fourth button", [&] { return doslayer_click(program.get(), 0, 0, 8); }},
      {"drag's end off the screen", [&] { return doslayer_drag(program.get(), 0, 0, 0, -1, 1); }},
      {"drag without a button", [&] { return doslayer_drag(program.get(), 0, 0, 1, 1, 0); }},
  };
  for (const auto& [name, call] : refused) EXPECT_EQ(call(), DOSLAYER_BAD_ARGUMENT) << name;
  EXPECT_EQ(mouse_call(program.get(), host, 0x0005, 0)[1], 0) << "no refused call pressed";

  doslayer_machine_options options{};
  options.mouse_buttons = -1;
  ProgramPointer without = create(&options);
  EXPECT_EQ(doslayer_click(without.get(), 0, 0, 1), DOSLAYER_FAILED);
  EXPECT_EQ(doslayer_drag(without.get(), 0, 0, 1, 1, 1), DOSLAYER_FAILED);
}

TEST(CMachine, TheWheelCountsOnceTheProgramAskedForIt) {
  ProgramPointer program = create();
  ForeignHost host;
  ASSERT_EQ(doslayer_wheel(program.get(), 2), DOSLAYER_OK);
  EXPECT_EQ(mouse_call(program.get(), host, 0x0003)[1], 0) << "ignored before AX=0011h";
  EXPECT_EQ(mouse_call(program.get(), host, 0x0011)[0], 0x574D);
  const std::vector<std::pair<int, int32_t>> turns = {
      {3, 0x0300}, {-1, 0xFF00}, {1000, 0x7F00}, {std::numeric_limits<int>::min(), 0x8000}};
  for (const auto& [steps, bx] : turns) {
    ASSERT_EQ(doslayer_wheel(program.get(), steps), DOSLAYER_OK);
    EXPECT_EQ(mouse_call(program.get(), host, 0x0003)[1], bx) << steps << " notches";
  }

  doslayer_machine_options options{};
  options.mouse_buttons = -1;
  ProgramPointer without = create(&options);
  EXPECT_EQ(doslayer_wheel(without.get(), 1), DOSLAYER_FAILED);
}

struct ShowText {
  uint16_t offset;
  std::string cells;  // character, attribute, ...
};

int show_text(doslayer_program* program, void* user) {
  const auto& text = *static_cast<ShowText*>(user);
  return doslayer_write_memory(program, 0xB800, text.offset, text.cells.data(), text.cells.size());
}

TEST(CMachine, WaitingForTextMovesTheClockUntilItShows) {
  ProgramPointer program = create();
  // At 300 ms "\xC4OK" (a box glyph, three bytes of UTF-8) shows at row 4, column 10.
  ShowText text{static_cast<uint16_t>((4 * 80 + 10) * 2), std::string("\xC4\x07O\x07K\x07", 6)};
  ASSERT_EQ(doslayer_schedule(program.get(), 300'000'000, show_text, &text), DOSLAYER_OK);
  int row = -1;
  int column = -1;
  ASSERT_EQ(doslayer_wait_for_text(program.get(), "OK", 5'000'000'000, &row, &column), DOSLAYER_OK);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(column, 11) << "the column counts glyphs, not bytes";
  uint64_t now = 0;
  ASSERT_EQ(doslayer_get_time(program.get(), &now), DOSLAYER_OK);
  EXPECT_GE(now, 300'000'000U);
  EXPECT_LE(now, 310'000'000U) << "the clock stops within a step of the text showing";

  // Text already shown: found at once, the clock does not move.
  ASSERT_EQ(doslayer_wait_for_text(program.get(), "\xE2\x94\x80OK", 1'000'000'000, &row, &column),
            DOSLAYER_OK);
  EXPECT_EQ(column, 10);
  uint64_t later = 0;
  ASSERT_EQ(doslayer_get_time(program.get(), &later), DOSLAYER_OK);
  EXPECT_EQ(later, now);

  // Text that never shows: the whole timeout passes, then DOSLAYER_FAILED naming the text.
  EXPECT_EQ(doslayer_wait_for_text(program.get(), "NEVER", 250'000'000, nullptr, nullptr),
            DOSLAYER_FAILED);
  EXPECT_NE(std::string(doslayer_last_error(program.get())).find("NEVER"), std::string::npos);
  ASSERT_EQ(doslayer_get_time(program.get(), &later), DOSLAYER_OK);
  EXPECT_EQ(later, now + 250'000'000);
  EXPECT_EQ(doslayer_wait_for_text(program.get(), nullptr, 1, nullptr, nullptr),
            DOSLAYER_BAD_ARGUMENT);
  EXPECT_EQ(doslayer_wait_for_text(program.get(), "x", UINT64_MAX, nullptr, nullptr),
            DOSLAYER_BAD_ARGUMENT);
}

TEST(CMachine, TheSpeakerRecordListsEveryChange) {
  ProgramPointer program = create();
  ForeignHost host;
  size_t count = 0;
  ASSERT_EQ(doslayer_get_speaker(program.get(), nullptr, 0, &count), DOSLAYER_OK);
  EXPECT_EQ(count, 1U) << "only the state the record started from";
  doslayer_speaker_change start{};
  ASSERT_EQ(doslayer_get_speaker(program.get(), &start, 1, nullptr), DOSLAYER_OK);
  EXPECT_EQ(start.at_nanoseconds, 0U);
  EXPECT_EQ(start.sounding, 0);
  EXPECT_EQ(start.gate, 0);

  uint64_t before = 0;
  ASSERT_EQ(doslayer_get_time(program.get(), &before), DOSLAYER_OK);
  ASSERT_EQ(host.call(program.get(), "NOISE", {440, 10}), DOSLAYER_OK);
  uint64_t after = 0;
  ASSERT_EQ(doslayer_get_time(program.get(), &after), DOSLAYER_OK);

  ASSERT_EQ(doslayer_get_speaker(program.get(), nullptr, 0, &count), DOSLAYER_OK);
  ASSERT_GE(count, 3U) << "the start, the tone, and its end";
  // Too small a buffer is filled as far as it goes; the count is the whole record's.
  std::vector<doslayer_speaker_change> changes(count + 2);
  size_t written = 0;
  ASSERT_EQ(doslayer_get_speaker(program.get(), changes.data(), 2, &written), DOSLAYER_OK);
  EXPECT_EQ(written, count);
  EXPECT_EQ(changes[2].at_nanoseconds, 0U) << "nothing past the capacity is written";
  ASSERT_EQ(doslayer_get_speaker(program.get(), changes.data(), changes.size(), &written),
            DOSLAYER_OK);
  changes.resize(written);

  // The changes run in time order within the call; exactly one stretch is a 440 Hz tone.
  const doslayer_speaker_change* tone = nullptr;
  const doslayer_speaker_change* silence_after = nullptr;
  for (size_t index = 1; index < changes.size(); ++index) {
    EXPECT_GE(changes[index].at_nanoseconds, changes[index - 1].at_nanoseconds);
    EXPECT_GE(changes[index].at_nanoseconds, before);
    EXPECT_LE(changes[index].at_nanoseconds, after);
    if (changes[index].sounding != 0) {
      EXPECT_EQ(tone, nullptr) << "one tone";
      tone = &changes[index];
    } else if (tone != nullptr && silence_after == nullptr) {
      silence_after = &changes[index];
    }
  }
  ASSERT_NE(tone, nullptr);
  ASSERT_NE(silence_after, nullptr);
  EXPECT_EQ(tone->gate, 3);
  // NOISE loads 1,331,000 / f, so its nominal 440 Hz sounds at 1,193,182 / 3,025.
  EXPECT_EQ(tone->divisor, 3025U);
  EXPECT_NEAR(tone->frequency_hertz, 394.44, 0.01);
  EXPECT_GT(silence_after->at_nanoseconds, tone->at_nanoseconds);
  EXPECT_EQ(changes.back().gate, 0) << "port 61h is left as it was";

  EXPECT_EQ(doslayer_get_speaker(program.get(), nullptr, 1, &count), DOSLAYER_BAD_ARGUMENT);
}

}  // namespace
