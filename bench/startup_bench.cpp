// Start-up: `doslayer run --frontend=headless` of an empty script against `lua5.4 -e ''`, both
// started (posix_spawn) and waited for in turn in the same loop, standard output and error to
// /dev/null. Counters: doslayer_us and lua_us (wall time from spawn to exit, per start) and
// ratio_to_lua (the first over the second); rss_mb, the program's peak resident set (and
// lua_rss_mb for scale), measured apart, once, through bench/peak_rss.c.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "slowed.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The wall time of one run of `arguments`, and what it printed when `output` is given; a
// negative time when it cannot be started or does not end with status 0.
struct Run {
  double nanoseconds = -1;
  std::string output;
};

Run run(std::vector<std::string> arguments, bool keep_output = false) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipe_ends[2] = {-1, -1};
  if (keep_output && ::pipe(pipe_ends) == 0) {
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Run result;
  const auto start = Clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);
  if (spawned == 0 && pipe_ends[0] >= 0) {
    char buffer[256];
    for (ssize_t count = 0; (count = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
      result.output.append(buffer, static_cast<std::size_t>(count));
    }
  }
  if (pipe_ends[0] >= 0) ::close(pipe_ends[0]);
  if (spawned != 0) return result;
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return result;
  const auto end = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return result;
  result.nanoseconds = static_cast<double>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
  return result;
}

// The peak resident set of a run of `arguments` in megabytes, through bench/peak_rss.c; a
// negative value when it fails.
double peak_megabytes(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{std::string(DOSLAYER_PEAK_RSS)};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const Run measured = run(command, true);
  if (measured.nanoseconds < 0) return -1;
  return std::strtod(measured.output.c_str(), nullptr) / 1024;
}

void startup_empty_script(benchmark::State& state) {
  const std::string lua = DOSLAYER_LUA_PROGRAM;
  if (lua.empty()) {
    state.SkipWithError("lua5.4 was not found when the build was configured");
    return;
  }
  const fs::path script = fs::temp_directory_path() / "doslayer-startup-bench-empty.lua";
  // Empty; in the slowed build (slowed.hpp) a script that holds 8 MB and computes for 10 ms.
  std::ofstream(script)
      << (doslayer::bench::slowed_build
              ? "local held = string.rep('x', 8 << 20)\n"
                "local deadline = os.clock() + 0.01 while os.clock() < deadline do end\n"
              : "");
  const std::vector<std::string> ours = {DOSLAYER_PROGRAM, "run", "--frontend=headless",
                                         script.string()};
  const std::vector<std::string> theirs = {lua, "-e", ""};
  const double peak = peak_megabytes(ours);
  const double lua_peak = peak_megabytes(theirs);
  double doslayer_total = 0;
  double lua_total = 0;
  for (auto _ : state) {
    const Run our_run = run(ours);
    const Run their_run = run(theirs);
    if (our_run.nanoseconds < 0 || their_run.nanoseconds < 0 || peak < 0 || lua_peak < 0) {
      state.SkipWithError("a run failed");
      break;
    }
    doslayer_total += our_run.nanoseconds;
    lua_total += their_run.nanoseconds;
  }
  std::error_code ignored;
  fs::remove(script, ignored);
  const double runs = static_cast<double>(state.iterations());
  state.counters["doslayer_us"] = doslayer_total / runs / 1000;
  state.counters["lua_us"] = lua_total / runs / 1000;
  state.counters["ratio_to_lua"] = doslayer_total / lua_total;
  state.counters["rss_mb"] = peak;
  state.counters["lua_rss_mb"] = lua_peak;
}
BENCHMARK(startup_empty_script)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
