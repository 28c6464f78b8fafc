#include "support/tone_measure.hpp"

#include <algorithm>

#include "pc/bios/speaker_audio.hpp"

namespace doslayer::testing {

std::vector<double> rising_crossings(const std::vector<std::int16_t>& samples, std::size_t from,
                                     std::size_t to) {
  std::vector<double> crossings;
  for (std::size_t index = std::max<std::size_t>(from, 1); index < to; ++index) {
    const double before = samples[index - 1];
    const double after = samples[index];
    if (before < 0 && after >= 0) {
      crossings.push_back(static_cast<double>(index - 1) + before / (before - after));
    }
  }
  return crossings;
}

double measured_hertz(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
  const std::vector<double> crossings = rising_crossings(samples, from, to);
  if (crossings.size() < 2) return 0;
  return static_cast<double>(crossings.size() - 1) * pc::speaker_sample_rate_hertz /
         (crossings.back() - crossings.front());
}

}  // namespace doslayer::testing
