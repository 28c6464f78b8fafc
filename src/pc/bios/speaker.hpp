// Channel 2 of the programmable interval timer (ports 42h and 43h) and the system control port
// 61h that gates it onto the speaker. Every change of what the speaker does (a divisor loaded,
// port 61h bit 0 or 1 changed) is kept in a record on the virtual clock, from which the audio
// renderer (speaker_audio.hpp) makes a waveform and front-ends may play it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace doslayer::pc {

class Board;

inline constexpr std::uint16_t pit_channel_2_port = 0x42;
inline constexpr std::uint16_t pit_control_port = 0x43;
inline constexpr std::uint16_t system_control_port = 0x61;

// Bits of port 61h as an AT reads it. Bits 0 to 3 read back as written; 4 and 5 are status.
enum class SystemControlBit : std::uint8_t {
  timer_2_gate = 0x01,      // gates timer channel 2
  speaker_data = 0x02,      // connects channel 2's output to the speaker
  parity_check_off = 0x04,  // written bits kept for programs that read them back
  channel_check_off = 0x08,
  refresh_toggle = 0x10,  // flips at every memory refresh request (every 15.085 us)
  timer_2_output = 0x20,  // the level of channel 2's output
};

// Fields of a timer control byte written to port 43h.
namespace pit_control {
inline constexpr std::uint8_t channel_shift = 6;     // bits 7-6: 0, 1, 2; 3 = read-back
inline constexpr std::uint8_t access_shift = 4;      // bits 5-4, TimerAccess
inline constexpr std::uint8_t mode_shift = 1;        // bits 3-1: counter mode 0 to 5
inline constexpr std::uint8_t bcd_counting = 0x01;   // bit 0 (counts load as binary)
inline constexpr std::uint8_t square_wave_mode = 3;  // the mode that sounds a tone
inline constexpr std::uint8_t channel_2_square_wave = 0xB6;
}  // namespace pit_control

enum class TimerAccess : std::uint8_t {
  latch = 0,          // latch the count for reading; the mode stays
  low_byte = 1,       // reads and writes take the low byte only
  high_byte = 2,      // reads and writes take the high byte only
  low_then_high = 3,  // two transfers: low byte, then high byte
};

// What channel 2 and the speaker gate do from one moment on.
struct SpeakerState {
  std::uint16_t divisor = 0;  // the count loaded last; 0 stands for 65,536
  std::uint8_t mode = pit_control::square_wave_mode;
  bool counting = false;      // a full count was loaded after the last control byte
  bool gate = false;          // port 61h bit 0
  bool speaker_data = false;  // port 61h bit 1
  // When the output last started from the beginning of its period (a count loaded, or the
  // gate raised). In the square-wave mode the high half comes first.
  std::uint64_t phase_origin_picoseconds = 0;

  std::uint32_t effective_divisor() const { return divisor == 0 ? 65536u : divisor; }
  // Channel 2 in the square-wave mode with a count, gated and connected: a tone.
  bool sounding() const;
  double frequency_hertz() const;
  bool operator==(const SpeakerState&) const = default;
};

struct SpeakerChange {
  std::uint64_t at_picoseconds = 0;
  SpeakerState state;  // holds from at_picoseconds until the next change
  bool operator==(const SpeakerChange&) const = default;
};

// The speaker's history: its state at the start and every change after it. Changes at the same
// instant are merged into one entry, the state that holds from that instant on (a divisor
// written byte by byte and a gate raised with no time between them sound as one change).
struct SpeakerRecord {
  std::uint64_t start_picoseconds = 0;
  SpeakerState start;
  std::vector<SpeakerChange> changes;
  std::uint64_t dropped_changes = 0;  // changes beyond the record's capacity, not kept
};

class Speaker {
 public:
  // The record keeps this many changes (at 24 bytes each, 24 MiB); later changes are counted
  // in dropped_changes and leave the record's last state as it was.
  static constexpr std::size_t record_capacity = 1u << 20;

  // Power-on state: the BIOS has left channel 2 in the square-wave mode with the divisor of
  // its beep (0533h, about 896 Hz), and port 61h bits 0 to 3 clear.
  static constexpr std::uint16_t bios_beep_divisor = 0x0533;

  explicit Speaker(Board& machine);

  std::uint8_t read_port(std::uint16_t port);
  void write_port(std::uint16_t port, std::uint8_t value);

  const SpeakerState& state() const { return state_; }
  const SpeakerRecord& record() const { return record_; }
  // Starts a new record at the current virtual time, from the current state.
  void clear_record();

 private:
  void write_control(std::uint8_t value);
  void write_count(std::uint8_t value);
  std::uint8_t read_count();
  std::uint16_t current_count() const;
  bool output_high() const;
  void change(const SpeakerState& next);

  Board& machine_;
  SpeakerState state_;
  SpeakerRecord record_;
  std::uint8_t system_control_ = 0;  // port 61h bits 0 to 3 as written
  TimerAccess access_ = TimerAccess::low_then_high;
  bool write_high_next_ = false;  // low byte of a two-byte count written, high byte due
  std::uint8_t pending_low_ = 0;
  bool read_high_next_ = false;  // low byte of a two-byte read taken, high byte due
  std::optional<std::uint16_t> latched_count_;
};

}  // namespace doslayer::pc
