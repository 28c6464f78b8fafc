#include "layer/video/video_run.hpp"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace doslayer::video {

namespace {

constexpr std::size_t wide_move_bytes = 32;
constexpr std::size_t step_bytes = 4 * wide_move_bytes;

__attribute__((target("avx2"))) void copy_wide(std::uint8_t* to, const std::uint8_t* from,
                                               std::size_t bytes) {
  // One move of the first 32 bytes, then on from where the destination is 32-byte aligned, so
  // that no later store straddles two cache lines (bytes >= step_bytes).
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
  std::size_t done = wide_move_bytes - (reinterpret_cast<std::uintptr_t>(to) % wide_move_bytes);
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
  // The rest (bytes >= step_bytes): whole moves, then one that ends at the last byte and may
  // go over bytes already copied.
  for (; done + wide_move_bytes <= bytes; done += wide_move_bytes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + done),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + done)));
  }
  if (done < bytes) {
    const std::size_t last = bytes - wide_move_bytes;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + last),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + last)));
  }
}

// Whether the processor has the 32-byte vector moves of copy_wide, asked once.
bool has_wide_moves() {
  static const bool wide_moves = __builtin_cpu_supports("avx2") != 0;
  return wide_moves;
}

}  // namespace

void copy_cells(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) {
  if (has_wide_moves() && bytes >= step_bytes) {
    copy_wide(to, from, bytes);
  } else {
    std::memcpy(to, from, bytes);
  }
}

}  // namespace doslayer::video
