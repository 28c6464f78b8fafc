// Turning a live run into a test. A recording (`doslayer run --record=FILE`) keeps what makes a
// live run differ from a headless one: every key (scan code and character), shift-state
// change (0040:0017, 0040:0018, 0040:0096) and mouse change (position in virtual pixels,
// buttons) that the live front-end delivered, at the virtual time it was delivered; every time
// the live machine's clock caught up with real time (in each idle, and before each delay),
// with where it moved; and the DOS clock at the start. It also keeps the checksum of the screen
// each time the program starts to wait for input after input came or the screen changed. A replay
// (`--replay=FILE`) feeds the same input at the same virtual times to a (headless) run and makes
// each idle and catch-up move the clock as the live run's did, so the run follows the same virtual
// timeline, and compares the screen at every recorded wait; it reports the first point where the
// screen (or the timeline) differs.
//
// Input goes by delivery: every time the front-end is asked to deliver input counts (and in
// the live run so does the delivery of each idle), and the replay hands each recorded input
// over at the delivery of the same number, so a key the live run delivered at the start of an
// idle reaches the replayed program at that idle too, not in the middle of the routine before.
//
// The file is text, one event a line, the virtual time in picoseconds first:
//   doslayer-recording 2
//   <ps> clock <year> <month> <day> <hour> <minute> <second> <hundredths>   (the DOS clock at
//        the start: a live front-end sets it from the host's, the replay sets it the same)
//   <ps> key <delivery> <scan code hex> <character hex>
//   <ps> shift <delivery> <0017 hex> <0018 hex> <0096 hex>
//   <ps> mouse <delivery> <x> <y> <buttons>
//   <ps> screen <checksum hex>               (the program starts to wait)
//   <ps> catchup <ps the clock moved to>
//   <ps> display <columns> <rows>            (what the display's size was when the program
//        asked, pc.display; 0 0 for none)
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/common/front_end_registry.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::frontends {

// A checksum (64-bit FNV-1a) of what the display shows: the mode, the rows and columns, and
// every character and attribute byte of the displayed page.
std::uint64_t screen_checksum(pc::Machine& machine);

// A front-end that records what another delivers. Throws std::runtime_error when the file
// cannot be written.
class RecordingFrontEnd final : public SessionFrontEnd {
 public:
  RecordingFrontEnd(std::unique_ptr<SessionFrontEnd> inner, const std::string& path);
  ~RecordingFrontEnd() override;
  RecordingFrontEnd(const RecordingFrontEnd&) = delete;
  RecordingFrontEnd& operator=(const RecordingFrontEnd&) = delete;

  void open(pc::Machine& machine) override;
  void close(pc::Machine& machine) noexcept override;
  void present(pc::Machine& machine) override;
  void deliver_input(pc::Machine& machine) override;
  void wait_for_input(pc::Machine& machine, std::chrono::nanoseconds timeout) override;
  void caught_up(pc::Machine& machine, std::uint64_t from_picoseconds) override;
  // The inner front-end's answer, recorded ("display"), so the replay gives the same.
  std::optional<DisplayCells> display_cells() override;

 private:
  struct InputState {
    std::uint8_t shift = 0;
    std::uint8_t held = 0;
    std::uint8_t right = 0;
    std::uint16_t mouse_x = 0;
    std::uint16_t mouse_y = 0;
    std::uint8_t mouse_buttons = 0;
    bool has_mouse = false;
  };
  static InputState input_state(pc::Machine& machine);
  void line(std::uint64_t at_picoseconds, const std::string& event);

  std::unique_ptr<SessionFrontEnd> inner_;
  pc::Machine* machine_ = nullptr;  // while open
  std::FILE* file_ = nullptr;
  std::uint64_t deliveries_ = 0;
  bool input_since_check_ = true;
  std::optional<std::uint64_t> last_checksum_;
};

// A front-end that replays a recording through another (the headless one, normally).
class ReplayFrontEnd final : public SessionFrontEnd {
 public:
  // Reads the recording. Throws std::runtime_error for a file that cannot be read or a line
  // that is not an event (naming the line).
  ReplayFrontEnd(std::unique_ptr<SessionFrontEnd> inner, const std::string& path);
  ~ReplayFrontEnd() override;
  ReplayFrontEnd(const ReplayFrontEnd&) = delete;
  ReplayFrontEnd& operator=(const ReplayFrontEnd&) = delete;

  // Sets the recorded start and takes over the machine's idles.
  void open(pc::Machine& machine) override;
  void close(pc::Machine& machine) noexcept override;
  void present(pc::Machine& machine) override;
  void deliver_input(pc::Machine& machine) override;
  void wait_for_input(pc::Machine& machine, std::chrono::nanoseconds timeout) override;
  // The answers the recording holds, in their order; then the inner front-end's.
  std::optional<DisplayCells> display_cells() override;

  // After the run: empty when every screen matched and the run went as far as the recording,
  // else what went wrong first (with the screen as the replay shows it).
  std::string problem() const;
  // A one-line summary of what was replayed.
  std::string summary() const;

 private:
  enum class Kind : std::uint8_t { key, shift, mouse, screen, catch_up, clock, display };
  struct Event {
    std::uint64_t at_picoseconds = 0;
    Kind kind = Kind::key;
    std::uint64_t values[7] = {};
    std::size_t line = 0;
  };
  // One delivery: hands over the inputs recorded for it.
  void deliver(pc::Machine& machine);
  // Where the catch-up (or idle) that begins now moves the clock, comparing the screen
  // recorded for now on the way.
  std::optional<std::uint64_t> plan_catch_up(pc::Machine& machine, std::uint64_t now, bool in_idle);
  void differ(const Event& event, const std::string& what, pc::Machine& machine);

  std::unique_ptr<SessionFrontEnd> inner_;
  std::string path_;
  std::vector<Event> inputs_;  // keys, shifts, mouse changes, in delivery order
  std::vector<Event> waits_;   // screens and catch-ups, in the order they were recorded
  std::optional<Event> clock_;
  std::vector<Event> displays_;  // the display's answers, in the order they were asked
  // The event that keeps the program's waits for keys going while the recording holds input.
  std::optional<std::uint64_t> keep_waiting_event_;
  static constexpr std::uint64_t keep_waiting_nanoseconds = 10'000'000'000;
  std::size_t next_display_ = 0;
  std::uint64_t deliveries_ = 0;
  std::size_t next_input_ = 0;
  std::size_t next_wait_ = 0;
  std::size_t screens_compared_ = 0;
  std::string difference_;
};

}  // namespace doslayer::frontends
