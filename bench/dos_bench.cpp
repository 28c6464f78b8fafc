// F_EOF against the three lseek calls it stands for, and a DOSLOCK lock and unlock pair
// against the two fcntl calls, on a real file in a temporary folder, in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/host.hpp"
#include "layer/table/routines.hpp"
#include "program/program.hpp"

namespace {

namespace fs = std::filesystem;
using doslayer::Program;
using doslayer::host::Value;

// A temporary folder holding DATA.DAT (4 KiB), removed at the end.
struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "doslayer-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
    std::ofstream(path / "DATA.DAT", std::ios::binary) << std::string(4096, 'x');
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

// A program with C: on the folder and DATA.DAT open for reading and writing, positioned at
// `position`.
struct OpenProgram {
  explicit OpenProgram(const Folder& folder, std::int32_t position) {
    program.machine().map_drive('C', folder.path);
    handle = program.host().call_function(
        "FOPEN", std::vector<Value>{Value::string("DATA.DAT"), Value::integer(2)});
    program.host().call_function("FSEEK", std::vector<Value>{handle, Value::integer(position)});
  }
  Program program;
  Value handle;
};

void three_lseeks(benchmark::State& state) {
  Folder folder;
  const int fd = ::open((folder.path / "DATA.DAT").c_str(), O_RDWR);
  ::lseek(fd, static_cast<off_t>(state.range(0)), SEEK_SET);
  for (auto _ : state) {
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, position, SEEK_SET);
    benchmark::DoNotOptimize(position >= size);
  }
  ::close(fd);
}
BENCHMARK(three_lseeks)->Arg(4096)->Arg(100);

void f_eof(benchmark::State& state) {
  Folder folder;
  OpenProgram open(folder, static_cast<std::int32_t>(state.range(0)));
  const doslayer::RoutineEntry& entry = doslayer::routine_table().lookup("F_EOF");
  const std::vector<Value> parameters{open.handle};
  for (auto _ : state) benchmark::DoNotOptimize(open.program.host().call(entry, parameters));
}
BENCHMARK(f_eof)->Arg(4096)->Arg(100);  // at the end; before it (records an error)

void two_fcntls(benchmark::State& state) {
  Folder folder;
  const int fd = ::open((folder.path / "DATA.DAT").c_str(), O_RDWR);
  struct flock request {};
  request.l_whence = SEEK_SET;
  request.l_start = 100;
  request.l_len = 50;
  for (auto _ : state) {
    request.l_type = F_WRLCK;
    benchmark::DoNotOptimize(::fcntl(fd, F_OFD_SETLK, &request));
    request.l_type = F_UNLCK;
    benchmark::DoNotOptimize(::fcntl(fd, F_OFD_SETLK, &request));
  }
  ::close(fd);
}
BENCHMARK(two_fcntls);

void doslock_pair(benchmark::State& state) {
  Folder folder;
  OpenProgram open(folder, 0);
  const doslayer::RoutineEntry& entry = doslayer::routine_table().lookup("DOSLOCK");
  const std::vector<Value> lock{open.handle, Value::integer(0), Value::integer(100),
                                Value::integer(50)};
  const std::vector<Value> unlock{open.handle, Value::integer(1), Value::integer(100),
                                  Value::integer(50)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(open.program.host().call(entry, lock));
    benchmark::DoNotOptimize(open.program.host().call(entry, unlock));
  }
}
BENCHMARK(doslock_pair);

}  // namespace

BENCHMARK_MAIN();
