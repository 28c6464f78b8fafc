// Separate programs on separate threads: 8 threads each run 20 programs one after another,
// each drawing, typing keys that the program reads back through the keyboard BIOS and INKEY,
// reading its screen and taking screenshots (PNG, through the process-wide font cache, and text).
// Every program must see only its own work. The ThreadSanitizer build (`./dev tsan`) runs this test
// alone; there a race between the programs fails it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "doslayer/doslayer.h"

namespace {

namespace fs = std::filesystem;

constexpr int thread_count = 8;
constexpr int programs_per_thread = 20;

// What one program did wrong, or "" when it did everything right.
std::string run_program(int thread, int round, const fs::path& folder) {
  char error[256] = "";
  doslayer_program* program = doslayer_program_create(nullptr, error, sizeof error);
  if (program == nullptr) return std::string("create: ") + error;
  std::string problem;
  const auto call = [&](const char* name, std::vector<doslayer_value> arguments) {
    doslayer_value result{};
    const int status = doslayer_callv(program, name, arguments.data(), arguments.size(), &result);
    for (doslayer_value& argument : arguments) doslayer_value_release(&argument);
    if (status != DOSLAYER_OK && problem.empty()) {
      problem = std::string(name) + ": " + doslayer_last_error(program);
    }
    return result;
  };
  const std::string label =
      "thread " + std::to_string(thread) + " program " + std::to_string(round);
  const auto attribute = static_cast<double>(0x10 + thread);
  call("VID_INIT", {});
  call("ABOX", {doslayer_value_number(thread), doslayer_value_number(round),
                doslayer_value_number(thread + 4), doslayer_value_number(round + 40),
                doslayer_value_string("\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA "),
                doslayer_value_number(attribute)});
  call("ATSAY", {doslayer_value_number(thread + 2), doslayer_value_number(round + 2),
                 doslayer_value_string(label.c_str())});
  // Keys typed from the host, read by the program through INT 16h AH=00h, and read again by
  // the run time's INKEY.
  const std::string typed = "k" + std::to_string(thread) + std::to_string(round % 10);
  if (doslayer_type_text(program, (typed + typed).c_str()) != DOSLAYER_OK && problem.empty()) {
    problem = "type_text: " + std::string(doslayer_last_error(program));
  }
  std::string read;
  for (std::size_t key = 0; key < typed.size(); ++key) {
    call("REG_AX", {doslayer_value_number(0)});
    call("INTERRUPT", {doslayer_value_number(0x16)});
    const doslayer_value ax = call("REG_AX", {});
    read += static_cast<char>(static_cast<int>(ax.number) & 0xFF);
  }
  for (std::size_t key = 0; key < typed.size(); ++key) {
    read += static_cast<char>(call("INKEY", {}).number);
  }
  if (read != typed + typed && problem.empty()) problem = "read the keys '" + read + "'";

  char row[128] = "";
  doslayer_get_text(program, thread + 2, row, sizeof row, nullptr);
  if (std::string(row).find(label) == std::string::npos && problem.empty()) {
    problem = std::string("the screen shows '") + row + "'";
  }
  uint8_t corner = 0;
  uint8_t corner_attribute = 0;
  doslayer_get_cell(program, thread, round, &corner, &corner_attribute);
  if ((corner != 0xC9 || corner_attribute != attribute) && problem.empty()) {
    problem = "the corner is " + std::to_string(corner) + " in " + std::to_string(corner_attribute);
  }
  const fs::path picture = folder / ("screen-" + std::to_string(thread) + ".png");
  const fs::path text = folder / ("screen-" + std::to_string(thread) + ".txt");
  if ((doslayer_screenshot(program, picture.c_str()) != DOSLAYER_OK ||
       doslayer_screenshot(program, text.c_str()) != DOSLAYER_OK) &&
      problem.empty()) {
    problem = "screenshot: " + std::string(doslayer_last_error(program));
  }
  std::ifstream shot(text);
  const std::string shown{std::istreambuf_iterator<char>(shot), std::istreambuf_iterator<char>()};
  if (shown.find(label) == std::string::npos && problem.empty()) {
    problem = "the text screenshot lacks '" + label + "'";
  }
  doslayer_program_destroy(program);
  return problem.empty() ? "" : label + ": " + problem;
}

TEST(CThreads, SeparateProgramsOnSeparateThreadsSeeOnlyTheirOwnWork) {
  const fs::path folder = fs::temp_directory_path() / "doslayer-threads-test";
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::array<std::vector<std::string>, thread_count> problems;
  std::vector<std::thread> threads;
  threads.reserve(thread_count);
  for (int thread = 0; thread < thread_count; ++thread) {
    threads.emplace_back([thread, &folder, &problems] {
      for (int round = 0; round < programs_per_thread; ++round) {
        std::string problem = run_program(thread, round, folder);
        if (!problem.empty()) problems[static_cast<std::size_t>(thread)].push_back(problem);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& of_thread : problems) {
    for (const std::string& problem : of_thread) ADD_FAILURE() << problem;
  }
  fs::remove_all(folder);
}

}  // namespace
