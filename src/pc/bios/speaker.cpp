#include "pc/bios/speaker.hpp"

#include "pc/core/board.hpp"
#include "pc/core/clock.hpp"
#include "pc/core/little_endian.hpp"

namespace doslayer::pc {

namespace {

constexpr std::uint64_t picoseconds_per_second = 1'000'000'000'000ULL;
// The AT's refresh request (timer channel 1, divisor 18) comes every 15.085 us.
constexpr std::uint64_t refresh_picoseconds = 18 * picoseconds_per_second / pit_input_hertz;

// Whole timer input clocks in a span of virtual time, floored, without 64-bit overflow.
std::uint64_t timer_clocks_in(std::uint64_t picoseconds) {
  const std::uint64_t seconds = picoseconds / picoseconds_per_second;
  const std::uint64_t remainder = picoseconds % picoseconds_per_second;
  return seconds * pit_input_hertz + remainder * pit_input_hertz / picoseconds_per_second;
}

std::uint8_t bit(SystemControlBit value) {
  return static_cast<std::uint8_t>(value);
}

bool is_square_wave(std::uint8_t mode) {
  return (mode & 3) == pit_control::square_wave_mode;
}

}  // namespace

bool SpeakerState::sounding() const {
  return counting && gate && speaker_data && is_square_wave(mode);
}

double SpeakerState::frequency_hertz() const {
  return static_cast<double>(pit_input_hertz) / effective_divisor();
}

Speaker::Speaker(Board& machine) : machine_(machine) {
  state_.divisor = bios_beep_divisor;
  state_.counting = true;
  record_.start_picoseconds = machine_.now_picoseconds();
  record_.start = state_;
}

void Speaker::clear_record() {
  record_ = {};
  record_.start_picoseconds = machine_.now_picoseconds();
  record_.start = state_;
}

void Speaker::change(const SpeakerState& next) {
  state_ = next;
  const std::uint64_t now = machine_.now_picoseconds();
  if (!record_.changes.empty() && record_.changes.back().at_picoseconds == now) {
    record_.changes.back().state = next;
    return;
  }
  if (record_.changes.size() >= record_capacity) {
    ++record_.dropped_changes;
    return;
  }
  record_.changes.push_back({now, next});
}

std::uint8_t Speaker::read_port(std::uint16_t port) {
  switch (port) {
    case pit_channel_2_port:
      return read_count();
    case system_control_port: {
      std::uint8_t value = system_control_;
      if ((machine_.now_picoseconds() / refresh_picoseconds) % 2 == 1) {
        value |= bit(SystemControlBit::refresh_toggle);
      }
      if (output_high()) value |= bit(SystemControlBit::timer_2_output);
      return value;
    }
    default:
      return 0xFF;  // the control port cannot be read
  }
}

void Speaker::write_port(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case pit_channel_2_port:
      write_count(value);
      break;
    case pit_control_port:
      write_control(value);
      break;
    case system_control_port: {
      const std::uint8_t written = value & 0x0F;  // bits 4 to 7 are read-only status on an AT
      const bool gate = (written & bit(SystemControlBit::timer_2_gate)) != 0;
      const bool speaker_data = (written & bit(SystemControlBit::speaker_data)) != 0;
      system_control_ = written;
      if (gate == state_.gate && speaker_data == state_.speaker_data) break;
      SpeakerState next = state_;
      // A rising gate restarts the count from the beginning of its period.
      if (gate && !state_.gate) next.phase_origin_picoseconds = machine_.now_picoseconds();
      next.gate = gate;
      next.speaker_data = speaker_data;
      change(next);
      break;
    }
    default:
      break;
  }
}

void Speaker::write_control(std::uint8_t value) {
  if ((value >> pit_control::channel_shift) != 2) return;  // channels 0 and 1 are the BIOS's
  const auto access = static_cast<TimerAccess>((value >> pit_control::access_shift) & 3);
  if (access == TimerAccess::latch) {
    if (!latched_count_) latched_count_ = current_count();
    return;
  }
  access_ = access;
  write_high_next_ = false;
  read_high_next_ = false;
  latched_count_.reset();
  // A control byte stops the counter until a new count is loaded.
  SpeakerState next = state_;
  next.mode = static_cast<std::uint8_t>((value >> pit_control::mode_shift) & 7);
  next.counting = false;
  if (next != state_) change(next);
}

void Speaker::write_count(std::uint8_t value) {
  std::uint16_t count = 0;
  switch (access_) {
    case TimerAccess::low_byte:
      count = value;
      break;
    case TimerAccess::high_byte:
      count = make_word(value, 0);
      break;
    case TimerAccess::low_then_high:
      if (!write_high_next_) {
        pending_low_ = value;
        write_high_next_ = true;
        return;
      }
      write_high_next_ = false;
      count = make_word(value, pending_low_);
      break;
    case TimerAccess::latch:
      return;
  }
  // Every load is a change, even of the same divisor: the output starts its period afresh.
  SpeakerState next = state_;
  next.divisor = count;
  next.counting = true;
  next.phase_origin_picoseconds = machine_.now_picoseconds();
  change(next);
}

std::uint8_t Speaker::read_count() {
  const std::uint16_t count = latched_count_.value_or(current_count());
  std::uint8_t result = 0;
  bool done = true;
  switch (access_) {
    case TimerAccess::low_byte:
      result = low_byte(count);
      break;
    case TimerAccess::high_byte:
      result = high_byte(count);
      break;
    case TimerAccess::low_then_high:
    case TimerAccess::latch:
      result = read_high_next_ ? high_byte(count) : low_byte(count);
      done = read_high_next_;
      read_high_next_ = !read_high_next_;
      break;
  }
  if (done) latched_count_.reset();
  return result;
}

// The counter's value now. In the square-wave mode it runs down by two from the divisor in
// each half of the period; in the other modes by one per clock. Without a gate or a count it
// holds the divisor.
std::uint16_t Speaker::current_count() const {
  const std::uint32_t divisor = state_.effective_divisor();
  if (!state_.counting || !state_.gate) return state_.divisor;
  const std::uint64_t elapsed =
      timer_clocks_in(machine_.now_picoseconds() - state_.phase_origin_picoseconds);
  if (is_square_wave(state_.mode)) {
    const std::uint32_t half = divisor / 2 == 0 ? 1 : divisor / 2;
    const std::uint32_t into_half = static_cast<std::uint32_t>(elapsed % half);
    return static_cast<std::uint16_t>((divisor & ~1u) - 2 * into_half);
  }
  return static_cast<std::uint16_t>(divisor - elapsed % divisor);
}

// Channel 2's output level. Square wave: high for the first ceil(divisor / 2) clocks of each
// period, and held high while the gate is low. Mode 0 (interrupt on terminal count): low
// from the load until the count runs out. The other modes read high.
bool Speaker::output_high() const {
  if (!state_.counting) return true;
  const std::uint32_t divisor = state_.effective_divisor();
  const std::uint64_t elapsed =
      timer_clocks_in(machine_.now_picoseconds() - state_.phase_origin_picoseconds);
  if (is_square_wave(state_.mode)) {
    if (!state_.gate) return true;
    return elapsed % divisor < (divisor + 1) / 2;
  }
  if (state_.mode == 0) return elapsed >= divisor;
  return true;
}

}  // namespace doslayer::pc
