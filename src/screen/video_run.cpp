#include "screen/video_run.hpp"

#include <immintrin.h>

namespace doslayer::screen {

__attribute__((target_clones("avx2", "default"))) void store_masked(std::span<std::uint8_t> bytes,
                                                                    std::uint16_t keep,
                                                                    std::uint16_t put) {
  std::uint8_t* const data = bytes.data();
  const std::size_t cells = bytes.size() / 2;
  for (std::size_t index = 0; index < cells; ++index) {
    std::uint16_t cell = 0;
    std::memcpy(&cell, data + index * 2, sizeof cell);
    cell = static_cast<std::uint16_t>((cell & keep) | put);
    std::memcpy(data + index * 2, &cell, sizeof cell);
  }
}

namespace {

constexpr std::size_t wide_move_bytes = 32;
constexpr std::size_t step_bytes = 4 * wide_move_bytes;

__attribute__((target("avx2"))) void copy_wide(std::uint8_t* to, const std::uint8_t* from,
                                               std::size_t bytes) {
  std::size_t done = 0;
  for (; done + step_bytes <= bytes; done += step_bytes) {
    // Four loads before four stores, each an unaligned 32-byte move.
    const auto* source = reinterpret_cast<const __m256i*>(from + done);
    auto* target = reinterpret_cast<__m256i*>(to + done);
    const __m256i first = _mm256_loadu_si256(source);
    const __m256i second = _mm256_loadu_si256(source + 1);
    const __m256i third = _mm256_loadu_si256(source + 2);
    const __m256i fourth = _mm256_loadu_si256(source + 3);
    _mm256_storeu_si256(target, first);
    _mm256_storeu_si256(target + 1, second);
    _mm256_storeu_si256(target + 2, third);
    _mm256_storeu_si256(target + 3, fourth);
  }
  std::memcpy(to + done, from + done, bytes - done);
}

}  // namespace

void copy_cells(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) {
  static const bool wide_moves = __builtin_cpu_supports("avx2") != 0;
  if (wide_moves && bytes >= step_bytes) {
    copy_wide(to, from, bytes);
  } else {
    std::memcpy(to, from, bytes);
  }
}

}  // namespace doslayer::screen
