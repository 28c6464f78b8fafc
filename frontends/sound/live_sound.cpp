#include "frontends/sound/live_sound.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "frontends/common/quiet_standard_error.hpp"
#include "frontends/common/sdl_library.hpp"
#include "pc/bios/speaker.hpp"

namespace doslayer::frontends::sound {
namespace {

constexpr std::uint64_t picoseconds_per_sample =
    1'000'000'000'000ULL / pc::speaker_sample_rate_hertz;

std::size_t samples_in(std::chrono::milliseconds duration) {
  return static_cast<std::size_t>(duration.count()) * pc::speaker_sample_rate_hertz / 1000;
}

// The next piece of final samples, none when there are none yet.
std::size_t render_final(pc::SpeakerRenderer& renderer, std::span<std::int16_t> piece) {
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(
      piece.size(),
      renderer.final_samples() - std::min(renderer.final_samples(), renderer.rendered_samples())));
  return renderer.render(piece.first(wanted));
}

}  // namespace

std::unique_ptr<LiveSound> LiveSound::open(const pc::Machine& machine, std::string* error) {
  if (sdl_functions(error) == nullptr) return nullptr;
  // SIGINT and SIGTERM keep their usual meaning; SDL would catch them for its event queue.
  sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const QuietStandardError quiet;
  if (sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error != nullptr) *error = sdl().GetError();
    return nullptr;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(pc::speaker_sample_rate_hertz);
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = device_buffer_samples;
  SDL_AudioSpec obtained{};
  // SDL converts to whatever the device takes; the buffer size may differ.
  const SDL_AudioDeviceID device =
      sdl().OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device == 0) {
    if (error != nullptr) *error = sdl().GetError();
    quit_sdl_subsystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  sdl().PauseAudioDevice(device, 0);
  return std::unique_ptr<LiveSound>(new LiveSound(device, obtained.samples, machine));
}

LiveSound::LiveSound(std::uint32_t device, std::uint16_t device_samples, const pc::Machine& machine)
    : device_(device), device_samples_(device_samples) {
  piece_.resize(samples_in(latency_bound) * 4);
  restart(machine);
}

LiveSound::~LiveSound() {
  // What is queued is the end of the program's sound: it plays out (for at most the latency
  // bound) before the device closes.
  const auto deadline = std::chrono::steady_clock::now() + latency_bound * 2;
  while (queued_samples() > 0 && std::chrono::steady_clock::now() < deadline) sdl().Delay(2);
  sdl().CloseAudioDevice(device_);
  quit_sdl_subsystem(SDL_INIT_AUDIO);
}

// A renderer over the record as it stands, with everything up to now already played.
void LiveSound::restart(const pc::Machine& machine) {
  const pc::SpeakerRecord& record = machine.speaker().record();
  record_start_picoseconds_ = record.start_picoseconds;
  renderer_ = std::make_unique<pc::SpeakerRenderer>(record, machine.now_picoseconds());
  while (render_final(*renderer_, piece_) != 0) {
  }
}

std::size_t LiveSound::queued_samples() const {
  return sdl().GetQueuedAudioSize(device_) / sizeof(std::int16_t);
}

void LiveSound::finish(const pc::Machine& machine) {
  feed(machine);
  // The record ends here: its last samples are final too.
  const std::size_t count = renderer_->render(piece_);
  if (count != 0 && queued_samples() != 0) {
    sdl().QueueAudio(device_, piece_.data(), static_cast<std::uint32_t>(count * 2));
  }
}

void LiveSound::feed(const pc::Machine& machine) {
  // A record started afresh (Speaker::clear_record) is played from its start.
  if (machine.speaker().record().start_picoseconds != record_start_picoseconds_) {
    record_start_picoseconds_ = machine.speaker().record().start_picoseconds;
    renderer_ = std::make_unique<pc::SpeakerRenderer>(machine.speaker().record(),
                                                      record_start_picoseconds_);
  }
  renderer_->extend_to(machine.now_picoseconds());
  const std::size_t bound = samples_in(latency_bound) - device_samples_;
  for (;;) {
    const std::size_t count = render_final(*renderer_, piece_);
    if (count == 0) return;
    std::span<const std::int16_t> samples(piece_.data(), count);
    std::size_t queued = queued_samples();
    if (queued == 0) {
      const bool silent = std::all_of(samples.begin(), samples.end(),
                                      [](std::int16_t sample) { return sample == 0; });
      if (silent) continue;
      const std::vector<std::int16_t> lead(samples_in(queue_lead), 0);
      sdl().QueueAudio(device_, lead.data(), static_cast<std::uint32_t>(lead.size() * 2));
      queued = lead.size();
    }
    if (queued + samples.size() > bound) {
      // Over the bound (the machine raced to catch up with real time): silence is left out to
      // come back within it; sound never is, as a cut would click.
      const std::size_t excess = queued + samples.size() - bound;
      const auto sounding = std::find_if(samples.begin(), samples.end(),
                                         [](std::int16_t sample) { return sample != 0; });
      const auto silent = static_cast<std::size_t>(sounding - samples.begin());
      samples = samples.subspan(std::min(excess, silent));
    }
    if (!samples.empty()) {
      sdl().QueueAudio(device_, samples.data(), static_cast<std::uint32_t>(samples.size() * 2));
    }
  }
}

std::optional<std::chrono::nanoseconds> LiveSound::wait_limit(const pc::Machine& machine) const {
  // After the last change of the speaker its last edge still rings for the renderer's reach:
  // until that is rendered, the queue must not run dry, or the end of a sound would come
  // after a new lead of silence, as a click of its own.
  const pc::SpeakerRecord& record = machine.speaker().record();
  const std::uint64_t last_change =
      record.changes.empty() ? record.start_picoseconds : record.changes.back().at_picoseconds;
  const std::uint64_t ringing_until =
      (last_change - record.start_picoseconds) / picoseconds_per_sample +
      2 * pc::SpeakerRenderer::step_reach_samples;
  const bool ringing = renderer_->rendered_samples() < ringing_until;
  if (!machine.speaker().state().sounding() && !ringing) return std::nullopt;
  // Wake while a lead's worth is still queued, at least every two milliseconds.
  const std::size_t queued = queued_samples();
  const std::size_t keep = samples_in(queue_lead) / 2;
  const std::size_t spare = queued > keep ? queued - keep : 0;
  const auto nanoseconds =
      static_cast<std::int64_t>(spare * 1'000'000'000ULL / pc::speaker_sample_rate_hertz);
  return std::chrono::nanoseconds(std::max<std::int64_t>(nanoseconds, 2'000'000));
}

SoundingFrontEnd::SoundingFrontEnd(std::unique_ptr<SessionFrontEnd> inner,
                                   std::unique_ptr<LiveSound> sound)
    : inner_(std::move(inner)), sound_(std::move(sound)) {}

void SoundingFrontEnd::open(pc::Machine& machine) {
  inner_->open(machine);
  // The machine calls this wrapper, which passes every call on.
  machine.attach(this);
}

void SoundingFrontEnd::close(pc::Machine& machine) noexcept {
  if (sound_) {
    try {
      sound_->finish(machine);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the end of the sound is not worth a throw
    }
  }
  inner_->close(machine);
  machine.attach(nullptr);
  sound_.reset();
}

void SoundingFrontEnd::present(pc::Machine& machine) {
  feed(machine);
  inner_->present(machine);
}

void SoundingFrontEnd::deliver_input(pc::Machine& machine) {
  feed(machine);
  inner_->deliver_input(machine);
}

void SoundingFrontEnd::feed(pc::Machine& machine) {
  if (!sound_) return;
  // While the speaker sounds (or its last edge still rings) the queue follows real time: a
  // machine a frame ahead would queue a frame more than the latency bound allows.
  if (sound_->wait_limit(machine)) machine.keep_pace();
  sound_->feed(machine);
}

void SoundingFrontEnd::wait_for_input(pc::Machine& machine, std::chrono::nanoseconds timeout) {
  if (sound_) {
    if (const std::optional<std::chrono::nanoseconds> limit = sound_->wait_limit(machine)) {
      timeout = std::min(timeout, *limit);
    }
  }
  inner_->wait_for_input(machine, timeout);
}

std::unique_ptr<SessionFrontEnd> with_live_sound(std::unique_ptr<SessionFrontEnd> inner,
                                                 const pc::Machine& machine, SoundFailure failure) {
  std::string error;
  std::unique_ptr<LiveSound> sound = LiveSound::open(machine, &error);
  if (!sound) {
    if (failure == SoundFailure::said) {
      std::fprintf(stderr, "doslayer: no sound: the audio device cannot be opened (%s)\n",
                   error.empty() ? "no reason given" : error.c_str());
    }
    return inner;
  }
  return std::make_unique<SoundingFrontEnd>(std::move(inner), std::move(sound));
}

}  // namespace doslayer::frontends::sound
