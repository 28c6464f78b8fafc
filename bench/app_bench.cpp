// The file-area manager on a big area: 10,000 files, all listed in a FILES.BBS of the sized
// form. Reading the list and joining it with the folder (manager/manager.lua, through the emulated
// DOS), and saving one edited record (read again under the lock, written whole, replaced), each
// against a baseline in the same run: reading the same list and listing the folder with raw
// system calls (read, getdents through readdir, fstatat). The targets are absolute: 0.3 s for
// each of the manager's two.
//
// The files screen (manager/files_screen.lua) on the same area in the terminal front-end (its
// renderer writing to a device that keeps nothing): one key that moves the highlight, as the
// screen handles it, with every presentation the front-end makes on the way and the one it
// makes when the screen waits for the next key. Target: 2 ms of
// CPU per key. Baseline: a memcpy of the screen's 4,000 bytes of video memory.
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
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "frontends/terminal/terminal_front_end.hpp"
#include "hosts/lua/lua_host.hpp"
#include "manager/archives/archive_functions.hpp"
#include "program/program.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int area_files = 10000;

// A temporary folder with the area's files and their list, made once for the whole run.
struct BigArea {
  BigArea() {
    std::string pattern = (fs::temp_directory_path() / "doslayer-app-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    fs::create_directory(root / "AREA");
    fs::create_directory(root / "BBS");
    std::ofstream list(root / "AREA" / "FILES.BBS", std::ios::binary);
    for (int number = 0; number < area_files; ++number) {
      std::array<char, 16> name{};
      std::snprintf(name.data(), name.size(), "F%07d.ZIP", number);
      std::ofstream(root / "AREA" / name.data(), std::ios::binary) << "file " << number;
      list << name.data() << "     " << 5 + std::to_string(number).size()
           << "  12-23-26  The description of file number " << number
           << "\r\n                                  and its second line\r\n";
    }
    std::ofstream(root / "BBS" / "AREAS.CFG", std::ios::binary)
        << "1|Big|C:\\AREA|sized||0|Ten thousand files\r\n";
  }
  ~BigArea() { fs::remove_all(root); }
  fs::path root;
};

BigArea& big_area() {
  static BigArea area;
  return area;
}

// The manager opened on the big area in a Lua host; `source` defines run().
void manager_run(benchmark::State& state, const char* source) {
  doslayer::Program program;
  program.machine().map_drive('C', big_area().root);
  doslayer::archives::register_archive_functions(program.host());
  doslayer::lua::LuaHost lua_host(program);
  const std::string setup = std::string("package.path = '") + DOSLAYER_SOURCE_DIR +
                            "/manager/?.lua;' .. package.path\n"
                            "manager = require('manager')\n"
                            "app = manager.open('C:\\\\BBS\\\\AREAS.CFG')\n"
                            "area = app:area(1)\n" +
                            source;
  if (const auto outcome = lua_host.run_string(setup); !outcome.error.empty()) {
    state.SkipWithError(outcome.error.c_str());
    return;
  }
  lua_State* lua = lua_host.state();
  for (auto _ : state) {
    lua_getglobal(lua, "run");
    if (lua_pcall(lua, 0, 0, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(lua, -1));
      return;
    }
  }
}

void manager_read_and_join(benchmark::State& state) {
  manager_run(state, R"(
    function run()
      local entries, counts = app:entries(area)
      assert(counts.listed == 10000 and counts.new == 0 and counts.offline == 0)
    end)");
}
BENCHMARK(manager_read_and_join)->Unit(benchmark::kMillisecond)->Iterations(5);

void manager_save_one_record(benchmark::State& state) {
  manager_run(state, R"(
    local turn = 0
    function run()
      turn = turn + 1
      app:edit(area, "F0005000.ZIP", function(record)
        record.description = { "Edited " .. turn, "and its second line" }
      end)
    end)");
}
BENCHMARK(manager_save_one_record)->Unit(benchmark::kMillisecond)->Iterations(5);

// The baseline: the list's bytes with read(2) and every entry of the folder with its size and
// time, as the join needs them.
void raw_read_and_list(benchmark::State& state) {
  const fs::path folder = big_area().root / "AREA";
  std::string bytes(4 << 20, '\0');
  for (auto _ : state) {
    const int list = ::open((folder / "FILES.BBS").c_str(), O_RDONLY);
    std::size_t total = 0;
    for (ssize_t count = 0; (count = ::read(list, bytes.data(), bytes.size())) > 0;) {
      total += static_cast<std::size_t>(count);
    }
    ::close(list);
    DIR* directory = ::opendir(folder.c_str());
    std::size_t entries = 0;
    while (const dirent* entry = ::readdir(directory)) {
      struct stat status {};
      if (::fstatat(::dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        entries += static_cast<std::size_t>(status.st_size > 0);
      }
    }
    ::closedir(directory);
    benchmark::DoNotOptimize(total + entries);
  }
}
BENCHMARK(raw_read_and_list)->Unit(benchmark::kMillisecond)->Iterations(5);

// A terminal that takes every byte and answers nothing.
class NullTerminal final : public doslayer::frontends::terminal::TerminalDevice {
 public:
  void write(std::string_view bytes) override { written += bytes.size(); }
  std::string read_available() override { return {}; }
  bool wait_readable(std::chrono::nanoseconds /*timeout*/) override { return false; }
  doslayer::frontends::terminal::TerminalSize size() override { return {25, 80}; }
  void set_restore_sequence(std::string_view /*bytes*/) override {}
  void restore() noexcept override {}
  std::size_t written = 0;
};

void files_screen_highlight_key(benchmark::State& state) {
  namespace terminal = doslayer::frontends::terminal;
  doslayer::Program program;
  program.machine().map_drive('C', big_area().root);
  doslayer::archives::register_archive_functions(program.host());
  doslayer::lua::LuaHost lua_host(program);
  terminal::TerminalOptions options;
  options.live = false;
  options.colour_depth = terminal::ColourDepth::sixteen;
  auto device = std::make_unique<NullTerminal>();
  const NullTerminal& terminal_seen = *device;
  terminal::TerminalFrontEnd front_end(std::move(device), options);
  front_end.open(program.machine());
  const std::string setup = std::string("package.path = '") + DOSLAYER_SOURCE_DIR +
                            "/manager/?.lua;' .. package.path\n" + R"(
    local manager = require('manager')
    local app = manager.open('C:\\BBS\\AREAS.CFG')
    VID_INIT()
    local screen = require('files_screen').show(app, app:area(1))
    assert(screen.list.count == 10000)
    local key = 24
    -- Down to the end of the list, then up to its start, and so on: each call is one key.
    function run()
      if screen.list.current == screen.list.count then key = 5 end
      if screen.list.current == 1 then key = 24 end
      screen.list:key(key)
      screen:moved()
    end)";
  if (const auto outcome = lua_host.run_string(setup); !outcome.error.empty()) {
    state.SkipWithError(outcome.error.c_str());
    return;
  }
  lua_State* lua = lua_host.state();
  const std::size_t written_before = terminal_seen.written;
  for (auto _ : state) {
    lua_getglobal(lua, "run");
    if (lua_pcall(lua, 0, 0, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(lua, -1));
      return;
    }
    // The screen goes back to waiting for the next key, where the front-end presents it.
    front_end.present(program.machine());
  }
  // What the terminal was sent for each key: it shows that the front-end drew every one.
  state.counters["bytes_per_key"] = static_cast<double>(terminal_seen.written - written_before) /
                                    static_cast<double>(state.iterations());
  front_end.close(program.machine());
}
BENCHMARK(files_screen_highlight_key)->Unit(benchmark::kMicrosecond);

// The baseline of the key: copying the screen's cells once.
void memcpy_of_screen(benchmark::State& state) {
  std::array<std::uint8_t, 4000> from{};
  std::array<std::uint8_t, 4000> to{};
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(memcpy_of_screen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
