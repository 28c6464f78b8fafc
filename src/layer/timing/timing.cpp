#include "layer/timing/timing.hpp"

#include <array>
#include <limits>

#include "layer/timing/context.hpp"
#include "pc/bios/speaker.hpp"
#include "pc/core/bios_data_area.hpp"
#include "pc/core/registers.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::timing {

namespace bda = pc::bios_data_area;
using pc::BusyLoop;

namespace {

constexpr std::uint8_t speaker_on_bits = 0x03;  // port 61h: timer 2 gate, speaker data

std::uint16_t tick_word(pc::Machine& machine) {
  return machine.read_word(bda::segment, bda::timer_ticks);
}

// Calibration passes until the tick word differs from `reading`; the count register is 32 bits.
std::uint32_t spin_while_tick_is(pc::Machine& machine, std::uint16_t reading) {
  const std::uint64_t passes =
      machine.spin_while_word_equals(BusyLoop::delay_calibration, bda::segment, bda::timer_ticks,
                                     reading, std::numeric_limits<std::uint64_t>::max());
  return static_cast<std::uint32_t>(passes);
}

std::uint16_t param_word(Context& context, int n) {
  return static_cast<std::uint16_t>(context.host.host_param_int(n));
}

}  // namespace

std::uint32_t clock_hundredths(Context& context) {
  pc::Registers registers;
  registers.ax = 0x2C00;
  context.machine.interrupt(0x21, registers);
  std::uint32_t value = (static_cast<std::uint32_t>(registers.ch()) * 60 + registers.cl()) * 6000 +
                        static_cast<std::uint32_t>(registers.dh()) * 100 + registers.dl();
  std::uint32_t& last = context.state.last_clock_value;
  if (value < last) value += hundredths_per_day;
  last = value;
  return value;
}

namespace {

// The delay's units on the virtual clock (and the first delay's calibration).
std::uint32_t run_delay_units(Context& context, std::uint16_t units) {
  pc::Machine& machine = context.machine;
  TimingState& timing = context.state;
  // A live machine first takes in the real time the program spent since the virtual clock
  // last moved, so that the wait runs from now (headless machines ignore this).
  machine.catch_up_with_real_time();
  machine.wait_begins();
  if (!timing.calibration.calibrated()) {
    spin_while_tick_is(machine, tick_word(machine));
    timing.calibration.count = spin_while_tick_is(machine, tick_word(machine));
    if (units <= calibration_units) return timing.calibration.count;
    units = static_cast<std::uint16_t>(units - calibration_units);
  }
  if (units == 0) return timing.calibration.count;

  const auto inner = static_cast<std::uint16_t>((timing.calibration.count >> 4) & 0x1FFF);
  const std::uint64_t inner_iterations = inner == 0 ? 65536 : inner;
  for (std::uint32_t unit = 0; unit < units; ++unit) {
    machine.charge(BusyLoop::delay_inner, inner_iterations);
    const std::uint8_t byte = timing.dummy_byte;
    timing.dummy_byte = byte;
    machine.charge(BusyLoop::delay_unit_tail);
  }
  return timing.calibration.count;
}

}  // namespace

std::uint32_t delay_units(Context& context, std::uint16_t units) {
  const std::uint32_t count = run_delay_units(context, units);
  // A live machine's delay ends when its units have passed in real time too.
  context.machine.keep_pace();
  return count;
}

void speaker_sweep(Context& context, std::uint16_t start_hertz, std::uint16_t delay_per_step,
                   std::uint16_t steps, std::int16_t change_hertz, std::uint16_t further_sweeps) {
  pc::Machine& machine = context.machine;
  const std::uint8_t kept = machine.in_byte(pc::system_control_port);
  if (steps == 0) steps = 1;
  if (delay_per_step == 0) delay_per_step = 1;
  if (start_hertz <= sweep_floor_hertz) start_hertz = sweep_floor_hertz;

  for (std::uint32_t sweep = 0; sweep <= further_sweeps; ++sweep) {
    std::uint16_t frequency = start_hertz;
    for (std::uint32_t step = 0; step < steps; ++step) {
      machine.out_byte(pc::pit_control_port, pc::pit_control::channel_2_square_wave);
      const auto divisor = static_cast<std::uint16_t>(sweep_dividend / frequency);
      machine.out_byte(pc::pit_channel_2_port, pc::low_byte(divisor));
      machine.out_byte(pc::pit_channel_2_port, pc::high_byte(divisor));
      machine.out_byte(pc::system_control_port,
                       machine.in_byte(pc::system_control_port) | speaker_on_bits);
      frequency = static_cast<std::uint16_t>(frequency + change_hertz);
      if (frequency <= sweep_floor_hertz) {
        frequency = sweep_floor_hertz;
      } else if (frequency >= sweep_ceiling_hertz) {
        frequency = sweep_ceiling_hertz;
      }
      delay_units(context, delay_per_step);
    }
  }
  machine.out_byte(pc::system_control_port, kept);
}

void CLOCKH(Context& context) {
  context.host.host_return_long(static_cast<std::int32_t>(clock_hundredths(context)));
}

void DELAY(Context& context) {
  delay_units(context, param_word(context, 1));
}

void NOISE(Context& context) {
  const std::uint16_t count = context.host.host_param_count();
  const std::uint16_t start = param_word(context, 1);
  const std::uint16_t delay = param_word(context, 2);
  std::uint16_t steps = 1;
  std::int16_t change = 1;
  std::uint16_t further = 0;
  if (count >= 3 && count <= 5) steps = param_word(context, 3);
  if (count == 4 || count == 5) change = context.host.host_param_int(4);
  if (count == 5) further = param_word(context, 5);
  speaker_sweep(context, start, delay, steps, change, further);
}

std::span<const Routine<Context>> timing_routines() {
  static constexpr std::array<Routine<Context>, 3> entries{{
      {"CLOCKH", &CLOCKH, "none", "numeric (long); hundredths of a second since midnight"},
      {"DELAY", &DELAY, "[units (unsigned 16-bit)]", "NIL; busy wait, calibrates on first use"},
      {"NOISE", &NOISE,
       "[start Hz], [units per step], [steps], [change per step], [further sweeps]",
       "NIL; plays the tone sweep"},
  }};
  return entries;
}

}  // namespace doslayer::timing
