#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "pc/bios/speaker.hpp"
#include "pc/bios/speaker_audio.hpp"
#include "pc/core/bios_data_area.hpp"
#include "pc/core/clock.hpp"
#include "pc/machine/machine.hpp"
#include "support/tone_measure.hpp"

namespace doslayer::pc {
namespace {

using testing::measured_hertz;
using testing::rising_crossings;

namespace bda = bios_data_area;

constexpr std::uint64_t picoseconds_per_millisecond = 1'000'000'000;

void load_divisor(Machine& machine, std::uint16_t divisor) {
  machine.out_byte(pit_control_port, pit_control::channel_2_square_wave);
  machine.out_byte(pit_channel_2_port, low_byte(divisor));
  machine.out_byte(pit_channel_2_port, high_byte(divisor));
}

TEST(Speaker, PowerOnLeavesTheBiosBeepDivisorAndTheSpeakerOff) {
  Machine machine;
  EXPECT_EQ(machine.speaker().state().divisor, 0x0533);
  EXPECT_FALSE(machine.speaker().state().sounding());
  EXPECT_EQ(machine.in_byte(system_control_port) & 0x0F, 0);
}

TEST(Speaker, ControlByteAndTwoDataBytesLoadTheDivisorLowByteFirst) {
  Machine machine;
  load_divisor(machine, 0x0BD1);
  EXPECT_EQ(machine.speaker().state().divisor, 0x0BD1);
  EXPECT_TRUE(machine.speaker().state().counting);
  // Low-byte-only access (control byte 96h) takes one byte per load.
  machine.out_byte(pit_control_port, 0x96);
  EXPECT_FALSE(machine.speaker().state().counting) << "a control byte stops the count";
  machine.out_byte(pit_channel_2_port, 0x40);
  EXPECT_EQ(machine.speaker().state().divisor, 0x0040);
  // Control bytes for channels 0 and 1 leave channel 2 alone.
  machine.out_byte(pit_control_port, 0x36);
  EXPECT_TRUE(machine.speaker().state().counting);
}

TEST(Speaker, PortSixtyOneKeepsItsLowBitsAndReportsTheTimerOutput) {
  Machine machine;
  load_divisor(machine, 1000);  // period 1000 clocks: 838 us, high for the first half
  machine.out_byte(system_control_port, 0xF3);
  EXPECT_EQ(machine.in_byte(system_control_port) & 0xCF, 0x03) << "bits 4-7 are status";
  EXPECT_TRUE(machine.in_byte(system_control_port) & 0x20);
  machine.advance_nanoseconds(600'000);  // 716 clocks in: the low half
  EXPECT_FALSE(machine.in_byte(system_control_port) & 0x20);
  machine.advance_nanoseconds(300'000);  // 1074 clocks: high again
  EXPECT_TRUE(machine.in_byte(system_control_port) & 0x20);
}

TEST(Speaker, LatchedCountReadsLowThenHigh) {
  Machine machine;
  load_divisor(machine, 1000);
  machine.out_byte(system_control_port, 0x01);
  machine.advance_nanoseconds(100'000);      // 119 clocks: the count ran down by 238
  machine.out_byte(pit_control_port, 0x80);  // latch channel 2
  machine.advance_nanoseconds(100'000);
  const std::uint8_t low = machine.in_byte(pit_channel_2_port);
  const std::uint8_t high = machine.in_byte(pit_channel_2_port);
  EXPECT_EQ(make_word(high, low), 1000 - 238);
}

TEST(Speaker, RecordKeepsEveryChangeOnTheVirtualClockMergingOneInstant) {
  Machine machine;
  machine.speaker().clear_record();
  const std::uint64_t start = machine.now_picoseconds();
  load_divisor(machine, 3025);
  machine.out_byte(system_control_port, 0x03);
  machine.advance_nanoseconds(5'000'000);
  machine.out_byte(system_control_port, 0x03);  // no change of bit 0 or 1: not recorded
  load_divisor(machine, 3025);                  // a reload is a change
  machine.advance_nanoseconds(5'000'000);
  machine.out_byte(system_control_port, 0x01);
  const auto& changes = machine.speaker().record().changes;
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].at_picoseconds, start);
  EXPECT_TRUE(changes[0].state.sounding());
  EXPECT_EQ(changes[1].at_picoseconds, start + 5 * picoseconds_per_millisecond);
  EXPECT_EQ(changes[1].state.phase_origin_picoseconds, changes[1].at_picoseconds);
  EXPECT_EQ(changes[2].at_picoseconds, start + 10 * picoseconds_per_millisecond);
  EXPECT_TRUE(changes[2].state.gate);
  EXPECT_FALSE(changes[2].state.sounding());
}

TEST(SpeakerAudio, RendersTheToneAtTheTimerFrequencyAndSilenceAround) {
  Machine machine;
  machine.advance_nanoseconds(10'000'000);
  load_divisor(machine, 3025);  // 394.44 Hz
  machine.out_byte(system_control_port, 0x03);
  machine.advance_nanoseconds(200'000'000);
  machine.out_byte(system_control_port, 0x00);
  machine.advance_nanoseconds(50'000'000);
  const auto samples = render_speaker(machine.speaker().record(), machine.now_picoseconds());
  ASSERT_EQ(samples.size(), 48'000u * 260 / 1000);
  const std::size_t on = 480;
  const std::size_t off = on + 9'600;
  for (std::size_t index = 0; index < on - 40; ++index) ASSERT_EQ(samples[index], 0) << index;
  for (std::size_t index = off + 40; index < samples.size(); ++index) {
    ASSERT_EQ(samples[index], 0) << index;
  }
  EXPECT_NEAR(measured_hertz(samples, on, off), 1'193'182.0 / 3025, 0.05);
  const auto [low, high] = std::minmax_element(samples.begin() + on, samples.begin() + off);
  // The band-limited edges ring by up to 9% of their jump of twice the amplitude.
  EXPECT_GE(*high, speaker_tone_amplitude * 0.98);
  EXPECT_LE(*high, speaker_tone_amplitude * 1.2);
  EXPECT_LE(*low, -speaker_tone_amplitude * 0.98);
  EXPECT_GE(*low, -speaker_tone_amplitude * 1.2);
}

TEST(SpeakerAudio, RecordClearedMidToneKeepsThePhase) {
  Machine machine;
  load_divisor(machine, 3025);
  machine.out_byte(system_control_port, 0x03);
  const std::uint64_t loaded = machine.now_picoseconds();
  machine.advance_nanoseconds(7'300'000);
  machine.speaker().clear_record();
  machine.advance_nanoseconds(100'000'000);
  const auto samples = render_speaker(machine.speaker().record(), machine.now_picoseconds());
  EXPECT_NEAR(std::abs(samples[0]), speaker_tone_amplitude, speaker_tone_amplitude * 0.2)
      << "a tone already sounding starts at full level";
  const double origin =
      -static_cast<double>(machine.speaker().record().start_picoseconds - loaded) * 48 / 1e9;
  const double period = 3025.0 * 48'000 / 1'193'182;
  const std::vector<double> crossings = rising_crossings(samples, 40, samples.size());
  ASSERT_GT(crossings.size(), 30u);
  for (const double crossing : crossings) {
    const double periods = (crossing - origin) / period;
    EXPECT_NEAR(periods, std::round(periods), 0.001) << crossing;
  }
}

TEST(SpeakerAudio, NeedsBothBitsAndTheSquareWaveMode) {
  struct Case {
    std::uint8_t control_byte;
    std::uint8_t port_61h;
    bool audible;
  };
  const Case cases[] = {
      {0xB6, 0x03, true},  {0xB6, 0x01, false},
      {0xB6, 0x02, false}, {0xBE, 0x03, true},  // mode 7 is mode 3
      {0xB0, 0x03, false},                      // mode 0: no tone
  };
  for (const Case& c : cases) {
    Machine machine;
    machine.out_byte(pit_control_port, c.control_byte);
    machine.out_byte(pit_channel_2_port, 0x00);
    machine.out_byte(pit_channel_2_port, 0x10);
    machine.out_byte(system_control_port, c.port_61h);
    machine.advance_nanoseconds(20'000'000);
    const auto samples = render_speaker(machine.speaker().record(), machine.now_picoseconds());
    const bool audible = std::any_of(samples.begin(), samples.end(), [](auto s) { return s; });
    EXPECT_EQ(audible, c.audible) << std::hex << int{c.control_byte} << " " << int{c.port_61h};
  }
}

TEST(SpeakerAudio, RendersInPiecesAsInOne) {
  Machine machine;
  load_divisor(machine, 271);
  machine.out_byte(system_control_port, 0x03);
  machine.advance_nanoseconds(30'000'000);
  load_divisor(machine, 4000);
  machine.advance_nanoseconds(30'000'000);
  machine.out_byte(system_control_port, 0x00);
  machine.advance_nanoseconds(10'000'000);
  const auto whole = render_speaker(machine.speaker().record(), machine.now_picoseconds());
  SpeakerRenderer renderer(machine.speaker().record(), machine.now_picoseconds());
  std::vector<std::int16_t> pieces;
  std::vector<std::int16_t> piece(37);
  while (const std::size_t got = renderer.render(piece)) {
    pieces.insert(pieces.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
  }
  EXPECT_EQ(pieces, whole);
}

TEST(SpeakerAudio, WavFileIsSixteenBitMonoAtFortyEightKilohertz) {
  Machine machine;
  load_divisor(machine, 2712);
  machine.out_byte(system_control_port, 0x03);
  machine.advance_nanoseconds(100'000'000);
  const auto path = std::filesystem::temp_directory_path() /
                    ("doslayer_speaker_" +
                     std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".wav");
  std::string error;
  ASSERT_TRUE(write_speaker_wav(machine, path, &error)) << error;
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  std::filesystem::remove(path);
  ASSERT_EQ(bytes.size(), 44u + 4800 * 2);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(load_le32(&bytes[4]), 36u + 9600);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(load_le16(&bytes[20]), 1);  // PCM
  EXPECT_EQ(load_le16(&bytes[22]), 1);  // mono
  EXPECT_EQ(load_le32(&bytes[24]), 48000u);
  EXPECT_EQ(load_le32(&bytes[28]), 96000u);
  EXPECT_EQ(load_le16(&bytes[34]), 16);
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  EXPECT_EQ(load_le32(&bytes[40]), 9600u);
  const auto samples = render_speaker(machine.speaker().record(), machine.now_picoseconds());
  for (std::size_t index = 0; index < samples.size(); ++index) {
    ASSERT_EQ(static_cast<std::int16_t>(load_le16(&bytes[44 + index * 2])), samples[index]);
  }
}

TEST(SpeakerAudio, UnwritablePathIsReported) {
  Machine machine;
  std::string error;
  EXPECT_FALSE(write_speaker_wav(machine, "/nonexistent-folder/x.wav", &error));
  EXPECT_NE(error.find("x.wav"), std::string::npos);
}

TEST(BusySpin, StopsAtTheFirstComparisonAfterTheWordChanges) {
  Machine machine;
  const std::uint64_t cost = machine.cpu().cost_picoseconds(BusyLoop::delay_calibration);
  const std::uint16_t before = machine.read_word(bda::segment, bda::timer_ticks);
  const std::uint64_t tick_at = machine.clock().next_tick_picoseconds();
  const std::uint64_t passes = machine.spin_while_word_equals(
      BusyLoop::delay_calibration, bda::segment, bda::timer_ticks, before, ~0ULL);
  EXPECT_EQ(passes, (tick_at + cost - 1) / cost);
  EXPECT_EQ(machine.now_picoseconds(), passes * cost);
  EXPECT_EQ(machine.read_word(bda::segment, bda::timer_ticks), before + 1);
}

TEST(BusySpin, SeesAWordThatAScheduledEventWrites) {
  Machine machine;
  machine.schedule_at(1'000'000, [](Machine& m) { m.write_word(0x1000, 0, 7); });
  const std::uint64_t cost = machine.cpu().cost_picoseconds(BusyLoop::delay_inner);
  const std::uint64_t passes =
      machine.spin_while_word_equals(BusyLoop::delay_inner, 0x1000, 0, 0, ~0ULL);
  EXPECT_EQ(passes, (1'000'000'000 + cost - 1) / cost);
  EXPECT_EQ(machine.spin_while_word_equals(BusyLoop::delay_inner, 0x2000, 0, 0, 1000), 1000u)
      << "a word nothing changes spins to the limit";
}

TEST(BusySpin, InsideARunningEventStillEndsAtTheTick) {
  Machine machine;
  std::uint64_t passes = 0;
  const std::uint64_t tick_at = machine.clock().next_tick_picoseconds();
  // The second event at the same time waits in the queue while the first spins.
  machine.schedule_at(1, [&passes](Machine& m) {
    const std::uint16_t before = m.read_word(bda::segment, bda::timer_ticks);
    passes = m.spin_while_word_equals(BusyLoop::delay_calibration, bda::segment, bda::timer_ticks,
                                      before, ~0ULL);
  });
  bool second_ran = false;
  machine.schedule_at(1, [&second_ran](Machine&) { second_ran = true; });
  machine.advance_nanoseconds(1);
  const std::uint64_t cost = machine.cpu().cost_picoseconds(BusyLoop::delay_calibration);
  EXPECT_EQ(passes, (tick_at - 1'000 + cost - 1) / cost);
  EXPECT_TRUE(second_ran);
}

}  // namespace
}  // namespace doslayer::pc

namespace doslayer::pc {
namespace {

// A player that renders a record while it grows (as live sound does) hears exactly what the
// WAV writer renders of the finished record, at every step size: no seam, no lost edge.
TEST(SpeakerAudio, RenderingAGrowingRecordMatchesRenderingItWhole) {
  for (const std::uint64_t step_nanoseconds : {1'000'000ULL, 16'666'667ULL, 40'000'000ULL}) {
    Machine machine;
    SpeakerRenderer live(machine.speaker().record(), machine.now_picoseconds());
    std::vector<std::int16_t> heard;
    std::vector<std::int16_t> piece(4096);
    const auto play = [&] {
      live.extend_to(machine.now_picoseconds());
      for (;;) {
        const auto wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(piece.size(), live.final_samples() - live.rendered_samples()));
        const std::size_t count = live.render(std::span(piece).first(wanted));
        if (count == 0) break;
        heard.insert(heard.end(), piece.begin(),
                     piece.begin() + static_cast<std::ptrdiff_t>(count));
      }
    };
    // A sweep of divisors with the speaker on, a pause, and one more tone.
    machine.out_byte(system_control_port, 0x03);
    for (std::uint16_t divisor = 4000; divisor > 1000; divisor -= 250) {
      load_divisor(machine, divisor);
      for (std::uint64_t spent = 0; spent < 30'000'000; spent += step_nanoseconds) {
        machine.advance_nanoseconds(step_nanoseconds);
        play();
      }
    }
    machine.out_byte(system_control_port, 0x00);
    machine.advance_nanoseconds(100'000'000);
    play();
    const std::vector<std::int16_t> whole =
        render_speaker(machine.speaker().record(), machine.now_picoseconds());
    ASSERT_LE(heard.size(), whole.size());
    ASSERT_GT(heard.size(), whole.size() - 40);
    const auto [differs, _] = std::mismatch(heard.begin(), heard.end(), whole.begin());
    EXPECT_EQ(differs, heard.end()) << "with steps of " << step_nanoseconds
                                    << " ns, first at sample " << (differs - heard.begin());
  }
}

}  // namespace
}  // namespace doslayer::pc
