// The database run time against plain C++ on the same files: a DBSKIP scan of 100,000 records
// reading two fields against a loop that reads each record with pread and converts the same two
// fields; a DBSEEK in an NTX of 100,000 keys against that loop's cost for one record; and
// DBAPPEND with two FIELDPUTs while two indexes are open, per record.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "program/program.hpp"
#include "runtime/database/table_header.hpp"
#include "slowed.hpp"

namespace {

namespace fs = std::filesystem;
using doslayer::Program;
using doslayer::host::Value;

constexpr std::uint32_t record_count = 100'000;
constexpr std::size_t name_length = 20;
constexpr std::size_t count_length = 7;

std::string name_of(std::uint32_t number) {
  char text[32];
  std::snprintf(text, sizeof text, "N%07u", number);
  return text;
}

// A temporary folder with PEOPLE.DBF (NAME C 20, COUNT N 7) of 100,000 records in a shuffled
// order of names, and BYNAME.NTX on NAME, made once for the benchmarks that read them.
struct Tables {
  Tables() {
    std::string pattern = (fs::temp_directory_path() / "doslayer-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    using doslayer::database::Field;
    doslayer::database::TableHeader header = doslayer::database::make_table_header(
        {Field{"NAME", 'C', name_length, 0, 0}, Field{"COUNT", 'N', count_length, 0, 0}}, 2026, 12,
        24);
    header.record_count = record_count;
    std::vector<std::uint32_t> order(record_count);
    for (std::uint32_t index = 0; index < record_count; ++index) order[index] = index + 1;
    std::shuffle(order.begin(), order.end(), std::mt19937(33));
    std::string bytes = doslayer::database::encode_table_header(header);
    for (const std::uint32_t number : order) {
      char count[16];
      std::snprintf(count, sizeof count, "%7u", number % 9999);
      std::string name = name_of(number);
      name.resize(name_length, ' ');
      bytes += ' ' + name + count;
    }
    bytes += '\x1A';
    std::ofstream(folder / "PEOPLE.DBF", std::ios::binary) << bytes;
    header_length = header.header_length;
    record_length = header.record_length;
    Program program;
    program.machine().map_drive('C', folder);
    call(program, "DBUSEAREA", {Value::logical(true), Value(), Value::string("PEOPLE")});
    call(program, "DBCREATEINDEX", {Value::string("BYNAME"), Value::string("NAME")});
    call(program, "DBCLOSEALL", {});
  }
  ~Tables() { fs::remove_all(folder); }
  static Value call(Program& program, std::string_view name, std::vector<Value> arguments) {
    return program.host().call_function(name, arguments);
  }
  fs::path folder;
  std::size_t header_length = 0;
  std::size_t record_length = 0;
};

Tables& tables() {
  static Tables made;
  return made;
}

// A program with PEOPLE open (and BYNAME when `indexed`).
struct OpenTable {
  explicit OpenTable(bool indexed) {
    program.machine().map_drive('C', tables().folder);
    Tables::call(program, "DBUSEAREA", {Value::logical(true), Value(), Value::string("PEOPLE")});
    if (indexed) Tables::call(program, "DBSETINDEX", {Value::string("BYNAME")});
  }
  Program program;
};

void database_skip_scan(benchmark::State& state) {
  OpenTable open(false);
  doslayer::host::Host& host = open.program.host();
  const std::vector<Value> first{Value::integer(1)};
  const std::vector<Value> second{Value::integer(2)};
  // Slowed twenty times in the slowed build: the scan takes a fifth of the baseline's time.
  for (auto _ : state) {
    doslayer::bench::slowed(
        [&] {
          host.call_function("DBGOTOP");
          std::int64_t total = 0;
          while (!host.call_function("EOF").logical_value()) {
            const Value name = host.call_function("FIELDGET", first);
            const Value count = host.call_function("FIELDGET", second);
            total += count.integer_value() + static_cast<std::int64_t>(name.bytes().size());
            host.call_function("DBSKIP");
          }
          benchmark::DoNotOptimize(total);
        },
        20);
  }
}
BENCHMARK(database_skip_scan)->Unit(benchmark::kMillisecond);

// The two fields of the record at `offset` read as a C++ program reads them from the file.
std::int64_t read_record(int descriptor, std::vector<char>& buffer, std::size_t offset) {
  if (::pread(descriptor, buffer.data(), buffer.size(), static_cast<off_t>(offset)) !=
      static_cast<ssize_t>(buffer.size())) {
    std::abort();
  }
  const std::string name(buffer.data() + 1, name_length);
  const std::string count_text(buffer.data() + 1 + name_length, count_length);
  return std::strtol(count_text.c_str(), nullptr, 10) + static_cast<std::int64_t>(name.size());
}

void raw_record_scan(benchmark::State& state) {
  const Tables& made = tables();
  const int descriptor = ::open((made.folder / "PEOPLE.DBF").c_str(), O_RDONLY);
  std::vector<char> buffer(made.record_length);
  for (auto _ : state) {
    std::int64_t total = 0;
    for (std::uint32_t record = 0; record < record_count; ++record) {
      total += read_record(descriptor, buffer, made.header_length + record * made.record_length);
    }
    benchmark::DoNotOptimize(total);
  }
  ::close(descriptor);
}
BENCHMARK(raw_record_scan)->Unit(benchmark::kMillisecond);

void raw_record_read(benchmark::State& state) {
  const Tables& made = tables();
  const int descriptor = ::open((made.folder / "PEOPLE.DBF").c_str(), O_RDONLY);
  std::vector<char> buffer(made.record_length);
  std::minstd_rand random(7);
  for (auto _ : state) {
    const std::uint32_t record = static_cast<std::uint32_t>(random() % record_count);
    benchmark::DoNotOptimize(
        read_record(descriptor, buffer, made.header_length + record * made.record_length));
  }
  ::close(descriptor);
}
BENCHMARK(raw_record_read);

void database_seek(benchmark::State& state) {
  OpenTable open(true);
  doslayer::host::Host& host = open.program.host();
  std::vector<std::vector<Value>> keys;
  std::minstd_rand random(7);
  for (int index = 0; index < 1024; ++index) {
    keys.push_back(
        {Value::string(name_of(1 + static_cast<std::uint32_t>(random() % record_count)))});
  }
  std::size_t next = 0;
  for (auto _ : state) {
    doslayer::bench::slowed([&] {
      if (!host.call_function("DBSEEK", keys[next++ % keys.size()]).logical_value()) std::abort();
    });
  }
}
BENCHMARK(database_seek);

void database_append_two_indexes(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "doslayer-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  const fs::path folder = pattern;
  {
    Program program;
    program.machine().map_drive('C', folder);
    doslayer::host::Host& host = program.host();
    const auto call = [&](std::string_view name, std::vector<Value> arguments) {
      return host.call_function(name, arguments);
    };
    call("DBCREATE", {Value::string("GROWING"),
                      Value::array({Value::array({Value::string("NAME"), Value::string("C"),
                                                  Value::integer(20), Value::integer(0)}),
                                    Value::array({Value::string("COUNT"), Value::string("N"),
                                                  Value::integer(7), Value::integer(0)})})});
    call("DBUSEAREA", {Value::logical(true), Value(), Value::string("GROWING")});
    call("DBCREATEINDEX", {Value::string("GROWNAME"), Value::string("NAME")});
    call("DBCREATEINDEX", {Value::string("GROWCNT"), Value::string("COUNT")});
    call("DBCLEARINDEX", {});
    call("DBSETINDEX", {Value::string("GROWNAME")});
    call("DBSETINDEX", {Value::string("GROWCNT")});
    std::minstd_rand random(11);
    std::vector<Value> name{Value::integer(1), Value()};
    std::vector<Value> count{Value::integer(2), Value()};
    for (auto _ : state) {
      doslayer::bench::slowed([&] {
        host.call_function("DBAPPEND");
        const std::uint32_t number = static_cast<std::uint32_t>(random() % record_count);
        name[1] = Value::string(name_of(number));
        count[1] = Value::integer(static_cast<std::int32_t>(number % 9999));
        host.call_function("FIELDPUT", name);
        host.call_function("FIELDPUT", count);
      });
    }
    call("DBCLOSEALL", {});
  }
  fs::remove_all(folder);
}
BENCHMARK(database_append_two_indexes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
