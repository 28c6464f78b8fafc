#include "pc/core/board.hpp"

#include <algorithm>
#include <cstring>
#include <thread>

#include "pc/core/clock.hpp"

namespace doslayer::pc {

namespace {
constexpr std::uint8_t open_bus = 0xFF;
constexpr std::uint32_t bios_data_start = 0x400;
constexpr std::uint32_t bios_data_end = 0x500;
constexpr std::uint32_t video_storage_bytes = 32 * 1024;
constexpr std::uint32_t option_rom_start = static_cast<std::uint32_t>(option_rom_segment) << 4;
}  // namespace

Board::Board(AdapterProfile adapter, const CpuProfile& cpu)
    : adapter_(adapter), cpu_(cpu), initial_cpu_(cpu), video_storage_(video_storage_bytes, 0) {}

Board::~Board() = default;

void Board::reset_board() {
  for (auto& page : ram_pages_) {
    if (page) spare_ram_pages_.push_back(std::move(page));
  }
  std::fill(video_storage_.begin(), video_storage_.end(), std::uint8_t{0});
  option_rom_.clear();
  video_memory_ = {};
  video_window_start_ = 0;
  counters_ = {};
  now_picoseconds_ = 0;
  next_sequence_ = 0;
  events_.clear();
  deferred_events_.clear();
  live_ = false;
  virtual_origin_picoseconds_ = 0;
  next_pace_picoseconds_ = 0;
  last_frame_picoseconds_ = 0;
  presentation_holds_ = 0;
  frame_held_ = false;
  cpu_ = initial_cpu_;
  clock_.reset();
}

void Board::start_clock() {
  clock_ = std::make_unique<Clock>(*this);
}

std::uint8_t Board::read_port(std::uint16_t /*port*/) {
  return open_bus;
}

void Board::write_port(std::uint16_t /*port*/, std::uint8_t /*value*/) {}

void Board::dispatch_interrupt(std::uint8_t /*number*/, Registers& /*registers*/) {}

std::uint8_t Board::in_byte(std::uint16_t port) {
  return read_port(port);
}

void Board::out_byte(std::uint16_t port, std::uint8_t value) {
  write_port(port, value);
}

void Board::attach_display(BoardDisplay* display) {
  display_ = display;
  last_frame_picoseconds_ = now_picoseconds_;
  last_frame_real_ = std::chrono::steady_clock::now();
}

void Board::set_video_window(std::uint32_t start, std::uint32_t size) {
  video_window_start_ = start;
  video_memory_ = std::span<std::uint8_t>(video_storage_).first(size);
}

std::unique_ptr<std::uint8_t[]> Board::new_ram_page() {
  if (spare_ram_pages_.empty()) return std::make_unique<std::uint8_t[]>(ram_page_bytes);
  std::unique_ptr<std::uint8_t[]> page = std::move(spare_ram_pages_.back());
  spare_ram_pages_.pop_back();
  std::fill_n(page.get(), ram_page_bytes, std::uint8_t{0});
  return page;
}

std::uint8_t* Board::locate(std::uint32_t linear) {
  if (linear < conventional_memory_bytes) {
    std::unique_ptr<std::uint8_t[]>& page = ram_pages_[linear / ram_page_bytes];
    if (!page) page = new_ram_page();
    return &page[linear % ram_page_bytes];
  }
  if (linear >= video_window_start_ && linear - video_window_start_ < video_memory_.size()) {
    return &video_memory_[linear - video_window_start_];
  }
  return nullptr;
}

const std::uint8_t* Board::locate_for_read(std::uint32_t linear) const {
  static constexpr std::uint8_t unwritten_ram = 0;
  if (linear < conventional_memory_bytes) {
    const std::unique_ptr<std::uint8_t[]>& page = ram_pages_[linear / ram_page_bytes];
    return page ? &page[linear % ram_page_bytes] : &unwritten_ram;
  }
  if (linear >= video_window_start_ && linear - video_window_start_ < video_memory_.size()) {
    return &video_memory_[linear - video_window_start_];
  }
  if (linear >= option_rom_start && linear - option_rom_start < option_rom_.size()) {
    return &option_rom_[linear - option_rom_start];
  }
  return nullptr;
}

std::uint8_t Board::read_byte(std::uint16_t segment, std::uint16_t offset) {
  const std::uint8_t* byte = locate_for_read(linear_address(segment, offset));
  if (byte == nullptr) {
    ++counters_.refused_reads;
    return open_bus;
  }
  return *byte;
}

void Board::write_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  const std::uint32_t linear = linear_address(segment, offset);
  std::uint8_t* byte = locate(linear);
  if (byte == nullptr) {
    ++counters_.refused_writes;
    return;
  }
  if (linear >= bios_data_start && linear < bios_data_end) {
    ++counters_.bios_data_writes;
  } else if (linear < conventional_memory_bytes) {
    ++counters_.conventional_writes;
  } else {
    ++counters_.video_writes;
  }
  *byte = value;
}

std::uint16_t Board::read_word(std::uint16_t segment, std::uint16_t offset) {
  const std::uint8_t low = read_byte(segment, offset);
  const std::uint8_t high = read_byte(segment, static_cast<std::uint16_t>(offset + 1));
  return make_word(high, low);
}

void Board::write_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  write_byte(segment, offset, low_byte(value));
  write_byte(segment, static_cast<std::uint16_t>(offset + 1), high_byte(value));
}

std::uint32_t Board::read_dword(std::uint16_t segment, std::uint16_t offset) {
  const std::uint32_t low = read_word(segment, offset);
  const std::uint32_t high = read_word(segment, static_cast<std::uint16_t>(offset + 2));
  return low | (high << 16);
}

void Board::write_dword(std::uint16_t segment, std::uint16_t offset, std::uint32_t value) {
  write_word(segment, offset, static_cast<std::uint16_t>(value & 0xFFFF));
  write_word(segment, static_cast<std::uint16_t>(offset + 2),
             static_cast<std::uint16_t>(value >> 16));
}

std::size_t Board::ram_run(std::uint16_t segment, std::uint16_t offset, std::size_t wanted) const {
  const std::uint32_t linear = linear_address(segment, offset);
  if (linear >= conventional_memory_bytes ||
      (linear < bios_data_end && linear + wanted > bios_data_start)) {
    return 0;
  }
  const std::size_t to_wrap = 0x10000 - static_cast<std::size_t>(offset);
  const std::size_t to_page_end = ram_page_bytes - linear % ram_page_bytes;
  return std::min({wanted, to_wrap, to_page_end});
}

void Board::read_block(std::uint16_t segment, std::uint16_t offset, std::span<std::uint8_t> out) {
  // A run of plain RAM within one page and one segment at a time is copied whole; anything
  // else (the BIOS data area, video memory, the ROM, the segment's wrap) byte by byte, as
  // read_byte reads it.
  for (std::size_t index = 0; index < out.size();) {
    const auto at = static_cast<std::uint16_t>(offset + index);
    if (const std::size_t run = ram_run(segment, at, out.size() - index); run > 0) {
      const std::uint32_t linear = linear_address(segment, at);
      const std::unique_ptr<std::uint8_t[]>& page = ram_pages_[linear / ram_page_bytes];
      if (page) {
        std::memcpy(out.data() + index, &page[linear % ram_page_bytes], run);
      } else {
        std::memset(out.data() + index, 0, run);
      }
      index += run;
      continue;
    }
    out[index] = read_byte(segment, at);
    ++index;
  }
}

void Board::write_block(std::uint16_t segment, std::uint16_t offset,
                        std::span<const std::uint8_t> bytes) {
  for (std::size_t index = 0; index < bytes.size();) {
    const auto at = static_cast<std::uint16_t>(offset + index);
    if (const std::size_t run = ram_run(segment, at, bytes.size() - index); run > 0) {
      std::memcpy(locate(linear_address(segment, at)), bytes.data() + index, run);
      counters_.conventional_writes += run;
      index += run;
      continue;
    }
    write_byte(segment, at, bytes[index]);
    ++index;
  }
}

bool Board::is_video_memory(std::uint16_t segment, std::uint16_t offset) const {
  const std::uint32_t linear = linear_address(segment, offset);
  return linear >= video_window_start_ && linear - video_window_start_ < video_memory_.size();
}

std::span<std::uint8_t> Board::video_span(std::uint16_t segment, std::uint16_t offset,
                                          std::uint32_t length) {
  if (length == 0 || static_cast<std::uint32_t>(offset) + length > 0x10000) return {};
  const std::uint32_t linear = linear_address(segment, offset);
  if (linear < video_window_start_) return {};
  const std::uint32_t start = linear - video_window_start_;
  if (start > video_memory_.size() || video_memory_.size() - start < length) return {};
  return video_memory_.subspan(start, length);
}

void Board::interrupt(std::uint8_t number, Registers& registers) {
  if (interrupt_observer_) {
    const Registers before = registers;
    dispatch_interrupt(number, registers);
    interrupt_observer_(number, before, registers);
    return;
  }
  dispatch_interrupt(number, registers);
}

void Board::charge(BusyLoop loop, std::uint64_t iterations) {
  advance_picoseconds(cpu_.cost_picoseconds(loop) * iterations);
}

void Board::advance_picoseconds(std::uint64_t picoseconds) {
  now_picoseconds_ += picoseconds;
  clock_->advance_to(now_picoseconds_);
  // Every routine's charge comes here: the tests of what usually is not there stay inline.
  if (!events_.empty()) run_due_events();
  if (live_) pace();
  if (display_ != nullptr) offer_frame();
}

std::uint64_t Board::spin_while_word_equals(BusyLoop loop, std::uint16_t segment,
                                            std::uint16_t offset, std::uint16_t value,
                                            std::uint64_t max_iterations) {
  const std::uint64_t cost = std::max<std::uint64_t>(1, cpu_.cost_picoseconds(loop));
  std::uint64_t done = 0;
  while (done < max_iterations) {
    // Moments already past (an event that is running now, a frame not offered while one is
    // presented) cannot end a stride.
    std::uint64_t horizon = clock_->next_tick_picoseconds();
    const auto consider = [this, &horizon](std::uint64_t moment) {
      if (moment > now_picoseconds_) horizon = std::min(horizon, moment);
    };
    if (const auto event = next_event_picoseconds()) consider(*event);
    if (display_ != nullptr) consider(last_frame_picoseconds_ + frame_interval_picoseconds);
    // Iterations whose comparisons all fall before the horizon see the word unchanged; the
    // last of the stride compares at or after it.
    std::uint64_t stride =
        horizon > now_picoseconds_ ? (horizon - now_picoseconds_ + cost - 1) / cost : 1;
    stride = std::min(stride, max_iterations - done);
    charge(loop, stride);
    done += stride;
    if (read_word(segment, offset) != value) break;
  }
  return done;
}

std::optional<std::uint64_t> Board::next_event_picoseconds() const {
  if (events_.empty()) return std::nullopt;
  return events_.front().at_picoseconds;
}

std::uint64_t Board::schedule_at(std::uint64_t at_nanoseconds, std::function<void()> event) {
  const std::uint64_t number = next_sequence_++;
  events_.push_back(ScheduledEvent{at_nanoseconds * 1000, number, std::move(event)});
  std::push_heap(events_.begin(), events_.end(), LaterFirst{});
  return number;
}

bool Board::cancel_event(std::uint64_t number) {
  const auto has_number = [number](const ScheduledEvent& event) {
    return event.sequence == number;
  };
  if (std::erase_if(deferred_events_, has_number) > 0) return true;
  if (std::erase_if(events_, has_number) == 0) return false;
  std::make_heap(events_.begin(), events_.end(), LaterFirst{});
  return true;
}

void Board::run_due_events() {
  if (running_events_) return;  // an event that advances the clock does not run others inside
  if (events_.empty() || events_.front().at_picoseconds > now_picoseconds_) return;  // none due
  running_events_ = true;
  // Events scheduled from here on are numbered from this: they wait for the next round.
  const std::uint64_t first_of_round = next_sequence_;
  // An event that throws (a script's error) must not leave the machine refusing every later
  // event, nor lose the events deferred, so both are put right however the loop ends.
  struct EndRound {
    Board& board;
    ~EndRound() {
      board.running_events_ = false;
      for (ScheduledEvent& deferred : board.deferred_events_) {
        board.events_.push_back(std::move(deferred));
        std::push_heap(board.events_.begin(), board.events_.end(), LaterFirst{});
      }
      board.deferred_events_.clear();
    }
  } end_round{*this};
  while (!events_.empty() && events_.front().at_picoseconds <= now_picoseconds_) {
    std::pop_heap(events_.begin(), events_.end(), LaterFirst{});
    ScheduledEvent due = std::move(events_.back());
    events_.pop_back();
    if (due.sequence >= first_of_round) {
      deferred_events_.push_back(std::move(due));
      continue;
    }
    due.event();
  }
}

void Board::set_live(bool live) {
  live_ = live;
  next_pace_picoseconds_ = 0;
  if (live) clock_->set_from_host_clock();
  real_origin_ = std::chrono::steady_clock::now();
  virtual_origin_picoseconds_ = now_picoseconds_;
}

std::chrono::steady_clock::time_point Board::due_in_real_time() const {
  return real_origin_ + std::chrono::nanoseconds(static_cast<std::int64_t>(
                            (now_picoseconds_ - virtual_origin_picoseconds_) / 1000));
}

void Board::pace() {
  // Real time only grows: until the virtual clock has gained what it lacked of a frame's lead
  // at the last look, it cannot be that far ahead, and the real clock is not read again.
  if (now_picoseconds_ < next_pace_picoseconds_) return;
  const auto due = due_in_real_time();
  const auto frame = std::chrono::nanoseconds(frame_interval_picoseconds / 1000);
  const auto lead = due - std::chrono::steady_clock::now();
  if (lead >= frame) {
    std::this_thread::sleep_until(due);
    next_pace_picoseconds_ = now_picoseconds_ + frame_interval_picoseconds;
  } else {
    const auto lacking = std::chrono::duration_cast<std::chrono::nanoseconds>(frame - lead);
    next_pace_picoseconds_ = now_picoseconds_ + static_cast<std::uint64_t>(lacking.count()) * 1000;
  }
}

void Board::keep_pace() {
  if (!live_) return;
  const auto due = due_in_real_time();
  // Shorter waits cost more in wake-ups than they gain in accuracy.
  if (due - std::chrono::steady_clock::now() >= std::chrono::milliseconds(1)) {
    std::this_thread::sleep_until(due);
  }
  next_pace_picoseconds_ = now_picoseconds_ + frame_interval_picoseconds;
}

void Board::catch_up_with_real_time() {
  if (!live_) {
    if (catch_up_planner_) {
      const std::optional<std::uint64_t> target = catch_up_planner_(now_picoseconds_, false);
      if (target && *target > now_picoseconds_) advance_picoseconds(*target - now_picoseconds_);
    }
    return;
  }
  const std::uint64_t from_picoseconds = now_picoseconds_;
  const auto real_elapsed = std::chrono::steady_clock::now() - real_origin_;
  const std::uint64_t real_picoseconds =
      static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(real_elapsed).count()) *
      1000;
  const std::uint64_t target = virtual_origin_picoseconds_ + real_picoseconds;
  if (target > now_picoseconds_) {
    now_picoseconds_ = target;
    clock_->synchronise();
    run_due_events();
    offer_frame();
  }
  if (display_ != nullptr) display_->caught_up(from_picoseconds);
}

void Board::idle(std::chrono::nanoseconds timeout) {
  const std::uint64_t timeout_picoseconds = static_cast<std::uint64_t>(timeout.count()) * 1000;
  wait_begins();
  if (live_) {
    if (display_ != nullptr) {
      display_->wait_for_input(timeout);
      display_->deliver_input();
    } else {
      std::this_thread::sleep_for(timeout);
    }
    catch_up_with_real_time();
    return;
  }
  if (catch_up_planner_) {
    if (const std::optional<std::uint64_t> end = catch_up_planner_(now_picoseconds_, true)) {
      // As a live idle: one that ends where it began moves nothing and offers no frame.
      if (*end > now_picoseconds_) advance_picoseconds(*end - now_picoseconds_);
      return;
    }
  }
  std::uint64_t step = timeout_picoseconds;
  if (!events_.empty() && events_.front().at_picoseconds > now_picoseconds_) {
    step = std::min(step, events_.front().at_picoseconds - now_picoseconds_);
  }
  advance_picoseconds(step);
}

void Board::present_frame() {
  presenting_ = true;
  last_frame_picoseconds_ = now_picoseconds_;
  if (live_) last_frame_real_ = std::chrono::steady_clock::now();
  // A front-end may end the program from its input (its window was closed): the flag must
  // not stay set on the way out, or no later frame would ever be offered.
  struct EndPresenting {
    bool& presenting;
    ~EndPresenting() { presenting = false; }
  } end{presenting_};
  display_->deliver_input();
  if (presentation_holds_ == 0) {
    frame_held_ = false;
    display_->present();
  } else {
    frame_held_ = true;
  }
}

void Board::offer_frame() {
  if (display_ == nullptr || presenting_) return;
  if (now_picoseconds_ - last_frame_picoseconds_ < frame_interval_picoseconds) return;
  present_frame();
}

void Board::end_of_host_call() {
  // A routine call by itself presents nothing; only a live machine, whose program may run for
  // long between the points where its virtual clock moves, gets a frame here once a frame
  // interval of real time has passed.
  if (display_ == nullptr || presenting_ || !live_) return;
  constexpr auto frame_interval = std::chrono::nanoseconds(frame_interval_picoseconds / 1000);
  if (std::chrono::steady_clock::now() - last_frame_real_ < frame_interval) return;
  present_frame();
}

void Board::release_presentation() {
  if (presentation_holds_ == 0) return;
  if (--presentation_holds_ == 0 && frame_held_ && display_ != nullptr && !presenting_) {
    present_frame();
  }
}

void Board::wait_begins() {
  keep_pace();
  if (display_ == nullptr || presenting_) return;
  present_frame();
}

}  // namespace doslayer::pc
