// DOS over big folders: opening a file, changing into a folder and a complete 4Eh/4Fh listing
// through INT 21h, in folders of 100, 1,000, 10,000, 50,000 and 100,000 files with 8.3 names and
// with long names sharing a prefix (every one an alias), each against the raw system calls a host
// program would make for the same work, timed in the same loop:
//   ratio_to_raw     DOS time / raw time (open+close; stat; readdir+fstatat per entry)
//   growth_per_10x   DOS time here / DOS time in the folder ten times smaller (same kind)
// The folders are made once, in a temporary folder removed at the end.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.hpp"
#include "pc/core/registers.hpp"
#include "pc/dos/dos_kernel.hpp"
#include "pc/machine/machine.hpp"
#include "program/program.hpp"
#include "slowed.hpp"

namespace {

namespace fs = std::filesystem;
using doslayer::pc::Flag;
using doslayer::pc::Machine;
using doslayer::pc::Registers;
using Clock = std::chrono::steady_clock;

enum class Kind { short_names, long_names };

// The temporary folder holding one folder per size and kind, each with its files and one
// subfolder SUBDIR.
class Folders {
 public:
  static Folders& get() {
    static Folders folders;
    return folders;
  }
  Folders(const Folders&) = delete;
  Folders& operator=(const Folders&) = delete;
  ~Folders() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const fs::path& folder(int files, Kind kind) {
    const fs::path path =
        root_ / ((kind == Kind::short_names ? "short-" : "long-") + std::to_string(files));
    if (!fs::exists(path)) {
      fs::create_directories(path / "SUBDIR");
      for (int i = 0; i < files; ++i) {
        const std::string number = std::to_string(1000000 + i).substr(1);
        const std::string name = kind == Kind::short_names
                                     ? "F" + number + ".DAT"
                                     : "Long report file number " + number + ".text";
        const int descriptor = ::open((path / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (descriptor < 0) std::abort();
        ::close(descriptor);
      }
    }
    return paths_.try_emplace(path.string(), path).first->second;
  }

 private:
  Folders() {
    std::string pattern = (fs::temp_directory_path() / "doslayer-bench-folders-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
  }
  fs::path root_;
  std::map<std::string, fs::path> paths_;
};

// A machine with C: on a folder, and a path put into its memory for the calls.
struct Drive {
  explicit Drive(const fs::path& folder) { machine.map_drive('C', folder); }
  void put(const std::string& text, std::uint16_t offset) {
    for (std::size_t i = 0; i <= text.size(); ++i) {
      machine.write_byte(0x2000, static_cast<std::uint16_t>(offset + i),
                         i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    }
  }
  Registers call(std::uint16_t ax, std::uint16_t dx, std::uint16_t bx = 0, std::uint16_t cx = 0) {
    Registers registers;
    registers.ax = ax;
    registers.bx = bx;
    registers.cx = cx;
    registers.ds = 0x2000;
    registers.dx = dx;
    machine.interrupt(0x21, registers);
    return registers;
  }
  Machine machine;
};

// Up to `count` DOS names with their host names, spread over the whole folder.
std::vector<std::pair<std::string, std::string>> sample_names(Drive& drive, std::size_t count) {
  const auto found = drive.machine.dos().file_system().find("*.*", 0);
  std::vector<std::pair<std::string, std::string>> names;
  const std::size_t step = std::max<std::size_t>(1, found.value.size() / count);
  for (std::size_t i = 0; i < found.value.size() && names.size() < count; i += step) {
    names.emplace_back(found.value[i].dos_name, found.value[i].host_name);
  }
  return names;
}

double elapsed_nanoseconds(Clock::time_point from, Clock::time_point to) {
  return static_cast<double>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count());
}

double iterations(const benchmark::State& state) {
  return static_cast<double>(state.iterations());
}

// Runs `work` untimed for 50 ms first: a folder changed less than 20 ms ago is read again on
// every use (its stamps could hide a further change), which a freshly made folder is.
template <typename Work>
void warm_up(Work&& work) {
  const auto until = Clock::now() + std::chrono::milliseconds(50);
  do {
    work();
  } while (Clock::now() < until);
}

void report(benchmark::State& state, double dos, double raw, double smaller_dos) {
  state.counters["dos_ns"] = dos;
  state.counters["raw_ns"] = raw;
  state.counters["ratio_to_raw"] = dos / raw;
  if (smaller_dos > 0) state.counters["growth_per_10x"] = dos / smaller_dos;
}

// 3Dh + 3Eh of a file against open + close of the same host file by its path.
void dos_open_close(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const Kind kind = static_cast<Kind>(state.range(1));
  struct Subject {
    std::unique_ptr<Drive> drive;
    std::vector<std::uint16_t> offsets;
    std::vector<std::string> host_paths;
  };
  const auto make = [kind](int size) {
    Subject subject;
    const fs::path folder = Folders::get().folder(size, kind);
    subject.drive = std::make_unique<Drive>(folder);
    const auto names = sample_names(*subject.drive, 32);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto offset = static_cast<std::uint16_t>(i * 16);
      subject.drive->put(names[i].first, offset);
      subject.offsets.push_back(offset);
      subject.host_paths.push_back((folder / names[i].second).string());
    }
    return subject;
  };
  Subject subject = make(files);
  Subject smaller = files >= 1000 ? make(files / 10) : Subject{};
  warm_up([&] {
    subject.drive->call(0x3E00, 0, subject.drive->call(0x3D00, subject.offsets[0]).ax);
    if (smaller.drive) {
      smaller.drive->call(0x3E00, 0, smaller.drive->call(0x3D00, smaller.offsets[0]).ax);
    }
  });
  double dos = 0;
  double raw = 0;
  double smaller_dos = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    const std::size_t i = next++ % subject.offsets.size();
    auto start = Clock::now();
    const Registers opened = subject.drive->call(0x3D00, subject.offsets[i]);
    subject.drive->call(0x3E00, 0, opened.ax);
    doslayer::bench::slow_down(elapsed_nanoseconds(start, Clock::now()));
    auto end = Clock::now();
    if (opened.flag(Flag::carry)) state.SkipWithError("open failed");
    dos += elapsed_nanoseconds(start, end);
    start = Clock::now();
    const int descriptor = ::open(subject.host_paths[i].c_str(), O_RDONLY | O_CLOEXEC);
    ::close(descriptor);
    end = Clock::now();
    raw += elapsed_nanoseconds(start, end);
    if (smaller.drive) {
      const std::size_t j = i % smaller.offsets.size();
      start = Clock::now();
      const Registers other = smaller.drive->call(0x3D00, smaller.offsets[j]);
      smaller.drive->call(0x3E00, 0, other.ax);
      smaller_dos += elapsed_nanoseconds(start, Clock::now());
    }
  }
  report(state, dos / iterations(state), raw / iterations(state), smaller_dos / iterations(state));
}

// The known limit: an open right after another process changed the folder reads the folder's
// names again, whole. Each round the host adds a file (untimed), then 3Dh + 3Eh is timed;
// ratio_to_raw is against open + close, for scale only (no target).
void dos_open_after_a_change(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const Kind kind = static_cast<Kind>(state.range(1));
  const fs::path folder = Folders::get().folder(files, kind);
  Drive drive(folder);
  const auto names = sample_names(drive, 1);
  drive.put(names.front().first, 0);
  const std::string host_path = (folder / names.front().second).string();
  const std::string added = (folder / "ADDED.TMP").string();
  double dos = 0;
  double raw = 0;
  for (auto _ : state) {
    const int made = ::open(added.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ::close(made);
    auto start = Clock::now();
    const Registers opened = drive.call(0x3D00, 0);
    drive.call(0x3E00, 0, opened.ax);
    auto end = Clock::now();
    dos += elapsed_nanoseconds(start, end);
    start = Clock::now();
    const int descriptor = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    ::close(descriptor);
    raw += elapsed_nanoseconds(start, Clock::now());
    ::unlink(added.c_str());
  }
  report(state, dos / iterations(state), raw / iterations(state), 0);
}

// 3Bh into SUBDIR and 3Bh back to the root against two stats of the same folders' paths.
void dos_change_directory(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const Kind kind = static_cast<Kind>(state.range(1));
  const auto make = [kind](int size) {
    auto drive = std::make_unique<Drive>(Folders::get().folder(size, kind));
    drive->put("SUBDIR", 0);
    drive->put("\\", 16);
    return drive;
  };
  const fs::path folder = Folders::get().folder(files, kind);
  const std::string subfolder = (folder / "SUBDIR").string();
  const std::string root = folder.string();
  auto drive = make(files);
  auto smaller = files >= 1000 ? make(files / 10) : nullptr;
  warm_up([&] {
    drive->call(0x3B00, 0);
    if (smaller) smaller->call(0x3B00, 0);
  });
  drive->call(0x3B00, 16);
  if (smaller) smaller->call(0x3B00, 16);
  double dos = 0;
  double raw = 0;
  double smaller_dos = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const Registers in = drive->call(0x3B00, 0);
    drive->call(0x3B00, 16);
    doslayer::bench::slow_down(elapsed_nanoseconds(start, Clock::now()));
    auto end = Clock::now();
    if (in.flag(Flag::carry)) state.SkipWithError("change directory failed");
    dos += elapsed_nanoseconds(start, end);
    struct stat status {};
    start = Clock::now();
    ::stat(subfolder.c_str(), &status);
    ::stat(root.c_str(), &status);
    end = Clock::now();
    raw += elapsed_nanoseconds(start, end);
    if (smaller) {
      start = Clock::now();
      smaller->call(0x3B00, 0);
      smaller->call(0x3B00, 16);
      smaller_dos += elapsed_nanoseconds(start, Clock::now());
    }
  }
  report(state, dos / iterations(state), raw / iterations(state), smaller_dos / iterations(state));
}

// The ISDIR routine (save the directory, change into the folder, change back) against one stat
// of the folder's path.
void isdir_routine(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const Kind kind = static_cast<Kind>(state.range(1));
  const fs::path folder = Folders::get().folder(files, kind);
  const std::string subfolder = (folder / "SUBDIR").string();
  doslayer::Program program;
  program.machine().map_drive('C', folder);
  const std::vector<doslayer::host::Value> parameters{doslayer::host::Value::string("SUBDIR")};
  warm_up([&] { program.call("ISDIR", parameters); });
  double dos = 0;
  double raw = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const doslayer::host::Value is = program.call("ISDIR", parameters);
    doslayer::bench::slow_down(elapsed_nanoseconds(start, Clock::now()));
    auto end = Clock::now();
    if (!is.logical_value()) state.SkipWithError("ISDIR said no");
    dos += elapsed_nanoseconds(start, end);
    struct stat status {};
    start = Clock::now();
    ::stat(subfolder.c_str(), &status);
    end = Clock::now();
    raw += elapsed_nanoseconds(start, end);
  }
  report(state, dos / iterations(state), raw / iterations(state), 0);
}

// A complete 4Eh/4Fh listing of *.* against opendir, readdir and fstatat of every entry, per
// entry.
void dos_listing(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const Kind kind = static_cast<Kind>(state.range(1));
  const auto make = [kind](int size) {
    auto drive = std::make_unique<Drive>(Folders::get().folder(size, kind));
    drive->put("*.*", 0);
    return drive;
  };
  const auto list = [](Drive& drive) {
    std::size_t entries = 0;
    Registers found = drive.call(0x4E00, 0, 0, 0x10);
    while (!found.flag(Flag::carry)) {
      ++entries;
      found = drive.call(0x4F00, 0);
    }
    return entries;
  };
  const std::string folder = Folders::get().folder(files, kind).string();
  auto drive = make(files);
  auto smaller = files >= 1000 ? make(files / 10) : nullptr;
  // A folder at rest: its names read, and each entry's stored attributes, which a program's
  // first listing reads (one call an entry) and later ones take from what it kept.
  warm_up([&] {
    drive->call(0x4300, 0);
    if (smaller) smaller->call(0x4300, 0);
  });
  list(*drive);
  if (smaller) list(*smaller);
  double dos = 0;
  double raw = 0;
  double smaller_dos = 0;
  std::size_t entries = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    entries = list(*drive);
    doslayer::bench::slow_down(elapsed_nanoseconds(start, Clock::now()));
    auto end = Clock::now();
    dos += elapsed_nanoseconds(start, end);
    start = Clock::now();
    DIR* directory = ::opendir(folder.c_str());
    std::size_t raw_entries = 0;
    while (const dirent* entry = ::readdir(directory)) {
      struct stat status {};
      ::fstatat(::dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW);
      benchmark::DoNotOptimize(status);
      ++raw_entries;
    }
    ::closedir(directory);
    end = Clock::now();
    raw += elapsed_nanoseconds(start, end);
    benchmark::DoNotOptimize(raw_entries);
    if (smaller) {
      start = Clock::now();
      list(*smaller);
      smaller_dos += elapsed_nanoseconds(start, Clock::now());
    }
  }
  if (entries < static_cast<std::size_t>(files)) state.SkipWithError("the listing missed files");
  const double per_entry = static_cast<double>(entries);
  state.counters["entries"] = per_entry;
  report(state, dos / iterations(state) / per_entry, raw / iterations(state) / per_entry, 0);
  // For a listing growth_per_10x compares whole listings: ten times the entries, so 10 is
  // linear.
  if (smaller_dos > 0) state.counters["growth_per_10x"] = dos / smaller_dos;
}

void sizes(benchmark::internal::Benchmark* benchmark) {
  for (const int kind : {0, 1}) {
    for (const int files : {100, 1000, 10000, 50000, 100000}) benchmark->Args({files, kind});
  }
  benchmark->ArgNames({"files", "long_names"});
}

BENCHMARK(dos_open_close)->Apply(sizes);
BENCHMARK(dos_change_directory)->Apply(sizes);
BENCHMARK(dos_open_after_a_change)
    ->Args({1000, 1})
    ->Args({50000, 1})
    ->ArgNames({"files", "long_names"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(isdir_routine)->Args({100, 0})->Args({50000, 1})->ArgNames({"files", "long_names"});
BENCHMARK(dos_listing)->Apply(sizes)->Unit(benchmark::kMillisecond);

}  // namespace
