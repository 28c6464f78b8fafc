#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "layer/timing/timing.hpp"
#include "pc/bios/speaker.hpp"
#include "pc/bios/speaker_audio.hpp"
#include "pc/core/clock.hpp"
#include "pc/core/cpu_profile.hpp"
#include "program/program.hpp"
#include "support/tone_measure.hpp"

namespace doslayer::timing {
namespace {

using testing::measured_hertz;
using testing::rising_crossings;

using host::Value;
using pc::BusyLoop;
using pc::TimeOfDay;

constexpr std::uint64_t tick_picoseconds = 54'925'439'000;  // 65,536 / 1,193,182 s, rounded up

// One delay unit on a profile with a given calibration count: the inner loop, whose count is
// bits 4 to 16 of the calibration (0 meaning 65,536), then the rest of the unit.
std::uint64_t unit_picoseconds(const pc::CpuProfile& cpu, std::uint32_t calibration) {
  const std::uint32_t inner = (calibration >> 4) & 0x1FFF;
  return (inner == 0 ? 65536 : inner) * cpu.cost_picoseconds(BusyLoop::delay_inner) +
         cpu.cost_picoseconds(BusyLoop::delay_unit_tail);
}

std::uint64_t elapsed_in_call(Program& program, std::string_view routine,
                              std::vector<Value> parameters) {
  const std::uint64_t before = program.machine().now_picoseconds();
  EXPECT_TRUE(program.call(routine, parameters).is_nil()) << routine;
  return program.machine().now_picoseconds() - before;
}

// ---- CLOCKH ----

struct ClockStep {
  std::optional<TimeOfDay> set;            // set the DOS time first
  std::uint64_t advance_milliseconds = 0;  // or let the virtual clock run
  std::uint32_t expected;
};

struct ClockCase {
  const char* name;
  std::vector<ClockStep> steps;
};

void PrintTo(const ClockCase& c, std::ostream* out) {
  *out << c.name;
}

class Clock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(Clock, ReturnsHundredthsWithTheDayCarry) {
  Program program;
  for (const ClockStep& step : GetParam().steps) {
    if (step.set) {
      ASSERT_TRUE(program.machine().clock().set_time(*step.set));
    }
    program.machine().advance_picoseconds(step.advance_milliseconds * 1'000'000'000);
    EXPECT_EQ(program.call("CLOCKH"), Value::integer(static_cast<std::int32_t>(step.expected)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Clock,
    ::testing::Values(ClockCase{"time_of_day", {{TimeOfDay{10, 20, 30, 45}, 0, 3'723'045}}},
                      ClockCase{"program_start", {{std::nullopt, 0, 2'880'000}}},
                      ClockCase{"one_midnight",
                                {{TimeOfDay{23, 59, 59, 99}, 0, 8'639'999},
                                 {TimeOfDay{0, 0, 0, 5}, 0, 8'640'005},
                                 {TimeOfDay{12, 0, 0, 0}, 0, 12'960'000},
                                 {TimeOfDay{23, 59, 59, 99}, 0, 17'279'999}}},
                      ClockCase{"midnight_on_the_virtual_clock",
                                {{TimeOfDay{23, 59, 59, 0}, 0, 8'639'900},
                                 {std::nullopt, 1'500, 8'640'050},
                                 {std::nullopt, 60'000, 8'646'050}}},
                      // The second midnight compares with a value that already has a day added: the
                      // result drops by a day and stays in that range.
                      ClockCase{"two_midnights",
                                {{TimeOfDay{23, 0, 0, 0}, 0, 8'280'000},
                                 {TimeOfDay{1, 0, 0, 0}, 0, 9'000'000},
                                 {TimeOfDay{23, 0, 0, 0}, 0, 16'920'000},
                                 {TimeOfDay{1, 0, 0, 0}, 0, 9'000'000},
                                 {TimeOfDay{2, 0, 0, 0}, 0, 9'360'000}}},
                      ClockCase{"clock_set_back_adds_a_day",
                                {{TimeOfDay{10, 0, 0, 0}, 0, 3'600'000},
                                 {TimeOfDay{9, 59, 59, 99}, 0, 12'239'999}}},
                      ClockCase{"equal_value_is_not_below",
                                {{TimeOfDay{10, 0, 0, 0}, 0, 3'600'000},
                                 {TimeOfDay{10, 0, 0, 0}, 0, 3'600'000}}}));

TEST(Clock, WorkerKeepsTheLastValueInTheState) {
  Program program;
  ASSERT_TRUE(program.machine().clock().set_time({0, 0, 1, 0}));
  EXPECT_EQ(program.call("CLOCKH", {Value::integer(5)}), Value::integer(100))
      << "parameters are ignored";
  EXPECT_EQ(program.state().timing.last_clock_value, 100u);
}

// ---- DELAY ----

// A first call calibrates: what it waits beyond the calibration, in units.
struct FirstDelayCase {
  std::vector<Value> parameters;
  std::uint64_t units_after_calibration;
};

class FirstDelay : public ::testing::TestWithParam<FirstDelayCase> {};

TEST_P(FirstDelay, CalibratesAndDeductsSevenHundredTwentyUnits) {
  Program reference;
  const std::uint64_t calibration_time = elapsed_in_call(reference, "DELAY", {Value::integer(720)});
  const std::uint32_t count = reference.state().timing.calibration.count;
  const pc::CpuProfile& cpu = reference.machine().cpu();
  EXPECT_GT(calibration_time, tick_picoseconds - 1'000'000);
  EXPECT_LE(calibration_time,
            2 * tick_picoseconds + 2 * cpu.cost_picoseconds(BusyLoop::delay_calibration));
  EXPECT_LE(std::abs(static_cast<double>(count) -
                     static_cast<double>(tick_picoseconds) /
                         static_cast<double>(cpu.cost_picoseconds(BusyLoop::delay_calibration))),
            1.0);

  Program program;
  const std::uint64_t elapsed = elapsed_in_call(program, "DELAY", GetParam().parameters);
  EXPECT_EQ(program.state().timing.calibration.count, count);
  EXPECT_EQ(elapsed,
            calibration_time + GetParam().units_after_calibration * unit_picoseconds(cpu, count));
}

INSTANTIATE_TEST_SUITE_P(BelowAtAndAbove720, FirstDelay,
                         ::testing::Values(FirstDelayCase{{}, 0},
                                           FirstDelayCase{{Value::integer(0)}, 0},
                                           FirstDelayCase{{Value::integer(500)}, 0},
                                           FirstDelayCase{{Value::integer(720)}, 0},
                                           FirstDelayCase{{Value::integer(721)}, 1},
                                           FirstDelayCase{{Value::integer(1000)}, 280},
                                           FirstDelayCase{{Value::integer(-1)}, 65'535 - 720}));

struct CalibratedDelayCase {
  std::vector<Value> parameters;
  std::uint64_t units;
};

class CalibratedDelay : public ::testing::TestWithParam<CalibratedDelayCase> {};

TEST_P(CalibratedDelay, WaitsExactlyItsUnitsOnTheVirtualClock) {
  Program program;
  program.call("DELAY");
  const std::uint32_t count = program.state().timing.calibration.count;
  const std::uint64_t elapsed = elapsed_in_call(program, "DELAY", GetParam().parameters);
  EXPECT_EQ(elapsed, GetParam().units * unit_picoseconds(program.machine().cpu(), count));
  EXPECT_EQ(program.state().timing.calibration.count, count) << "calibrated once";
}

INSTANTIATE_TEST_SUITE_P(UnitsAsUnsigned16Bit, CalibratedDelay,
                         ::testing::Values(CalibratedDelayCase{{}, 0},
                                           CalibratedDelayCase{{Value::integer(0)}, 0},
                                           CalibratedDelayCase{{Value::nil()}, 0},
                                           CalibratedDelayCase{{Value::integer(1)}, 1},
                                           CalibratedDelayCase{{Value::integer(500)}, 500},
                                           CalibratedDelayCase{{Value::integer(-1)}, 65'535},
                                           CalibratedDelayCase{{Value::integer(-32768)}, 32'768},
                                           CalibratedDelayCase{{Value::integer(65'536)}, 0},
                                           CalibratedDelayCase{{Value::real(2.9)}, 2},
                                           CalibratedDelayCase{{Value::string("9")}, 0}));

// The unit lengths that docs/timing.md gives for each profile.
struct ProfileCase {
  const char* name;
  double unit_milliseconds;
  bool count_wraps;
};

void PrintTo(const ProfileCase& c, std::ostream* out) {
  *out << c.name;
}

class DelayUnit : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(DelayUnit, LastsWhatTheProfileDocuments) {
  const auto cpu = pc::cpu_profile_from_name(GetParam().name);
  ASSERT_TRUE(cpu);
  Program program({.cpu = *cpu});
  program.call("DELAY");
  const std::uint32_t count = program.state().timing.calibration.count;
  EXPECT_EQ(count >= 131'072, GetParam().count_wraps) << count;
  const double unit =
      static_cast<double>(elapsed_in_call(program, "DELAY", {Value::integer(100)})) / 100 / 1e9;
  EXPECT_NEAR(unit, GetParam().unit_milliseconds, GetParam().unit_milliseconds * 0.005);
}

INSTANTIATE_TEST_SUITE_P(EveryProfile, DelayUnit,
                         ::testing::Values(ProfileCase{"8088", 1.159, false},
                                           ProfileCase{"at12", 1.562, false},
                                           ProfileCase{"386-33", 1.717, false},
                                           ProfileCase{"486-66", 0.472, true}));

TEST(DelayUnit, DefaultProfileCalibratesBelowTheWrap) {
  Program program;
  program.call("DELAY");
  EXPECT_LT(program.state().timing.calibration.count, 131'072u);
  EXPECT_EQ(program.machine().cpu().name, "386-33");
}

// ---- NOISE ----

struct SpeakerStep {
  std::uint64_t at_units;
  std::uint16_t divisor;
  bool sounding;
};

struct NoiseCase {
  const char* name;
  std::vector<Value> parameters;
  std::vector<SpeakerStep> expected;
};

void PrintTo(const NoiseCase& c, std::ostream* out) {
  *out << c.name;
}

// A sweep's record: each tone at its start time, then the speaker off.
std::vector<SpeakerStep> tones(std::uint64_t units_per_step, std::vector<std::uint16_t> divisors) {
  std::vector<SpeakerStep> steps;
  for (std::size_t index = 0; index < divisors.size(); ++index) {
    steps.push_back({index * units_per_step, divisors[index], true});
  }
  steps.push_back({divisors.size() * units_per_step, divisors.back(), false});
  return steps;
}

class Noise : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(Noise, PlaysItsDivisorsForItsUnits) {
  Program program;
  program.call("DELAY");  // calibrate first, so every step waits its own units
  const std::uint64_t unit =
      unit_picoseconds(program.machine().cpu(), program.state().timing.calibration.count);
  pc::Speaker& speaker = program.machine().speaker();
  speaker.clear_record();
  const std::uint64_t start = program.machine().now_picoseconds();
  EXPECT_TRUE(program.call("NOISE", GetParam().parameters).is_nil());
  std::vector<std::string> actual;
  for (const pc::SpeakerChange& change : speaker.record().changes) {
    const std::uint64_t since = change.at_picoseconds - start;
    actual.push_back(std::to_string(since / unit) + (since % unit ? "+" : "") + " " +
                     std::to_string(change.state.divisor) +
                     (change.state.sounding() ? " on" : " off"));
  }
  std::vector<std::string> expected;
  for (const SpeakerStep& step : GetParam().expected) {
    expected.push_back(std::to_string(step.at_units) + " " + std::to_string(step.divisor) +
                       (step.sounding ? " on" : " off"));
  }
  EXPECT_EQ(actual, expected);
}

std::vector<std::uint16_t> repeated(std::vector<std::uint16_t> sweep, int times) {
  std::vector<std::uint16_t> all;
  for (int time = 0; time < times; ++time) all.insert(all.end(), sweep.begin(), sweep.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Noise,
    ::testing::Values(
        NoiseCase{"one_tone", {Value::integer(440), Value::integer(10)}, tones(10, {3025})},
        NoiseCase{"three_steps",
                  {Value::integer(100), Value::integer(5), Value::integer(3), Value::integer(50)},
                  tones(5, {13310, 8873, 6655})},
        NoiseCase{"three_sweeps",
                  {Value::integer(100), Value::integer(5), Value::integer(3), Value::integer(50),
                   Value::integer(2)},
                  tones(5, repeated({13310, 8873, 6655}, 3))},
        NoiseCase{"three_parameters_step_by_one",
                  {Value::integer(1000), Value::integer(2), Value::integer(3)},
                  tones(2, {1331, 1329, 1328})},
        NoiseCase{"downward_wrap_hits_the_ceiling",
                  {Value::integer(30), Value::integer(1), Value::integer(2), Value::integer(-100)},
                  tones(1, {44366, 66})},
        NoiseCase{"floor_on_the_way_down",
                  {Value::integer(100), Value::integer(1), Value::integer(3), Value::integer(-40)},
                  tones(1, {13310, 22183, 53240})},
        NoiseCase{
            "start_below_the_floor", {Value::integer(10), Value::integer(1)}, tones(1, {53240})},
        NoiseCase{"start_above_the_ceiling_is_kept",
                  {Value::integer(30000), Value::integer(1), Value::integer(2), Value::integer(1)},
                  tones(1, {44, 66})},
        NoiseCase{"ceiling_repeats_the_divisor",
                  {Value::integer(19990), Value::integer(1), Value::integer(2), Value::integer(20)},
                  tones(1, {66, 66})},
        NoiseCase{"six_parameters_play_one_tone",
                  {Value::integer(440), Value::integer(10), Value::integer(2), Value::integer(5),
                   Value::integer(0), Value::integer(99)},
                  tones(10, {3025})},
        NoiseCase{"zero_steps_and_delay_count_as_one",
                  {Value::integer(440), Value::integer(0), Value::integer(0)},
                  tones(1, {3025})},
        NoiseCase{"no_parameters", {}, tones(1, {53240})}));

TEST(Noise, LeavesPortSixtyOneAsItFoundIt) {
  for (const int before : {0x00, 0x01, 0x02, 0x03, 0x0C}) {
    Program program;
    pc::Machine& machine = program.machine();
    machine.out_byte(pc::system_control_port, static_cast<std::uint8_t>(before));
    program.call("NOISE", {Value::integer(440), Value::integer(3)});
    EXPECT_EQ(machine.in_byte(pc::system_control_port) & 0x0F, before) << before;
    EXPECT_EQ(machine.speaker().state().gate, (before & 1) != 0);
    EXPECT_EQ(machine.speaker().state().speaker_data, (before & 2) != 0);
    EXPECT_EQ(machine.speaker().state().divisor, 3025) << "channel 2 keeps the last divisor";
  }
}

TEST(Noise, FirstStepCalibratesWhileTheToneSounds) {
  Program reference;
  const std::uint64_t calibration = elapsed_in_call(reference, "DELAY", {Value::integer(1)});
  Program program;
  EXPECT_EQ(elapsed_in_call(program, "NOISE", {Value::integer(440), Value::integer(10)}),
            calibration);
  EXPECT_TRUE(program.state().timing.calibration.calibrated());
}

// ---- the sweep made audible ----

std::size_t sample_at(std::uint64_t picoseconds) {
  return static_cast<std::size_t>(picoseconds * 48 / 1'000'000'000);
}

TEST(NoiseAudio, FourHundredFortyNominalSoundsAtAbout394Hertz) {
  Program program;
  program.call("DELAY");
  pc::Machine& machine = program.machine();
  machine.speaker().clear_record();
  const std::uint64_t start = machine.now_picoseconds();
  program.call("NOISE", {Value::integer(440), Value::integer(10)});
  const std::uint64_t end = machine.now_picoseconds() - start;
  machine.advance_nanoseconds(20'000'000);
  const auto samples = pc::render_speaker(machine.speaker().record(), machine.now_picoseconds());
  EXPECT_NEAR(measured_hertz(samples, 0, sample_at(end)), 394.44, 0.2);
}

TEST(NoiseAudio, SweepStepsUpThenFallsSilent) {
  Program program;
  program.call("DELAY");
  pc::Machine& machine = program.machine();
  const std::uint64_t unit =
      unit_picoseconds(machine.cpu(), program.state().timing.calibration.count);
  machine.speaker().clear_record();
  program.call("NOISE",
               {Value::integer(1000), Value::integer(30), Value::integer(3), Value::integer(1000)});
  machine.advance_nanoseconds(100'000'000);
  const auto samples = pc::render_speaker(machine.speaker().record(), machine.now_picoseconds());
  const double expected[] = {1'193'182.0 / 1331, 1'193'182.0 / 665, 1'193'182.0 / 443};
  for (int step = 0; step < 3; ++step) {
    const std::size_t from = sample_at(step * 30 * unit) + 40;
    const std::size_t to = sample_at((step + 1) * 30 * unit) - 40;
    EXPECT_NEAR(measured_hertz(samples, from, to), expected[step], expected[step] * 0.002)
        << "step " << step;
  }
  const std::size_t silent_from = sample_at(90 * unit) + 40;
  ASSERT_LT(silent_from, samples.size());
  EXPECT_TRUE(std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(silent_from), samples.end(),
                          [](std::int16_t sample) { return sample == 0; }));
  EXPECT_NE(samples[sample_at(90 * unit) - 100], 0) << "the last tone lasts to its end";
}

}  // namespace
}  // namespace doslayer::timing
