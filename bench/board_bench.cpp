// The file-area manager on big boards: areas of 10,000, 50,000 and 100,000 files, each listed
// in a FILES.BBS of the sized form (two lines a record), with an empty area beside it. Each
// benchmark times the manager (manager/*.lua through the emulated DOS) and a plain C++ program
// doing the same work with raw system calls in the same loop, and reports the manager's time
// and its ratio to the baseline's:
//
//   manager_open_area/files:N     app:entries (the list read, parsed and joined with the
//       folder), as opening an area the manager has not read yet does. Baseline: the list read, its
//       lines split and each record's name taken, the folder listed (readdir + fstatat), the two
//       joined in a hash table and counted.
//   manager_save_record/files:N   app:edit of one record's description in the open area (the
//       same length each time, so it can be written in place). Baseline: the whole list written
//       once (beside, then renamed into place).
//   manager_move_500/files:N      app:move_files of 500 files spread over the area into the
//       empty one. Baseline: both lists written once and the 500 files renamed. Between two
//       rounds the files and lists are put back, untimed.
//   manager_areas_return/files:N  the areas screen's rows after a visit of the big area (the
//       counts of every area), as returning to it builds them; its counter `ms` is the time.
//   manager_files_key/files:N     one key moving the highlight in the files screen (the
//       screen's handling and drawing into video memory), CPU time per key.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <lua.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "hosts/lua/lua_host.hpp"
#include "manager_script.hpp"
#include "program/program.hpp"
#include "slowed.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int moved_files = 500;

double nanoseconds_between(Clock::time_point from, Clock::time_point to) {
  return static_cast<double>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count());
}

std::string file_name(int number) {
  std::array<char, 16> name{};
  std::snprintf(name.data(), name.size(), "F%07d.ZIP", number);
  return name.data();
}

void write_file(const fs::path& path, const std::string& bytes) {
  const int descriptor = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) std::abort();
  if (::write(descriptor, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
  ::close(descriptor);
}

std::string read_file(const fs::path& path) {
  std::string bytes;
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return bytes;
  std::array<char, 1 << 16> chunk{};
  for (ssize_t count = 0; (count = ::read(descriptor, chunk.data(), chunk.size())) > 0;) {
    bytes.append(chunk.data(), static_cast<std::size_t>(count));
  }
  ::close(descriptor);
  return bytes;
}

// A board of its own for each size: C:\BIG with the files, C:\EMPTY, C:\BBS\AREAS.CFG.
struct Board {
  fs::path root;
  fs::path big;
  fs::path empty;
  std::string list;
};

class Boards {
 public:
  static Boards& get() {
    static Boards boards;
    return boards;
  }
  Boards(const Boards&) = delete;
  Boards& operator=(const Boards&) = delete;
  ~Boards() { fs::remove_all(root_); }

  const Board& board(int files) {
    const auto found = boards_.find(files);
    if (found != boards_.end()) return found->second;
    Board& board = boards_[files];
    board.root = root_ / std::to_string(files);
    board.big = board.root / "BIG";
    board.empty = board.root / "EMPTY";
    fs::create_directories(board.big);
    fs::create_directories(board.empty);
    fs::create_directories(board.root / "BBS");
    for (int number = 0; number < files; ++number) {
      const std::string name = file_name(number);
      write_file(board.big / name, "file " + std::to_string(number));
      board.list += name + "     " + std::to_string(5 + std::to_string(number).size()) +
                    "  12-23-26  The description of file number " + std::to_string(number) +
                    "\r\n                                  and its second line\r\n";
    }
    write_file(board.big / "FILES.BBS", board.list);
    write_file(board.root / "BBS" / "AREAS.CFG",
               "1|Big|C:\\BIG|sized||0|Many files\r\n2|Empty|C:\\EMPTY|sized||0|None yet\r\n");
    return board;
  }

 private:
  Boards() {
    std::string pattern = (fs::temp_directory_path() / "doslayer-board-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
  }
  fs::path root_;
  std::map<int, Board> boards_;
};

// A manager script's source after the line that names the board's two areas, `big` and
// `empty`.
std::string with_areas(const std::string& source) {
  return "big, empty = app:area(1), app:area(2)\n" + source;
}

// The record names of a list: the first word of every line that starts with none of a blank,
// a tab, "|" or "+".
std::vector<std::string> record_names(const std::string& list) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find('\n', at), list.size());
    const char first = list[at];
    if (first != ' ' && first != '\t' && first != '|' && first != '+' && first != '\r') {
      names.push_back(list.substr(at, list.find_first_of(" \t\r\n", at) - at));
    }
    at = end + 1;
  }
  return names;
}

// The baseline of opening an area: read, parse, list, join; the counts of listed, new, offline.
std::array<std::size_t, 3> plain_open(const fs::path& folder) {
  const std::vector<std::string> names = record_names(read_file(folder / "FILES.BBS"));
  std::unordered_map<std::string, off_t> files;
  DIR* directory = ::opendir(folder.c_str());
  while (const dirent* entry = ::readdir(directory)) {
    struct stat status {};
    if (::fstatat(::dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode)) {
      files.emplace(entry->d_name, status.st_size);
    }
  }
  ::closedir(directory);
  std::size_t offline = 0;
  std::unordered_map<std::string, bool> listed;
  for (const std::string& name : names) {
    if (files.find(name) == files.end()) ++offline;
    listed.emplace(name, true);
  }
  return {names.size(), files.size() - listed.size(), offline};
}

// The baseline of a save: the list written beside and renamed into place.
void plain_rewrite(const fs::path& folder, const std::string& bytes) {
  write_file(folder / "FILES.$$$", bytes);
  fs::rename(folder / "FILES.$$$", folder / "FILES.BBS");
}

// The sizes the benchmarks run at. Those that list the area's folder stop at 50,000 files: the
// emulated DOS's search (4Fh) keeps its place in 16 bits and cannot list a folder of more than
// 65,535 entries yet (a fix is under way); saving a record does not list the folder.
void board_sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("files")->Arg(10000)->Arg(50000);
}

void all_board_sizes(benchmark::internal::Benchmark* benchmark) {
  board_sizes(benchmark);
  benchmark->Arg(100000);
}

// Each round: the manager's `run`, then `baseline` (a function, or nullptr for none), each
// followed by `between` untimed; reports the manager's time (`ms`) and, with a baseline, its
// time and the ratio.
template <typename Baseline, typename Between>
void time_rounds(benchmark::State& state, doslayer::bench::ManagerScript& manager,
                 Baseline baseline, Between between,
                 int slowed_factor = doslayer::bench::slowed_factor) {
  double manager_time = 0;
  double baseline_time = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!manager.call("run")) {
      state.SkipWithError(manager.error().c_str());
      return;
    }
    doslayer::bench::slow_down(nanoseconds_between(start, Clock::now()), slowed_factor);
    manager_time += nanoseconds_between(start, Clock::now());
    state.PauseTiming();
    between();
    state.ResumeTiming();
    if constexpr (!std::is_null_pointer_v<Baseline>) {
      const auto baseline_start = Clock::now();
      baseline();
      baseline_time += nanoseconds_between(baseline_start, Clock::now());
      state.PauseTiming();
      between();
      state.ResumeTiming();
    }
  }
  const auto rounds = static_cast<double>(state.iterations());
  state.counters["ms"] = manager_time / rounds / 1e6;
  if constexpr (!std::is_null_pointer_v<Baseline>) {
    state.counters["baseline_ms"] = baseline_time / rounds / 1e6;
    state.counters["ratio_to_baseline"] = manager_time / baseline_time;
  }
}

void nothing() {}

void manager_open_area(benchmark::State& state) {
  const Board& board = Boards::get().board(static_cast<int>(state.range(0)));
  // Each round opens the area anew: the lists the manager keeps parsed are forgotten first.
  doslayer::bench::ManagerScript manager(board.root, with_areas(R"(
    function run()
      app:forget_lists()
      local _, counts = app:entries(big)
      assert(counts.listed > 0 and counts.new == 0 and counts.offline == 0)
    end)"));
  time_rounds(
      state, manager, [&] { benchmark::DoNotOptimize(plain_open(board.big)); }, nothing);
}
BENCHMARK(manager_open_area)->Apply(board_sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

void manager_save_record(benchmark::State& state) {
  const Board& board = Boards::get().board(static_cast<int>(state.range(0)));
  doslayer::bench::ManagerScript manager(board.root, with_areas(R"(
    local turn = 0
    function run()
      turn = turn + 1
      local word = turn % 2 == 0 and "NUMBER" or "Number"
      app:edit(big, "F0005000.ZIP", function(record)
        record.description = { "The description of file " .. word .. " 5000",
                               "and its second line" }
      end)
    end
    -- The area is open, as it is when a record is edited on the files screen.
    app:entries(big))"));
  time_rounds(
      state, manager, [&] { plain_rewrite(board.big, read_file(board.big / "FILES.BBS")); },
      nothing);
  write_file(board.big / "FILES.BBS", board.list);
}
BENCHMARK(manager_save_record)
    ->Apply(all_board_sizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void manager_move_500(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const Board& board = Boards::get().board(files);
  const int step = files / moved_files;
  doslayer::bench::ManagerScript manager(board.root,
                                         with_areas("step = " + std::to_string(step) + R"(
    function run()
      local names = {}
      for index = 0, 499 do names[#names + 1] = string.format("F%07d.ZIP", index * step) end
      local outcome = app:move_files(names, big, empty)
      assert(#outcome.done == 500, tostring(outcome.failures[1] and outcome.failures[1][2]))
    end)"));
  // Puts the files and the lists back as they were made.
  const auto put_back = [&] {
    for (int index = 0; index < moved_files; ++index) {
      const std::string name = file_name(index * step);
      std::error_code ignored;
      fs::rename(board.empty / name, board.big / name, ignored);
    }
    write_file(board.big / "FILES.BBS", board.list);
    fs::remove(board.empty / "FILES.BBS");
  };
  const auto plain_move = [&] {
    for (int index = 0; index < moved_files; ++index) {
      const std::string name = file_name(index * step);
      fs::rename(board.big / name, board.empty / name);
    }
    plain_rewrite(board.big, board.list);
    write_file(board.empty / "FILES.$$$", board.list.substr(0, board.list.size() / 20));
    fs::rename(board.empty / "FILES.$$$", board.empty / "FILES.BBS");
  };
  time_rounds(state, manager, plain_move, put_back);
}
BENCHMARK(manager_move_500)->Apply(board_sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

void manager_areas_return(benchmark::State& state) {
  const Board& board = Boards::get().board(static_cast<int>(state.range(0)));
  doslayer::bench::ManagerScript manager(board.root, with_areas(R"(
    local areas_screen = require('areas_screen')
    areas_screen.summaries(app)
    function run()
      local rows = areas_screen.summaries(app)
      assert(#rows == 2)
    end)"));
  // Slowed three hundred times in the slowed build: a kept reading returns in a fraction of the
  // target's 50 ms.
  time_rounds(state, manager, nullptr, nothing, 300);
}
BENCHMARK(manager_areas_return)->Apply(board_sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

void manager_files_key(benchmark::State& state) {
  const Board& board = Boards::get().board(static_cast<int>(state.range(0)));
  doslayer::bench::ManagerScript manager(board.root, with_areas(R"(
    VID_INIT()
    local screen = require('files_screen').show(app, big)
    local key = 24
    function run()
      if screen.list.current == screen.list.count then key = 5 end
      if screen.list.current == 1 then key = 24 end
      screen.list:key(key)
      screen:moved()
    end)"));
  for (auto _ : state) {
    bool ran = false;
    // Slowed thirty times in the slowed build: a key takes a twentieth of the target's 1 ms.
    doslayer::bench::slowed([&] { ran = manager.call("run"); }, 30);
    if (!ran) {
      state.SkipWithError(manager.error().c_str());
      return;
    }
  }
}
BENCHMARK(manager_files_key)->Apply(board_sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
