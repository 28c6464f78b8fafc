// The soak run: random call sequences, a million calls by default, under the sanitizer build
// (whose LeakSanitizer reports any block still unreachable at exit). It prints the resident
// memory every tenth of the run so that growth shows, and fails when the end of the run is more
// than 16 MiB above its middle. (The first half is left out of the comparison: the sanitizer's
// quarantine of freed memory fills up then.)
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fuzz/call_sequence.hpp"

namespace {

long resident_kib() {
  std::FILE* status = std::fopen("/proc/self/statm", "r");
  if (status == nullptr) return 0;
  long pages_total = 0;
  long pages_resident = 0;
  if (std::fscanf(status, "%ld %ld", &pages_total, &pages_resident) != 2) pages_resident = 0;
  std::fclose(status);
  return pages_resident * 4;
}

}  // namespace

// `doslayer_soak --replay FILE...` runs the given inputs once each instead (the seed corpus and
// the fuzzer's regression cases, under the test build's sanitizers).
int replay(int count, char** files) {
  for (int index = 0; index < count; ++index) {
    std::FILE* file = std::fopen(files[index], "rb");
    if (file == nullptr) {
      std::fprintf(stderr, "soak: cannot open %s\n", files[index]);
      return 2;
    }
    std::vector<std::uint8_t> input;
    for (int byte = std::fgetc(file); byte != EOF; byte = std::fgetc(file)) {
      input.push_back(static_cast<std::uint8_t>(byte));
    }
    std::fclose(file);
    const std::size_t calls = doslayer::fuzz::run_call_sequence(input.data(), input.size());
    std::printf("%s: %zu calls\n", files[index], calls);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--replay") return replay(argc - 2, argv + 2);
  const std::size_t total_calls = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  std::mt19937_64 random(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20261222);
  std::vector<std::uint8_t> input;
  std::size_t calls = 0;
  std::size_t next_report = total_calls / 10;
  long middle_kib = 0;
  long last_kib = 0;
  int reports = 0;
  while (calls < total_calls) {
    // Mostly short inputs (a few calls with small values), now and then a long one.
    const std::size_t length = random() % 8 == 0 ? 4096 + random() % 65536 : 16 + random() % 512;
    input.resize(length);
    for (auto& byte : input) byte = static_cast<std::uint8_t>(random());
    calls += doslayer::fuzz::run_call_sequence(input.data(), input.size());
    if (calls >= next_report) {
      last_kib = resident_kib();
      if (++reports == 5) middle_kib = last_kib;
      std::printf("%zu calls, resident %ld KiB\n", calls, last_kib);
      std::fflush(stdout);
      next_report += total_calls / 10;
    }
  }
  const long growth_kib = last_kib - middle_kib;
  std::printf("soak: %zu calls, resident memory grew %ld KiB in the second half\n", calls,
              growth_kib);
  return growth_kib > 16 * 1024 ? 1 : 0;
}
