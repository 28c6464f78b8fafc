// The speaker made audible while the program runs: one SDL audio output, fed from the
// machine's speaker record by the same band-limited renderer that writes the WAV file
// (pc/bios/speaker_audio.hpp), shared by every live front-end.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/common/front_end_registry.hpp"
#include "pc/bios/speaker_audio.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::frontends::sound {

// How far ahead of the loudspeaker the output keeps its queue: the margin against a program
// that is late to render its next step. The machine renders in steps of at most one frame
// interval of virtual time (1/60 s), so the queue holds at most the lead and one step, and the
// device's own buffer comes on top: 25 + 16.7 + 5.3 ms, within the latency bound.
inline constexpr std::chrono::milliseconds queue_lead{25};
inline constexpr std::chrono::milliseconds latency_bound{50};
// Samples the device takes at a time: 5.3 ms at 48 kHz. (A power of two: SDL's own buffers
// assume one.)
inline constexpr std::uint16_t device_buffer_samples = 256;

class LiveSound {
 public:
  // Opens the default audio device (SDL_AUDIODRIVER chooses the driver) for 16-bit mono at
  // 48 kHz and starts playing the record from the machine's current virtual time on. Nothing,
  // with the reason in *error, when no device can be opened.
  static std::unique_ptr<LiveSound> open(const pc::Machine& machine, std::string* error);
  ~LiveSound();
  LiveSound(const LiveSound&) = delete;
  LiveSound& operator=(const LiveSound&) = delete;

  // Renders the record up to the machine's virtual time (less the renderer's reach) and queues
  // it. Silence is not queued while the queue is empty, so a silent program keeps the device
  // idle; when a sound starts on an empty queue, queue_lead of silence goes first, so that the
  // steps in which the machine renders never leave the device without samples. Should the queue
  // ever hold more than the latency bound (the machine caught up with real time after a stall),
  // silence is left out until it is back within the bound; sound is never cut (that clicks),
  // so a tone that starts late plays to its end late.
  void feed(const pc::Machine& machine);
  // The last feed, when the program ends: the record's last samples are queued too.
  void finish(const pc::Machine& machine);
  // How long a front-end may wait for input before the queue runs low: nothing while the
  // speaker is silent.
  std::optional<std::chrono::nanoseconds> wait_limit(const pc::Machine& machine) const;
  // Samples waiting in the queue.
  std::size_t queued_samples() const;
  // The device's samples per buffer, as it was opened.
  std::uint16_t device_samples() const { return device_samples_; }

 private:
  LiveSound(std::uint32_t device, std::uint16_t device_samples, const pc::Machine& machine);
  void restart(const pc::Machine& machine);

  std::uint32_t device_;
  std::uint16_t device_samples_;
  std::uint64_t record_start_picoseconds_ = 0;
  std::unique_ptr<pc::SpeakerRenderer> renderer_;
  std::vector<std::int16_t> piece_;
};

// A front-end with live sound: forwards everything to the front-end it wraps and feeds the
// sound output at every frame and input delivery; its waits end in time to keep the queue
// filled while the speaker sounds.
class SoundingFrontEnd final : public SessionFrontEnd {
 public:
  SoundingFrontEnd(std::unique_ptr<SessionFrontEnd> inner, std::unique_ptr<LiveSound> sound);
  void open(pc::Machine& machine) override;
  void close(pc::Machine& machine) noexcept override;
  void present(pc::Machine& machine) override;
  void deliver_input(pc::Machine& machine) override;
  void wait_for_input(pc::Machine& machine, std::chrono::nanoseconds timeout) override;
  std::optional<DisplayCells> display_cells() override { return inner_->display_cells(); }

 private:
  // Feeds the sound output, keeping pace with real time while it plays (Board::keep_pace).
  void feed(pc::Machine& machine);
  std::unique_ptr<SessionFrontEnd> inner_;
  std::unique_ptr<LiveSound> sound_;
};

// Whether a run without sound says why.
enum class SoundFailure : std::uint8_t {
  said,    // sound was asked for (--sound=on): the reason goes to standard error
  silent,  // sound was only the default of a live front-end: the run goes on without a word
};

// The front-end `inner` with live sound when a device opens; otherwise `inner` itself, and,
// when `failure` is said, the reason on standard error once ("doslayer: no sound: ...").
std::unique_ptr<SessionFrontEnd> with_live_sound(std::unique_ptr<SessionFrontEnd> inner,
                                                 const pc::Machine& machine, SoundFailure failure);

}  // namespace doslayer::frontends::sound
