// The speaker record made audible: a band-limited square wave at 1,193,182 / divisor Hz while
// channel 2 runs in its square-wave mode with port 61h bits 0 and 1 set, silence otherwise,
// as 16-bit mono samples at 48 kHz; and the same written as a WAV file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/bios/speaker.hpp"

namespace doslayer::pc {

inline constexpr std::uint32_t speaker_sample_rate_hertz = 48'000;
// Peak level of a tone: about a third of full scale, leaving room for the ringing of the
// band-limited edges.
inline constexpr double speaker_tone_amplitude = 10'000.0;
// Tones whose fundamental lies at or above this are inaudible on the rendered band and come
// out as their mean level (0 for an even divisor).
inline constexpr double speaker_band_limit_hertz = 20'000.0;

// Renders a record piece by piece, so that hours of sound need no more memory than a piece.
// Sample n stands for the virtual time start + n / 48,000 s.
class SpeakerRenderer {
 public:
  SpeakerRenderer(const SpeakerRecord& record, std::uint64_t end_picoseconds);

  // Samples from the record's start to end_picoseconds, floored.
  std::uint64_t total_samples() const { return total_samples_; }
  std::uint64_t rendered_samples() const { return next_sample_; }
  // Fills `out` with the next samples and returns how many it wrote (fewer only at the end).
  std::size_t render(std::span<std::int16_t> out);
  // Moves the end later, for a record that grows while it plays: the samples already rendered
  // stay as they were, and the waveform goes on without a seam. An earlier end than the
  // current one is ignored.
  void extend_to(std::uint64_t end_picoseconds);
  // An edge reaches this many samples before and after it, so the last samples up to the end
  // still change with edges after the end.
  static constexpr std::uint64_t step_reach_samples = 32;
  // The samples that no later change of the record can alter: all but the last
  // step_reach_samples up to the end. A live player renders only these.
  std::uint64_t final_samples() const {
    return total_samples_ > step_reach_samples ? total_samples_ - step_reach_samples : 0;
  }

 private:
  struct Edge {
    double position;  // in samples from the record's start, fractional
    double level;     // the level from there on
  };
  std::optional<Edge> next_edge();
  void begin_segment(std::size_t index);
  void apply(const Edge& edge);
  double position_of(std::uint64_t picoseconds) const;

  const SpeakerRecord& record_;
  std::uint64_t end_picoseconds_;
  std::uint64_t total_samples_ = 0;
  std::uint64_t next_sample_ = 0;

  // The segment the edge generator is in: from one record entry to the next.
  std::size_t segment_ = 0;
  double segment_end_ = 0;
  bool square_ = false;
  double origin_ = 0;  // position where the square wave's current period count starts
  double period_ = 0;  // samples per period
  double high_ = 0;    // samples of the high half
  std::uint64_t period_index_ = 0;
  bool next_falls_ = false;  // the next edge of the square wave goes from high to low
  std::optional<Edge> segment_start_edge_;
  std::optional<Edge> lookahead_;
  bool finished_ = false;

  double level_ = 0;  // the level the last applied edge set
  // Pending output from next_sample_ on: the running level changes and the band-limited
  // corrections of edges already applied.
  std::vector<double> level_steps_;
  std::vector<double> corrections_;
  double running_level_ = 0;
};

// The whole record up to end_picoseconds in one vector.
std::vector<std::int16_t> render_speaker(const SpeakerRecord& record,
                                         std::uint64_t end_picoseconds);

// Writes a record from its start to end_picoseconds as a WAV file: RIFF, PCM, 16 bits, mono,
// 48 kHz. False, with a message in *error when given, when the file cannot be written or the
// sound is longer than a WAV file can hold (about 12 hours; the first part is then written).
bool write_speaker_wav(const SpeakerRecord& record, std::uint64_t end_picoseconds,
                       const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace doslayer::pc
