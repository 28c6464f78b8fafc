#include "layer/video/video_run.hpp"

#include <immintrin.h>

#include <algorithm>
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

// Whether the processor has the 32-byte vector moves of copy_wide and store_wide, asked once.
// (Chosen here at run time rather than by a resolver the loader runs, which a sanitizer's run
// time cannot yet serve when the library is loaded.)
bool has_wide_moves() {
  static const bool wide_moves = __builtin_cpu_supports("avx2") != 0;
  return wide_moves;
}

// The loop of store_masked, inlined into each of its two builds below.
[[gnu::always_inline]] inline void mask_cells(std::span<std::uint8_t> bytes, std::uint16_t keep,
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

// The same loop where the compiler may use the 32-byte vector instructions.
__attribute__((target("avx2"))) void mask_cells_wide(std::span<std::uint8_t> bytes,
                                                     std::uint16_t keep, std::uint16_t put) {
  mask_cells(bytes, keep, put);
}

// Needs bytes >= wide_move_bytes, and `to` even when it is to start its aligned stores from a
// cell.
__attribute__((target("avx2"))) void store_wide(std::uint8_t* to, std::size_t bytes,
                                                std::uint16_t word) {
  const __m256i cells = _mm256_set1_epi16(static_cast<short>(word));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), cells);
  // On from where the destination is 32-byte aligned (an even number of bytes on, so the cells
  // keep their order) so that no store straddles two cache lines.
  const auto address = reinterpret_cast<std::uintptr_t>(to);
  std::size_t done =
      address % 2 == 0 ? wide_move_bytes - address % wide_move_bytes : wide_move_bytes;
  for (; done + step_bytes <= bytes; done += step_bytes) {
    auto* target = reinterpret_cast<__m256i*>(to + done);
    _mm256_storeu_si256(target, cells);
    _mm256_storeu_si256(target + 1, cells);
    _mm256_storeu_si256(target + 2, cells);
    _mm256_storeu_si256(target + 3, cells);
  }
  for (; done + wide_move_bytes <= bytes; done += wide_move_bytes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + done), cells);
  }
  if (done < bytes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + bytes - wide_move_bytes), cells);
  }
}

}  // namespace

void store_masked(std::span<std::uint8_t> bytes, std::uint16_t keep, std::uint16_t put) {
  if (has_wide_moves()) {
    mask_cells_wide(bytes, keep, put);
  } else {
    mask_cells(bytes, keep, put);
  }
}

void store_long_cell_run(std::uint8_t* data, std::size_t cells, std::uint16_t word) {
  if (has_wide_moves() && cells * 2 >= wide_move_bytes) {
    store_wide(data, cells * 2, word);
    return;
  }
  // A few cells stored, then the stored part copied onto the rest, doubling each time (few
  // steps, whatever the length, in builds that instrument every loop step as well).
  constexpr std::size_t first_cells = 32;
  const std::size_t stored = std::min(first_cells, cells);
  for (std::size_t index = 0; index < stored; ++index) {
    std::memcpy(data + index * 2, &word, sizeof word);
  }
  for (std::size_t done = stored * 2; done < cells * 2;) {
    const std::size_t copied = std::min(done, cells * 2 - done);
    std::memcpy(data + done, data, copied);
    done += copied;
  }
}

void copy_cells(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) {
  if (has_wide_moves() && bytes >= step_bytes) {
    copy_wide(to, from, bytes);
  } else {
    std::memcpy(to, from, bytes);
  }
}

}  // namespace doslayer::video
