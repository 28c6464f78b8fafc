#include "pc/bios/speaker_audio.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <numbers>

#include "pc/core/board.hpp"
#include "pc/core/clock.hpp"
#include "pc/core/little_endian.hpp"

namespace doslayer::pc {

namespace {

constexpr std::uint64_t picoseconds_per_second = 1'000'000'000'000ULL;
constexpr double sample_rate = speaker_sample_rate_hertz;

// A band-limited step: the running integral of a Blackman-windowed sinc whose cutoff is the
// band limit, spanning step_half_width samples either side of the edge, tabulated at
// step_oversampling points per sample. It rises from 0 to 1; an edge of size d at fractional
// position p adds d x step(n - p) to sample n.
constexpr int step_half_width = static_cast<int>(SpeakerRenderer::step_reach_samples);
constexpr int step_oversampling = 512;
constexpr int step_points = 2 * step_half_width * step_oversampling + 1;

const std::vector<double>& step_table() {
  static const std::vector<double> table = [] {
    std::vector<double> values(step_points);
    const double cutoff = speaker_band_limit_hertz / sample_rate;  // cycles per sample
    const auto impulse = [cutoff](double x) {
      const double sinc =
          x == 0 ? 2 * cutoff
                 : std::sin(2 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
      const double phase = std::numbers::pi * x / step_half_width;
      const double window = 0.42 + 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
      return sinc * window;
    };
    const double dx = 1.0 / step_oversampling;
    double sum = 0;
    double previous = impulse(-step_half_width);
    values[0] = 0;
    for (int index = 1; index < step_points; ++index) {
      const double current = impulse(-step_half_width + index * dx);
      sum += (previous + current) * dx / 2;
      values[index] = sum;
      previous = current;
    }
    for (double& value : values) value /= sum;
    return values;
  }();
  return table;
}

double step_at(double x) {
  if (x <= -step_half_width) return 0;
  if (x >= step_half_width) return 1;
  const double index = (x + step_half_width) * step_oversampling;
  const auto below = static_cast<std::size_t>(index);
  const double fraction = index - static_cast<double>(below);
  const std::vector<double>& table = step_table();
  if (below + 1 >= table.size()) return 1;
  return table[below] + (table[below + 1] - table[below]) * fraction;
}

std::uint64_t samples_in(std::uint64_t picoseconds) {
  const std::uint64_t seconds = picoseconds / picoseconds_per_second;
  const std::uint64_t remainder = picoseconds % picoseconds_per_second;
  return seconds * speaker_sample_rate_hertz +
         remainder * speaker_sample_rate_hertz / picoseconds_per_second;
}

}  // namespace

SpeakerRenderer::SpeakerRenderer(const SpeakerRecord& record, std::uint64_t end_picoseconds)
    : record_(record), end_picoseconds_(std::max(end_picoseconds, record.start_picoseconds)) {
  total_samples_ = samples_in(end_picoseconds_ - record_.start_picoseconds);
  step_table();
  begin_segment(0);
  // The record starts in its first state: no step leads into it from before the first sample.
  level_ = running_level_ = segment_start_edge_->level;
  segment_start_edge_.reset();
}

double SpeakerRenderer::position_of(std::uint64_t picoseconds) const {
  // A phase origin may lie before the record's start (the record was cleared mid-tone).
  const bool before = picoseconds < record_.start_picoseconds;
  const std::uint64_t distance =
      before ? record_.start_picoseconds - picoseconds : picoseconds - record_.start_picoseconds;
  const std::uint64_t seconds = distance / picoseconds_per_second;
  const std::uint64_t remainder = distance % picoseconds_per_second;
  const double position =
      static_cast<double>(seconds) * sample_rate +
      static_cast<double>(remainder) * sample_rate / static_cast<double>(picoseconds_per_second);
  return before ? -position : position;
}

// Sets the generator up for segment `index` (0 is the record's start state): its end, the
// step to its starting level, and the square wave's next edge.
void SpeakerRenderer::begin_segment(std::size_t index) {
  segment_ = index;
  const std::size_t changes = record_.changes.size();
  const std::uint64_t start_picoseconds =
      index == 0 ? record_.start_picoseconds : record_.changes[index - 1].at_picoseconds;
  const SpeakerState& state = index == 0 ? record_.start : record_.changes[index - 1].state;
  const std::uint64_t end_picoseconds =
      index < changes ? std::min(record_.changes[index].at_picoseconds, end_picoseconds_)
                      : end_picoseconds_;
  const double start = position_of(start_picoseconds);
  segment_end_ = position_of(end_picoseconds);

  square_ = false;
  double level = 0;
  if (state.sounding()) {
    const double divisor = state.effective_divisor();
    const double high_clocks = std::ceil(divisor / 2);
    if (state.frequency_hertz() < speaker_band_limit_hertz) {
      square_ = true;
      origin_ = position_of(state.phase_origin_picoseconds);
      period_ = divisor * sample_rate / pit_input_hertz;
      high_ = high_clocks * sample_rate / pit_input_hertz;
      const double into = std::max(0.0, start - origin_);
      period_index_ = static_cast<std::uint64_t>(into / period_);
      const double within = into - static_cast<double>(period_index_) * period_;
      next_falls_ = within < high_;
      level = next_falls_ ? speaker_tone_amplitude : -speaker_tone_amplitude;
    } else {
      level = speaker_tone_amplitude * (2 * high_clocks - divisor) / divisor;
    }
  }
  segment_start_edge_ = Edge{start, level};
}

void SpeakerRenderer::extend_to(std::uint64_t end_picoseconds) {
  if (end_picoseconds <= end_picoseconds_) return;
  end_picoseconds_ = end_picoseconds;
  total_samples_ = samples_in(end_picoseconds_ - record_.start_picoseconds);
  // The segment in progress now ends at its next change, or at the new end.
  const std::size_t changes = record_.changes.size();
  segment_end_ = position_of(
      segment_ < changes ? std::min(record_.changes[segment_].at_picoseconds, end_picoseconds_)
                         : end_picoseconds_);
  finished_ = false;
}

std::optional<SpeakerRenderer::Edge> SpeakerRenderer::next_edge() {
  while (!finished_) {
    if (segment_start_edge_) {
      const Edge edge = *segment_start_edge_;
      segment_start_edge_.reset();
      return edge;
    }
    if (square_) {
      const double base = origin_ + static_cast<double>(period_index_) * period_;
      const double position = next_falls_ ? base + high_ : base + period_;
      if (position < segment_end_) {
        const Edge edge{position, next_falls_ ? -speaker_tone_amplitude : speaker_tone_amplitude};
        if (!next_falls_) ++period_index_;
        next_falls_ = !next_falls_;
        return edge;
      }
    }
    const std::size_t next = segment_ + 1;
    if (next > record_.changes.size() ||
        record_.changes[next - 1].at_picoseconds >= end_picoseconds_) {
      finished_ = true;
      break;
    }
    begin_segment(next);
  }
  return std::nullopt;
}

void SpeakerRenderer::apply(const Edge& edge) {
  const double delta = edge.level - level_;
  level_ = edge.level;
  if (delta == 0) return;
  const double base = static_cast<double>(next_sample_);
  // Samples from first to last (exclusive) get the smooth part; from `last` on the level
  // holds the full step.
  const double first_exact = std::floor(edge.position - step_half_width) + 1;
  const double last_exact = std::ceil(edge.position + step_half_width);
  const std::int64_t first = static_cast<std::int64_t>(std::max(first_exact, base));
  const std::int64_t last = static_cast<std::int64_t>(std::max(last_exact, base));
  const auto offset = [this](std::int64_t sample) {
    return static_cast<std::size_t>(sample - static_cast<std::int64_t>(next_sample_));
  };
  const std::size_t needed = offset(last) + 1;
  if (level_steps_.size() < needed) {
    level_steps_.resize(needed, 0);
    corrections_.resize(needed, 0);
  }
  for (std::int64_t sample = first; sample < last; ++sample) {
    corrections_[offset(sample)] += delta * step_at(static_cast<double>(sample) - edge.position);
  }
  level_steps_[offset(last)] += delta;
}

std::size_t SpeakerRenderer::render(std::span<std::int16_t> out) {
  const std::uint64_t left = total_samples_ - next_sample_;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, out.size()));
  if (count == 0) return 0;
  // Every edge that reaches into these samples is applied first; later edges reach only
  // samples after them.
  const double limit = static_cast<double>(next_sample_ + count) + step_half_width - 1;
  while (true) {
    if (!lookahead_) lookahead_ = next_edge();
    if (!lookahead_ || lookahead_->position >= limit) break;
    apply(*lookahead_);
    lookahead_.reset();
  }
  if (level_steps_.size() < count) {
    level_steps_.resize(count, 0);
    corrections_.resize(count, 0);
  }
  for (std::size_t index = 0; index < count; ++index) {
    running_level_ += level_steps_[index];
    const double value = std::round(running_level_ + corrections_[index]);
    out[index] = static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
  }
  const auto consumed = static_cast<std::ptrdiff_t>(count);
  level_steps_.erase(level_steps_.begin(), level_steps_.begin() + consumed);
  corrections_.erase(corrections_.begin(), corrections_.begin() + consumed);
  next_sample_ += count;
  return count;
}

std::vector<std::int16_t> render_speaker(const SpeakerRecord& record,
                                         std::uint64_t end_picoseconds) {
  SpeakerRenderer renderer(record, end_picoseconds);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(renderer.total_samples()));
  renderer.render(samples);
  return samples;
}

bool write_speaker_wav(const SpeakerRecord& record, std::uint64_t end_picoseconds,
                       const std::filesystem::path& path, std::string* error) {
  const auto fail = [error](std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
  };
  constexpr std::uint32_t header_bytes = 44;
  constexpr std::uint64_t max_samples = (0xFFFF'FFFFULL - (header_bytes - 8)) / 2;
  SpeakerRenderer renderer(record, end_picoseconds);
  const std::uint64_t samples = std::min(renderer.total_samples(), max_samples);
  const auto data_bytes = static_cast<std::uint32_t>(samples * 2);

  std::array<std::uint8_t, header_bytes> header{};
  const auto tag = [&header](std::size_t at, const char(&text)[5]) {
    std::copy(text, text + 4, header.begin() + static_cast<std::ptrdiff_t>(at));
  };
  tag(0, "RIFF");
  store_le32(&header[4], data_bytes + header_bytes - 8);
  tag(8, "WAVE");
  tag(12, "fmt ");
  store_le32(&header[16], 16);                             // format chunk size
  store_le16(&header[20], 1);                              // PCM
  store_le16(&header[22], 1);                              // mono
  store_le32(&header[24], speaker_sample_rate_hertz);      // samples per second
  store_le32(&header[28], speaker_sample_rate_hertz * 2);  // bytes per second
  store_le16(&header[32], 2);                              // bytes per sample frame
  store_le16(&header[34], 16);                             // bits per sample
  tag(36, "data");
  store_le32(&header[40], data_bytes);

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return fail("cannot create " + path.string());
  file.write(reinterpret_cast<const char*>(header.data()), header.size());

  std::vector<std::int16_t> piece(speaker_sample_rate_hertz);
  std::vector<std::uint8_t> bytes(piece.size() * 2);
  std::uint64_t written = 0;
  while (written < samples) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), samples - written));
    const std::size_t got = renderer.render(std::span(piece).first(wanted));
    for (std::size_t index = 0; index < got; ++index) {
      store_le16(&bytes[index * 2], static_cast<std::uint16_t>(piece[index]));
    }
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(got * 2));
    written += got;
    if (got == 0) break;
  }
  file.flush();
  if (!file) return fail("cannot write " + path.string());
  if (renderer.total_samples() > max_samples) {
    return fail("the sound is longer than a WAV file holds; its first " +
                std::to_string(max_samples / speaker_sample_rate_hertz) + " seconds were written");
  }
  return true;
}

}  // namespace doslayer::pc
