// The time of day in hundredths of a second, the calibrated busy-wait delay and the speaker's
// stepped tone sweep, with their host routines CLOCKH, DELAY and NOISE.
#pragma once

#include <cstdint>
#include <span>

#include "layer/timing/context.hpp"
#include "layer/timing/timing_state.hpp"

namespace doslayer::timing {

inline constexpr std::uint32_t hundredths_per_day = 8'640'000;
// Units a calibrating delay counts as spent on the calibration (which takes one to two ticks).
inline constexpr std::uint16_t calibration_units = 720;
// The sweep divides this, not the timer's 1,193,182 Hz, by the nominal frequency: a nominal f
// sounds at about 0.9 f.
inline constexpr std::uint32_t sweep_dividend = 1'331'000;
inline constexpr std::uint16_t sweep_floor_hertz = 25;
inline constexpr std::uint16_t sweep_ceiling_hertz = 20'000;

// Hundredths of a second since midnight from DOS (INT 21h AH=2Ch). A value strictly below the
// last one returned gets one day (8,640,000) added, so the result never goes back across one
// midnight; being compared with the last result (which includes any day added), a second
// midnight, or a clock set back, drops it back into the first day's range.
std::uint32_t clock_hundredths(Context& context);

// Busy-waits `units` delay units and returns the calibration count. The first call of the
// program first calibrates: it waits for a timer tick, counts calibration-loop passes until the
// next one, and counts the 720 units that this took as spent (a call for 720 units or fewer
// then waits no further). A unit is one pass of an inner loop of (count >> 4) & 0x1FFF
// iterations (0 gives 65,536), so a count of 131,072 or more wraps to a shorter unit. Every
// loop is charged to the machine's virtual clock at the CPU profile's cost.
std::uint32_t delay_units(Context& context, std::uint16_t units);

// Plays (further_sweeps + 1) sweeps of `steps` tones on the speaker, starting at
// `start_hertz` and moving by `change_hertz` (signed, 16-bit wrap) after each tone, clamped to
// 25..20,000 after each step with unsigned comparisons; each tone sounds for
// `delay_per_step` delay units. A steps or delay of 0 counts as 1; a start of 25 or below as 25
// (a start above 20,000 is kept). Port 61h gets back the value it had before; timer channel 2
// keeps the last divisor.
void speaker_sweep(Context& context, std::uint16_t start_hertz, std::uint16_t delay_per_step,
                   std::uint16_t steps, std::int16_t change_hertz, std::uint16_t further_sweeps);

// Host routine CLOCKH: no parameters; numeric (long) result, clock_hundredths.
void CLOCKH(Context& context);
// Host routine DELAY: parameter 1 is the number of units as an unsigned 16-bit value (0 when
// missing, -1 is 65,535); NIL result.
void DELAY(Context& context);
// Host routine NOISE: start, delay per step, then steps, change and further sweeps read only
// when exactly 3, 4 or 5 parameters are passed; NIL result.
void NOISE(Context& context);

// The host-callable routines of the clock, the delay and the sweep.
std::span<const Routine<Context>> timing_routines();

}  // namespace doslayer::timing
