// The file-area manager's whole-list work on big areas, each against a plain C++ program doing
// the same work with raw system calls, timed in the same loop:
//
//   manager_import_1000_uploads/files:N   the manager's import (manager/manager.lua) of 1,000
//       uploads waiting in the area's upload folder into an area of N files, all listed in a
//       FILES.BBS of the sized form: the uploads moved in (DOS renames), a record for each, the
//       list written once, the uploader credited and the upload log written. Baseline: reading
//       the list, joining it with the folder once (readdir + fstatat), renaming the 1,000 files
//       and writing the list once (written beside, renamed into place). The same is timed in an
//       area a tenth the size. Counters: ratio_to_baseline (manager / baseline), growth_per_10x
//       (the manager here / in the smaller area) and growth_against_baseline (that growth over
//       the baseline's own).
//
// The areas are made once, in a temporary folder removed at the end; between two rounds the
// uploads are put back and the list restored, untimed.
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hosts/lua/lua_host.hpp"
#include "manager_script.hpp"
#include "program/program.hpp"
#include "slowed.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int uploads = 1000;

double elapsed_nanoseconds(Clock::time_point from, Clock::time_point to) {
  return static_cast<double>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count());
}

std::string file_name(char letter, int number) {
  std::array<char, 16> name{};
  std::snprintf(name.data(), name.size(), "%c%07d.%s", letter, number,
                letter == 'U' ? "TXT" : "ZIP");
  return name.data();
}

void make_file(const fs::path& path, const std::string& content) {
  const int descriptor = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) std::abort();
  if (::write(descriptor, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
    std::abort();
  ::close(descriptor);
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One area: its folder (AN) with N files listed in its FILES.BBS, and its upload folder (UN)
// with the 1,000 uploads.
struct Area {
  int number = 0;
  int files = 0;
  fs::path folder;
  fs::path upload;
  std::string list;  // the list's bytes as made
};

// The temporary board with one area per size, made once for the whole run.
class Board {
 public:
  static Board& get() {
    static Board board;
    return board;
  }
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;
  ~Board() { fs::remove_all(root_); }

  // The area of `files` files, made on first use.
  Area& area(int files) {
    const auto found = areas_.find(files);
    if (found != areas_.end()) return found->second;
    Area& area = areas_[files];
    area.number = static_cast<int>(areas_.size());
    area.files = files;
    area.folder = root_ / ("A" + std::to_string(files));
    area.upload = root_ / ("U" + std::to_string(files));
    fs::create_directories(area.folder);
    fs::create_directories(area.upload);
    for (int number = 0; number < files; ++number) {
      const std::string name = file_name('F', number);
      make_file(area.folder / name, "file " + std::to_string(number));
      area.list += name + "     " + std::to_string(5 + std::to_string(number).size()) +
                   "  12-23-26  The description of file number " + std::to_string(number) +
                   "\r\n                                  and its second line\r\n";
    }
    make_file(area.folder / "FILES.BBS", area.list);
    for (int number = 0; number < uploads; ++number) {
      make_file(area.upload / file_name('U', number), "upload " + std::to_string(number));
    }
    write_configuration();
    return area;
  }

  // Puts the uploads back into the upload folder and the list as it was made.
  static void reset(const Area& area) {
    for (int number = 0; number < uploads; ++number) {
      const std::string name = file_name('U', number);
      std::error_code ignored;
      fs::rename(area.folder / name, area.upload / name, ignored);
    }
    make_file(area.folder / "FILES.BBS", area.list);
  }

  const fs::path& root() const { return root_; }

 private:
  Board() {
    std::string pattern = (fs::temp_directory_path() / "doslayer-manager-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    fs::create_directories(root_ / "BBS");
  }
  void write_configuration() {
    std::string lines;
    for (const auto& [files, area] : areas_) {
      lines += std::to_string(area.number) + "|Area of " + std::to_string(files) + "|C:\\A" +
               std::to_string(files) + "|sized|C:\\U" + std::to_string(files) + "|0|Big\r\n";
    }
    make_file(root_ / "BBS" / "AREAS.CFG", lines);
  }
  fs::path root_;
  std::map<int, Area> areas_;
};

// The baseline's import: the list read and its record names taken, the folder listed with each
// file's size and date, the uploads renamed in, a record line for each, the list written
// beside and renamed into place.
void plain_import(const Area& area) {
  const std::string list_path = (area.folder / "FILES.BBS").string();
  std::string list = read_whole(list_path);
  std::unordered_set<std::string> listed;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find('\n', at), list.size());
    if (list[at] != ' ' && list[at] != '\t' && list[at] != '\r') {
      listed.emplace(list.substr(at, list.find_first_of(" \t\r\n", at) - at));
    }
    at = end + 1;
  }
  struct File {
    off_t size;
    time_t time;
  };
  const auto folder_files = [](const fs::path& folder) {
    std::unordered_map<std::string, File> files;
    DIR* directory = ::opendir(folder.c_str());
    while (const dirent* entry = ::readdir(directory)) {
      struct stat status {};
      if (entry->d_name[0] == '.') continue;
      if (::fstatat(::dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        files.emplace(entry->d_name, File{status.st_size, status.st_mtime});
      }
    }
    ::closedir(directory);
    return files;
  };
  std::unordered_map<std::string, File> present = folder_files(area.folder);
  const std::unordered_map<std::string, File> waiting = folder_files(area.upload);
  std::vector<std::string> names;
  for (const auto& [name, file] : waiting) {
    if (present.contains(name) || listed.contains(name)) continue;
    if (::renameat(AT_FDCWD, (area.upload / name).c_str(), AT_FDCWD,
                   (area.folder / name).c_str()) == 0) {
      present.emplace(name, file);
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::tm local{};
    const File& file = present.at(name);
    ::localtime_r(&file.time, &local);
    std::array<char, 96> line{};
    std::snprintf(line.data(), line.size(), "%-12s %8lld  %02d-%02d-%02d\r\n", name.c_str(),
                  static_cast<long long>(file.size), local.tm_mon + 1, local.tm_mday,
                  local.tm_year % 100);
    list += line.data();
  }
  const std::string replacement = (area.folder / "FILES.$$$").string();
  make_file(replacement, list);
  ::rename(replacement.c_str(), list_path.c_str());
}

void manager_import_1000_uploads(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  Area& area = Board::get().area(files);
  Area& smaller = Board::get().area(files / 10);
  doslayer::bench::ManagerScript manager(Board::get().root(), R"(
    function import(number)
      local added = app:import(app:area(number), "Bench")
      assert(#added == 1000, #added .. " imported")
    end
    -- A look into the board's folders, so that what the reset changed is taken in untimed.
    function look(number)
      local area = app:area(number)
      ISDIR(area.folder)
      ISDIR(area.upload)
    end)");
  if (!manager.error().empty()) {
    state.SkipWithError(manager.error().c_str());
    return;
  }
  double timed = 0;
  double smaller_timed = 0;
  double baseline = 0;
  double smaller_baseline = 0;
  // Each is timed from a fresh start: the uploads waiting, the list as made.
  const auto run = [&](const Area& subject, double& total, bool plain) {
    Board::reset(subject);
    if (!manager.call("look", subject.number)) return false;
    const auto start = Clock::now();
    if (plain) {
      plain_import(subject);
    } else if (!manager.call("import", subject.number)) {
      return false;
    }
    if (!plain && &subject == &area)
      doslayer::bench::slow_down(elapsed_nanoseconds(start, Clock::now()));
    total += elapsed_nanoseconds(start, Clock::now());
    return true;
  };
  for (auto _ : state) {
    if (!run(area, timed, false) || !run(smaller, smaller_timed, false) ||
        !run(area, baseline, true) || !run(smaller, smaller_baseline, true)) {
      state.SkipWithError(manager.error().c_str());
      return;
    }
  }
  Board::reset(area);
  Board::reset(smaller);
  const double rounds = static_cast<double>(state.iterations());
  state.counters["manager_ms"] = timed / rounds / 1e6;
  state.counters["baseline_ms"] = baseline / rounds / 1e6;
  state.counters["ratio_to_baseline"] = timed / baseline;
  state.counters["growth_per_10x"] = timed / smaller_timed;
  state.counters["baseline_growth_per_10x"] = baseline / smaller_baseline;
  state.counters["growth_against_baseline"] =
      (timed / smaller_timed) / (baseline / smaller_baseline);
}
BENCHMARK(manager_import_1000_uploads)
    ->Arg(50000)
    ->ArgName("files")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
