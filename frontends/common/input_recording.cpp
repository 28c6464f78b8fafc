#include "frontends/common/input_recording.hpp"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "pc/bios/keyboard_bios.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "pc/bios/video_bios.hpp"
#include "pc/core/bios_data_area.hpp"
#include "pc/core/clock.hpp"
#include "pc/core/code_page_437.hpp"

namespace doslayer::frontends {
namespace {

namespace bda = pc::bios_data_area;

constexpr const char* header = "doslayer-recording 2";

struct Checksum {
  std::uint64_t value = 14695981039346656037ULL;
  void add(std::uint8_t byte) {
    value ^= byte;
    value *= 1099511628211ULL;
  }
};

// The displayed page's rows as UTF-8 text, for a report.
std::string screen_text(pc::Machine& machine) {
  pc::VideoBios& bios = machine.video_bios();
  const int columns = bios.columns() == 0 ? 80 : bios.columns();
  const int rows = bios.rows() == 0 ? 25 : bios.rows();
  std::string text;
  for (int row = 0; row < rows; ++row) {
    std::string bytes;
    for (int column = 0; column < columns; ++column) {
      const auto offset =
          static_cast<std::uint16_t>(bios.display_offset() + (row * columns + column) * 2);
      bytes += static_cast<char>(machine.read_byte(bios.display_segment(), offset));
    }
    text += pc::code_page_437_to_utf8(bytes) + "\n";
  }
  return text;
}

}  // namespace

std::uint64_t screen_checksum(pc::Machine& machine) {
  pc::VideoBios& bios = machine.video_bios();
  const int columns = bios.columns() == 0 ? 80 : bios.columns();
  const int rows = bios.rows() == 0 ? 25 : bios.rows();
  Checksum checksum;
  checksum.add(bios.mode());
  checksum.add(static_cast<std::uint8_t>(rows));
  checksum.add(static_cast<std::uint8_t>(columns));
  // Straight from the video window, as a front-end reads it, so that no memory access of the
  // program is counted.
  const std::span<const std::uint8_t> memory = std::as_const(machine).video_memory();
  const std::uint32_t start = pc::linear_address(bios.display_segment(), 0) + bios.display_offset();
  for (int cell = 0; cell < rows * columns * 2; ++cell) {
    const std::uint32_t linear = start + static_cast<std::uint32_t>(cell);
    const bool inside = linear >= machine.video_window_start() &&
                        linear - machine.video_window_start() < memory.size();
    checksum.add(inside ? memory[linear - machine.video_window_start()] : 0xFF);
  }
  return checksum.value;
}

// ---- recording ----

RecordingFrontEnd::RecordingFrontEnd(std::unique_ptr<SessionFrontEnd> inner,
                                     const std::string& path)
    : inner_(std::move(inner)), file_(std::fopen(path.c_str(), "w")) {
  if (file_ == nullptr) {
    throw std::runtime_error("--record=" + path + ": cannot be written (" + std::strerror(errno) +
                             ")");
  }
  std::fprintf(file_, "%s\n", header);
}

RecordingFrontEnd::~RecordingFrontEnd() {
  std::fclose(file_);
}

void RecordingFrontEnd::line(std::uint64_t at_picoseconds, const std::string& event) {
  std::fprintf(file_, "%" PRIu64 " %s\n", at_picoseconds, event.c_str());
  std::fflush(file_);
}

RecordingFrontEnd::InputState RecordingFrontEnd::input_state(pc::Machine& machine) {
  InputState state;
  state.shift = machine.keyboard().shift_flags();
  state.held = machine.keyboard().held_keys();
  state.right = machine.read_byte(bda::segment, bda::keyboard_status_3);
  if (const pc::MouseDriver* mouse = machine.mouse_driver()) {
    state.has_mouse = true;
    state.mouse_x = mouse->x();
    state.mouse_y = mouse->y();
    state.mouse_buttons = mouse->buttons();
  }
  return state;
}

void RecordingFrontEnd::open(pc::Machine& machine) {
  inner_->open(machine);
  machine_ = &machine;
  machine.attach(this);
  // A live front-end set the DOS clock from the host's: the replay starts from the same.
  const pc::DosDate date = machine.clock().date();
  const pc::TimeOfDay time_of_day = machine.clock().time();
  char text[96];
  std::snprintf(text, sizeof text, "clock %04d %02d %02d %02d %02d %02d %02d", date.year,
                date.month, date.day, time_of_day.hour, time_of_day.minute, time_of_day.second,
                time_of_day.hundredths);
  line(machine.now_picoseconds(), text);
}

void RecordingFrontEnd::close(pc::Machine& machine) noexcept {
  if (machine.front_end() == this) machine.attach(nullptr);
  machine_ = nullptr;
  inner_->close(machine);
  std::fflush(file_);
}

void RecordingFrontEnd::present(pc::Machine& machine) {
  inner_->present(machine);
}

std::optional<DisplayCells> RecordingFrontEnd::display_cells() {
  const std::optional<DisplayCells> cells = inner_->display_cells();
  char text[48];
  std::snprintf(text, sizeof text, "display %d %d", cells ? cells->columns : 0,
                cells ? cells->rows : 0);
  line(machine_ != nullptr ? machine_->now_picoseconds() : 0, text);
  return cells;
}

void RecordingFrontEnd::deliver_input(pc::Machine& machine) {
  const std::uint64_t delivery = ++deliveries_;
  const InputState before = input_state(machine);
  pc::KeyboardBios& keyboard = machine.keyboard();
  keyboard.set_type_observer([this, &machine, delivery](pc::Keystroke key) {
    char text[48];
    std::snprintf(text, sizeof text, "key %" PRIu64 " %02X %02X", delivery, key.scan_code,
                  key.character);
    line(machine.now_picoseconds(), text);
    input_since_check_ = true;
  });
  struct StopObserving {
    pc::KeyboardBios& keyboard;
    ~StopObserving() { keyboard.set_type_observer({}); }
  } stop{keyboard};
  inner_->deliver_input(machine);
  const InputState after = input_state(machine);
  char text[80];
  if (after.shift != before.shift || after.held != before.held || after.right != before.right) {
    std::snprintf(text, sizeof text, "shift %" PRIu64 " %02X %02X %02X", delivery, after.shift,
                  after.held, after.right);
    line(machine.now_picoseconds(), text);
    input_since_check_ = true;
  }
  if (after.has_mouse && (after.mouse_x != before.mouse_x || after.mouse_y != before.mouse_y ||
                          after.mouse_buttons != before.mouse_buttons)) {
    std::snprintf(text, sizeof text, "mouse %" PRIu64 " %u %u %u", delivery, after.mouse_x,
                  after.mouse_y, after.mouse_buttons);
    line(machine.now_picoseconds(), text);
    input_since_check_ = true;
  }
}

void RecordingFrontEnd::wait_for_input(pc::Machine& machine, std::chrono::nanoseconds timeout) {
  const std::uint64_t checksum = screen_checksum(machine);
  if (input_since_check_ || checksum != last_checksum_) {
    char text[64];
    std::snprintf(text, sizeof text, "screen %016" PRIx64, checksum);
    line(machine.now_picoseconds(), text);
    last_checksum_ = checksum;
    input_since_check_ = false;
  }
  inner_->wait_for_input(machine, timeout);
}

void RecordingFrontEnd::caught_up(pc::Machine& machine, std::uint64_t from_picoseconds) {
  line(from_picoseconds, "catchup " + std::to_string(machine.now_picoseconds()));
  inner_->caught_up(machine, from_picoseconds);
}

// ---- replay ----

ReplayFrontEnd::ReplayFrontEnd(std::unique_ptr<SessionFrontEnd> inner, const std::string& path)
    : inner_(std::move(inner)), path_(path) {
  std::ifstream file(path);
  if (!file) {
    throw std::runtime_error("--replay=" + path + ": cannot be read (" + std::strerror(errno) +
                             ")");
  }
  std::string text;
  std::size_t number = 0;
  const auto malformed = [&](const std::string& why) {
    return std::runtime_error("--replay=" + path + ":" + std::to_string(number) + ": " + why);
  };
  while (std::getline(file, text)) {
    ++number;
    if (number == 1) {
      if (text != header) throw malformed("not a doslayer recording (version 2)");
      continue;
    }
    if (text.empty()) continue;
    std::istringstream words(text);
    Event event;
    event.line = number;
    std::string kind;
    if (!(words >> event.at_picoseconds >> kind)) throw malformed("not an event: " + text);
    // The base of each value, by kind.
    std::string_view bases;
    if (kind == "key") {
      event.kind = Kind::key;
      bases = "dxx";
    } else if (kind == "shift") {
      event.kind = Kind::shift;
      bases = "dxxx";
    } else if (kind == "mouse") {
      event.kind = Kind::mouse;
      bases = "dddd";
    } else if (kind == "screen") {
      event.kind = Kind::screen;
      bases = "x";
    } else if (kind == "catchup") {
      event.kind = Kind::catch_up;
      bases = "d";
    } else if (kind == "clock") {
      event.kind = Kind::clock;
      bases = "ddddddd";
    } else if (kind == "display") {
      event.kind = Kind::display;
      bases = "dd";
    } else {
      throw malformed("unknown event '" + kind + "'");
    }
    for (std::size_t i = 0; i < bases.size(); ++i) {
      std::string value;
      if (!(words >> value)) throw malformed("the event lacks a value: " + text);
      char* end = nullptr;
      event.values[i] = std::strtoull(value.c_str(), &end, bases[i] == 'x' ? 16 : 10);
      if (end == value.c_str() || *end != '\0') throw malformed("not a number: " + value);
    }
    switch (event.kind) {
      case Kind::screen:
      case Kind::catch_up:
        waits_.push_back(event);
        break;
      case Kind::clock:
        clock_ = event;
        break;
      case Kind::display:
        displays_.push_back(event);
        break;
      default:
        if (!inputs_.empty() && event.values[0] < inputs_.back().values[0]) {
          throw malformed("the deliveries go back");
        }
        inputs_.push_back(event);
        break;
    }
  }
  if (number == 0) throw malformed("empty");
}

ReplayFrontEnd::~ReplayFrontEnd() = default;

void ReplayFrontEnd::open(pc::Machine& machine) {
  if (clock_) {
    // The date and time the recorded run started with, set before the script starts.
    const auto value = [this](int index) { return static_cast<int>(clock_->values[index]); };
    if (!machine.clock().set_date({value(0), value(1), value(2)}) ||
        !machine.clock().set_time({value(3), value(4), value(5), value(6)})) {
      throw std::runtime_error("--replay=" + path_ + ":" + std::to_string(clock_->line) +
                               ": not a date and time");
    }
  }
  inner_->open(machine);
  machine.attach(this);
  machine.set_catch_up_planner([this, &machine](std::uint64_t now, bool in_idle) {
    return plan_catch_up(machine, now, in_idle);
  });
  // The recording's input comes by delivery, not as scheduled events; while it holds more, a
  // wait for a key must not count as one no key can end (the input stall). An event that does
  // nothing, a little after the recording's last moment, keeps such waits going until then.
  std::uint64_t last_picoseconds = 0;
  for (const std::vector<Event>* events : {&inputs_, &waits_}) {
    for (const Event& event : *events) {
      last_picoseconds = std::max(last_picoseconds, event.at_picoseconds);
    }
  }
  if (!inputs_.empty()) {
    keep_waiting_event_ =
        machine.schedule_at(last_picoseconds / 1000 + keep_waiting_nanoseconds, [] {});
  }
}

void ReplayFrontEnd::close(pc::Machine& machine) noexcept {
  if (keep_waiting_event_) machine.cancel_event(*keep_waiting_event_);
  keep_waiting_event_.reset();
  machine.set_catch_up_planner({});
  if (machine.front_end() == this) machine.attach(nullptr);
  inner_->close(machine);
}

void ReplayFrontEnd::present(pc::Machine& machine) {
  inner_->present(machine);
}

std::optional<DisplayCells> ReplayFrontEnd::display_cells() {
  if (next_display_ >= displays_.size()) return inner_->display_cells();
  const Event& answer = displays_[next_display_++];
  if (answer.values[0] == 0 && answer.values[1] == 0) return std::nullopt;
  return DisplayCells{static_cast<int>(answer.values[0]), static_cast<int>(answer.values[1])};
}

void ReplayFrontEnd::deliver_input(pc::Machine& machine) {
  deliver(machine);
  inner_->deliver_input(machine);
}

void ReplayFrontEnd::wait_for_input(pc::Machine& machine, std::chrono::nanoseconds timeout) {
  inner_->wait_for_input(machine, timeout);
}

void ReplayFrontEnd::deliver(pc::Machine& machine) {
  const std::uint64_t delivery = ++deliveries_;
  while (next_input_ < inputs_.size() && inputs_[next_input_].values[0] <= delivery) {
    const Event& event = inputs_[next_input_++];
    if (difference_.empty() && event.at_picoseconds != machine.now_picoseconds()) {
      char text[128];
      std::snprintf(text, sizeof text, "the input was delivered at another time (here at %.3f ms)",
                    static_cast<double>(machine.now_picoseconds()) / 1e9);
      differ(event, text, machine);
    }
    switch (event.kind) {
      case Kind::key:
        machine.keyboard().type(pc::Keystroke{static_cast<std::uint8_t>(event.values[1]),
                                              static_cast<std::uint8_t>(event.values[2])});
        break;
      case Kind::shift: {
        pc::KeyboardBios& keyboard = machine.keyboard();
        keyboard.set_shift_flags(static_cast<std::uint8_t>(event.values[1]));
        keyboard.set_held_keys(static_cast<std::uint8_t>(event.values[2]));
        keyboard.set_right_keys((event.values[3] & 0x04) != 0, (event.values[3] & 0x08) != 0);
        break;
      }
      case Kind::mouse:
        if (pc::MouseDriver* mouse = machine.mouse_driver()) {
          mouse->set_position(static_cast<int>(event.values[1]), static_cast<int>(event.values[2]));
          mouse->set_buttons(static_cast<std::uint8_t>(event.values[3]));
        }
        break;
      default:
        break;
    }
  }
}

void ReplayFrontEnd::differ(const Event& event, const std::string& what, pc::Machine& machine) {
  char where[160];
  std::snprintf(where, sizeof where,
                "at %.3f ms (%s line %zu): ", static_cast<double>(event.at_picoseconds) / 1e9,
                path_.c_str(), event.line);
  difference_ = where + what + "; the replayed screen:\n" + screen_text(machine);
}

std::optional<std::uint64_t> ReplayFrontEnd::plan_catch_up(pc::Machine& machine, std::uint64_t now,
                                                           bool in_idle) {
  if (!difference_.empty()) return std::nullopt;
  bool delivered = !in_idle;
  while (next_wait_ < waits_.size()) {
    const Event& wait = waits_[next_wait_];
    if (wait.at_picoseconds != now || (wait.kind == Kind::screen && !in_idle)) {
      char text[128];
      std::snprintf(text, sizeof text, "the recorded run waited here, the program %s at %.3f ms",
                    in_idle ? "waits" : "delays", static_cast<double>(now) / 1e9);
      differ(wait, text, machine);
      return std::nullopt;
    }
    ++next_wait_;
    if (wait.kind == Kind::catch_up) {
      if (!delivered) deliver(machine);  // the delivery the live idle made before catching up
      return std::max<std::uint64_t>(wait.values[0], now);
    }
    ++screens_compared_;
    const std::uint64_t checksum = screen_checksum(machine);
    if (checksum != wait.values[0]) {
      char text[128];
      std::snprintf(text, sizeof text,
                    "the screen differs (recorded %016" PRIx64 ", replayed %016" PRIx64 ")",
                    wait.values[0], checksum);
      differ(wait, text, machine);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string ReplayFrontEnd::problem() const {
  if (!difference_.empty()) return "replay: the first difference is " + difference_;
  const Event* next = nullptr;
  if (next_input_ < inputs_.size()) next = &inputs_[next_input_];
  if (next_wait_ < waits_.size() && (next == nullptr || waits_[next_wait_].line < next->line)) {
    next = &waits_[next_wait_];
  }
  if (next != nullptr) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "replay: the run ended before the recording did: its next event is at %.3f "
                  "ms (%s line %zu)",
                  static_cast<double>(next->at_picoseconds) / 1e9, path_.c_str(), next->line);
    return text;
  }
  return {};
}

std::string ReplayFrontEnd::summary() const {
  return "replay of " + path_ + ": " + std::to_string(inputs_.size()) + " input events and " +
         std::to_string(screens_compared_) + " screens as recorded, no difference";
}

}  // namespace doslayer::frontends
