// Measuring the tones of rendered speaker audio, for tests that check what a sweep sounds like.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace doslayer::testing {

// Rising zero crossings between two sample indices, interpolated between samples.
std::vector<double> rising_crossings(const std::vector<std::int16_t>& samples, std::size_t from,
                                     std::size_t to);
// The frequency between two sample indices from its rising crossings; 0 with fewer than two.
double measured_hertz(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to);

}  // namespace doslayer::testing
