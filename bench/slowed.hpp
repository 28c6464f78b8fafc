// The deliberately slowed build of the benchmarks (CMake option DOSLAYER_BENCH_SLOWED, which
// `./dev bench --check-slowed` builds into build/slowed): every subject a target measures
// takes five times as long there (more where a subject is far ahead of its target) (the baselines,
// and the smaller sizes a growth compares with, as long as ever), so that `bench/check
// --expect-misses` shows that each target misses when its subject is slower, that none is one that
// cannot fail. In the normal build these do nothing.
#pragma once

#include <chrono>

#ifndef DOSLAYER_BENCH_SLOWED
#define DOSLAYER_BENCH_SLOWED 0
#endif

namespace doslayer::bench {

inline constexpr bool slowed_build = DOSLAYER_BENCH_SLOWED != 0;
inline constexpr int slowed_factor = 5;

// Spins for (factor - 1) times `nanoseconds`, in the slowed build only: the work that took
// `nanoseconds` then seems to have taken `factor` times as long.
inline void slow_down(double nanoseconds, int factor = slowed_factor) {
  if constexpr (slowed_build) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::nanoseconds(static_cast<long long>(nanoseconds * (factor - 1)));
    while (std::chrono::steady_clock::now() < until) {
    }
  }
}

// Runs `work`, which in the slowed build then seems to have taken `factor` times as long.
template <typename Work>
void slowed(Work&& work, int factor = slowed_factor) {
  if constexpr (slowed_build) {
    const auto start = std::chrono::steady_clock::now();
    work();
    slow_down(static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count()),
              factor);
  } else {
    work();
  }
}

}  // namespace doslayer::bench
