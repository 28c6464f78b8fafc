// The doslayer program with its window on a private X display: closing the window ends it
// cleanly, and live sound through SDL's disk audio driver holds the speaker's tones.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/tone_measure.hpp"
#include "window/x_display.hpp"

extern char** environ;

namespace doslayer::testing {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A run of the program with its standard output and error in files of a fresh folder.
class ProgramRun {
 public:
  ProgramRun(const std::string& display, const std::string& script,
             const std::vector<std::string>& options, const std::vector<std::string>& environment)
      : folder_(fs::temp_directory_path() / ("doslayer-window-" + std::to_string(getpid()) + "-" +
                                             std::to_string(run_count++))) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::ofstream(folder_ / "script.lua") << script;
    std::vector<std::string> arguments{DOSLAYER_PROGRAM, "run", "--frontend=window"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back((folder_ / "script.lua").string());
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::strncmp(*entry, "DISPLAY=", 8) != 0) variables.emplace_back(*entry);
    }
    variables.push_back("DISPLAY=" + display);
    variables.push_back("DOSLAYER_WINDOW_SCALE=1");
    variables.insert(variables.end(), environment.begin(), environment.end());
    const auto pointers = [](std::vector<std::string>& strings) {
      std::vector<char*> result;
      result.reserve(strings.size() + 1);
      for (std::string& text : strings) result.push_back(text.data());
      result.push_back(nullptr);
      return result;
    };
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(variables);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (folder_ / "stdout").string();
    const std::string err = (folder_ / "stderr").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&child_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
      child_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ProgramRun() {
    if (child_ > 0 && !status_) {
      kill(child_, SIGKILL);
      int status = 0;
      waitpid(child_, &status, 0);
    }
    fs::remove_all(folder_);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // The exit status once the program ended, polled for at most `timeout`; nothing when it is
  // still running (or was ended by a signal).
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (child_ > 0 && !status_) {
      int status = 0;
      if (waitpid(child_, &status, WNOHANG) == child_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling, bounded
    }
    return status_;
  }
  const fs::path& folder() const { return folder_; }
  std::string error_output() const { return read_file(folder_ / "stderr"); }

 private:
  static inline int run_count = 0;
  fs::path folder_;
  pid_t child_ = -1;
  std::optional<int> status_;
};

class WindowProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shared_display = new VirtualDisplay(); }
  static void TearDownTestSuite() {
    delete shared_display;
    shared_display = nullptr;
  }
  void SetUp() override {
    if (!shared_display->running())
      GTEST_SKIP() << "no X display for window tests: " << shared_display->failure();
  }
  static const std::string& display() { return shared_display->name(); }

 private:
  static VirtualDisplay* shared_display;
};

VirtualDisplay* WindowProgram::shared_display = nullptr;

TEST_F(WindowProgram, ClosingTheWindowEndsTheProgramAsItsOwnExitWould) {
  ProgramRun run(display(),
                 "VID_INIT()\n"
                 "while true do INKEY(0) end\n",
                 {"--sound=off", "--screenshot=" + (fs::temp_directory_path() / "x").string() +
                                     std::to_string(getpid()) + ".txt"},
                 {});
  const std::optional<std::string> window =
      find_window(display(), "doslayer", std::chrono::seconds(10));
  ASSERT_TRUE(window) << run.error_output();
  ASSERT_TRUE(request_close(display(), *window));
  EXPECT_EQ(run.wait(std::chrono::seconds(10)), 0) << run.error_output();
  EXPECT_NE(run.error_output().find("the window was closed"), std::string::npos)
      << run.error_output();
  // The command line's cleanup ran: the screenshot of the end was written.
  const fs::path screenshot = fs::temp_directory_path() / ("x" + std::to_string(getpid()) + ".txt");
  EXPECT_TRUE(fs::exists(screenshot));
  fs::remove(screenshot);
}

std::vector<std::int16_t> read_samples(const fs::path& path) {
  const std::string bytes = read_file(path);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// The runs of sound between silences longer than `gap` samples (|sample| < 200 counts as
// silence), as [start, end) pairs.
std::vector<std::pair<std::size_t, std::size_t>> sounding_runs(
    const std::vector<std::int16_t>& samples, std::size_t gap) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t quiet = gap;
  for (std::size_t at = 0; at < samples.size(); ++at) {
    if (std::abs(samples[at]) >= 200) {
      if (quiet >= gap) runs.emplace_back(at, at + 1);
      runs.back().second = at + 1;
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return runs;
}

// What the device played holds every sound of the run exactly as the WAV writer renders it
// from the speaker record: the tone and each step of the sweep, sample for sample, with no gap
// and no seam between the steps (only the silences between sounds may differ in length: the
// queue starts a sound after a lead of silence and leaves silence out to keep its latency).
TEST_F(WindowProgram, LiveSoundPlaysTheSpeakerRecordAsTheWavHasIt) {
  const std::string stem =
      (fs::temp_directory_path() / ("doslayer-sound-" + std::to_string(getpid()))).string();
  ProgramRun run(
      display(),
      "NOISE(440, 10)\n"
      "INKEY(0.3)\n"
      "NOISE(300, 20, 12, 50)\n",
      {"--sound=on", "--audio=" + stem + ".wav"},
      // The disk driver waits whole milliseconds per buffer: 6 for 5.3 ms of sound,
      // so it takes the samples a little slower than a loudspeaker would.
      {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + stem + ".raw", "SDL_DISKAUDIODELAY=6"});
  ASSERT_EQ(run.wait(std::chrono::seconds(20)), 0) << run.error_output();
  const std::vector<std::int16_t> played = read_samples(stem + ".raw");
  std::vector<std::int16_t> written = read_samples(stem + ".wav");
  fs::remove(stem + ".raw");
  fs::remove(stem + ".wav");
  ASSERT_GT(written.size(), 22u);
  written.erase(written.begin(), written.begin() + 22);  // the 44-byte header
  // Silences of more than half a millisecond split the sound into the tone and the sweep.
  const auto played_runs = sounding_runs(played, 24);
  const auto written_runs = sounding_runs(written, 24);
  ASSERT_EQ(written_runs.size(), 2u);
  ASSERT_EQ(played_runs.size(), 2u)
      << "the sound was played in " << played_runs.size() << " pieces";
  for (std::size_t run_index = 0; run_index < 2; ++run_index) {
    const auto [played_start, played_end] = played_runs[run_index];
    const auto [written_start, written_end] = written_runs[run_index];
    ASSERT_EQ(played_end - played_start, written_end - written_start) << "sound " << run_index;
    EXPECT_TRUE(std::equal(played.begin() + static_cast<std::ptrdiff_t>(played_start),
                           played.begin() + static_cast<std::ptrdiff_t>(played_end),
                           written.begin() + static_cast<std::ptrdiff_t>(written_start)))
        << "sound " << run_index;
  }
  // Nothing was lost or changed anywhere: without their silences both are the same samples.
  const auto sound_only = [](std::vector<std::int16_t> samples) {
    std::erase(samples, std::int16_t{0});
    return samples;
  };
  EXPECT_TRUE(sound_only(played) == sound_only(written));
  // NOISE(440, 10) is the tone of divisor 3,025.
  const auto [tone_start, tone_end] = played_runs[0];
  EXPECT_NEAR(measured_hertz(played, tone_start + 48, tone_end - 48), 394.4, 1.0);
  // The sweep's first and last steps: 1,193,182 / 4,436 and / 1,565 Hz.
  const auto [sweep_start, sweep_end] = played_runs[1];
  EXPECT_NEAR(measured_hertz(played, sweep_start + 48, sweep_start + 30 * 48), 269.0, 1.0);
  EXPECT_NEAR(measured_hertz(played, sweep_end - 30 * 48, sweep_end - 48), 762.4, 2.0);
}

}  // namespace
}  // namespace doslayer::testing
