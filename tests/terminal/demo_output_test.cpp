// The demo walk-through (tests/demo/demo_test.lua) with the terminal front-end on a recording
// terminal: each screen the demo shows for a step of the walk-through goes out in about the
// bytes of one update from the screen before, however many routine calls draw it. (A
// front-end that presented after every call sent each screen as dozens of partial frames.)
// Time is the emulated clock's: the machine is not live, so the run is deterministic.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fake_terminal.hpp"
#include "frontends/terminal/terminal_front_end.hpp"
#include "hosts/lua/lua_host.hpp"
#include "program/program.hpp"

namespace doslayer::frontends::terminal {
namespace {

namespace fs = std::filesystem;
using testing::FakeTerminal;

// Stands between the machine and the front-end and notes, for every frame the front-end is
// offered, when it was, what the screen was and how many bytes went out.
class Recorder final : public pc::FrontEnd {
 public:
  struct Frame {
    std::uint64_t at_picoseconds = 0;
    ScreenFrame screen;
    std::size_t bytes = 0;
  };

  Recorder(TerminalFrontEnd& front_end, FakeTerminal& terminal)
      : front_end_(front_end), terminal_(terminal) {}
  void present(pc::Machine& machine) override {
    const std::size_t before = terminal_.output.size();
    front_end_.present(machine);
    frames.push_back({machine.now_picoseconds(), TerminalFrontEnd::capture_frame(machine),
                      terminal_.output.size() - before});
  }
  void deliver_input(pc::Machine& machine) override { front_end_.deliver_input(machine); }
  std::vector<Frame> frames;

 private:
  TerminalFrontEnd& front_end_;
  FakeTerminal& terminal_;
};

// The bytes of one update from `from` (nothing: a blank terminal) to `to`.
std::size_t single_update_bytes(const ScreenFrame* from, const ScreenFrame& to, TerminalSize size) {
  ScreenRenderer renderer(ColourDepth::sixteen);
  std::string out;
  if (from != nullptr) renderer.render(*from, size, out);
  out.clear();
  renderer.render(to, size, out);
  return out.size();
}

TEST(DemoInTheTerminal, EachScreenGoesOutInAboutOneUpdate) {
  const fs::path work =
      fs::temp_directory_path() / ("doslayer-demo-output-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work / "c");
  fs::copy(fs::path(DOSLAYER_SOURCE_DIR) / "demo" / "files", work / "files",
           fs::copy_options::recursive);

  Program program(pc::MachineConfig{.drives = {{'C', work / "c"}, {'D', work / "files"}}});
  pc::Machine& machine = program.machine();
  lua::LuaHost lua_host(program);
  auto device = std::make_unique<FakeTerminal>();
  FakeTerminal& terminal = *device;
  TerminalFrontEnd front_end(std::move(device),
                             {.colour_depth = ColourDepth::sixteen, .live = false});
  front_end.open(machine);
  Recorder recorder(front_end, terminal);
  machine.attach(&recorder);
  const std::uint64_t start = machine.now_picoseconds();
  const lua::RunOutcome outcome = lua_host.run_file(
      (fs::path(DOSLAYER_SOURCE_DIR) / "tests" / "demo" / "demo_test.lua").string());
  machine.attach(nullptr);
  front_end.close(machine);
  fs::remove_all(work);
  ASSERT_EQ(outcome.exit_status, 0) << outcome.error;

  // The walk-through takes a step each second of virtual time; a step's keys come 50 ms or
  // more apart and the demo answers each within a few milliseconds. A screen is a frame the
  // terminal went on showing for 5 ms or more, or the last of a second: drawing one takes
  // many routine calls microseconds apart, and a frame shown in the middle of that is a
  // partial frame that does not last. Each second's bytes against the bytes of one update
  // per screen shown in it, each from the screen before.
  constexpr std::uint64_t second = 1'000'000'000'000ULL;
  constexpr std::uint64_t lasting = 5'000'000'000ULL;
  const TerminalSize size = terminal.terminal_size;
  const auto& frames = recorder.frames;
  const ScreenFrame* shown = nullptr;
  std::size_t index = 0;
  int screens = 0;
  for (std::uint64_t window = 0; index < frames.size(); ++window) {
    const std::uint64_t end = start + (window + 1) * second;
    std::size_t sent = 0;
    std::size_t single = 0;
    const ScreenFrame* last = shown;
    for (; index < frames.size() && frames[index].at_picoseconds < end; ++index) {
      sent += frames[index].bytes;
      last = &frames[index].screen;
      const bool last_of_second =
          index + 1 == frames.size() || frames[index + 1].at_picoseconds >= end;
      const bool lasted =
          index + 1 < frames.size() &&
          frames[index + 1].at_picoseconds - frames[index].at_picoseconds >= lasting;
      if ((lasted || last_of_second) && (shown == nullptr || *last != *shown)) {
        single += single_update_bytes(shown, *last, size);
        shown = last;
        ++screens;
      }
    }
    EXPECT_LE(static_cast<double>(sent), 1.1 * static_cast<double>(single))
        << "second " << window << ": " << sent << " bytes sent, " << single
        << " in one update per screen";
    if (single > 0) {
      std::printf("second %2llu: %6zu bytes sent, %6zu in one update per screen (%.2fx)\n",
                  static_cast<unsigned long long>(window), sent, single,
                  static_cast<double>(sent) / static_cast<double>(single));
    }
  }
  EXPECT_GT(screens, 30) << "the walk-through shows its screens";
}

}  // namespace
}  // namespace doslayer::frontends::terminal
