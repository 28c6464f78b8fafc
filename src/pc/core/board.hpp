// The board of the emulated PC: memory, ports, software interrupts, the virtual clock with the
// time of day, scheduled events and the pacing against real time, and the point where whatever
// shows the machine is attached. The devices (src/pc/bios, src/pc/dos) are built on it; the
// assembled PC (src/pc/machine) owns them, decodes the ports and interrupts they serve, and is
// what the layer and the front-ends talk to, in the machine's own terms ("issue INT 10h with
// AX = 1A00h", "read the word at 0040:006C").
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "pc/core/adapter.hpp"
#include "pc/core/cpu_profile.hpp"
#include "pc/core/program_termination.hpp"
#include "pc/core/registers.hpp"

namespace doslayer::pc {

class Clock;

// A real-mode far pointer: offset word, then segment word, as the layer stores them.
struct FarAddress {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
  bool operator==(const FarAddress&) const = default;
};
static_assert(sizeof(FarAddress) == 4);

// AX after a refused absolute disk read or write (INT 25h/26h): AH = 80h, the drive did not
// respond; AL = 02h, drive not ready.
inline constexpr std::uint16_t absolute_disk_failure = 0x8002;

inline constexpr std::uint32_t address_space_bytes = 0x100000;       // 1 MiB
inline constexpr std::uint32_t conventional_memory_bytes = 0xA0000;  // 640 KiB

// 20-bit linear address of segment:offset, wrapping at 1 MiB as an 8086 does.
inline constexpr std::uint32_t linear_address(std::uint16_t segment, std::uint16_t offset) {
  return ((static_cast<std::uint32_t>(segment) << 4) + offset) & (address_space_bytes - 1);
}

// Counts of memory accesses that reached nothing the machine has: they are refused (a read
// gives FFh, as an open bus does; a write is dropped) and counted here.
struct MemoryCounters {
  std::uint64_t refused_reads = 0;
  std::uint64_t refused_writes = 0;
  std::uint64_t video_writes = 0;  // byte writes that landed in video memory
  // Byte writes that landed in the 640 KiB of RAM, apart from the BIOS data area at 0040:0000,
  // which the emulated services themselves keep up to date (the timer tick, the cursor).
  std::uint64_t conventional_writes = 0;
  std::uint64_t bios_data_writes = 0;  // byte writes into 0040:0000-0040:00FF
};

// The first linear address of the option ROM area (C000:0000), where an EGA, VGA or MCGA has
// its video BIOS ROM.
inline constexpr std::uint16_t option_rom_segment = 0xC000;

// What shows the board and feeds it input, as the board sees it: the assembled machine passes
// these on to its front-end (FrontEnd, src/pc/machine/machine.hpp).
class BoardDisplay {
 public:
  virtual void present() = 0;
  virtual void deliver_input() = 0;
  virtual void wait_for_input(std::chrono::nanoseconds timeout) = 0;
  virtual void caught_up(std::uint64_t from_picoseconds) = 0;

 protected:
  ~BoardDisplay() = default;
};

class Board {
 public:
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  AdapterProfile adapter() const { return adapter_; }
  // ---- memory ----
  // Byte and word access by segment:offset. A word is two byte accesses, the second at
  // offset + 1 within the same segment (the offset wraps at 64 KiB as on the CPU).
  std::uint8_t read_byte(std::uint16_t segment, std::uint16_t offset);
  void write_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
  std::uint16_t read_word(std::uint16_t segment, std::uint16_t offset);
  void write_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
  std::uint32_t read_dword(std::uint16_t segment, std::uint16_t offset);
  void write_dword(std::uint16_t segment, std::uint16_t offset, std::uint32_t value);
  // Copies between host buffers and emulated memory, byte by byte with segment wrap.
  void read_block(std::uint16_t segment, std::uint16_t offset, std::span<std::uint8_t> out);
  void write_block(std::uint16_t segment, std::uint16_t offset,
                   std::span<const std::uint8_t> bytes);

  // True when the byte at segment:offset is video memory of the current adapter and mode.
  bool is_video_memory(std::uint16_t segment, std::uint16_t offset) const;
  // The video memory window as it is decoded now: its first linear address and its bytes.
  std::uint32_t video_window_start() const { return video_window_start_; }
  std::span<std::uint8_t> video_memory() { return video_memory_; }
  std::span<const std::uint8_t> video_memory() const { return video_memory_; }
  // A direct view of `length` bytes of video memory starting at segment:offset, when all of
  // them lie inside the window without crossing the segment's 64 KiB wrap; otherwise empty.
  // Hot loops use it to write a run of cells with one bounds check.
  std::span<std::uint8_t> video_span(std::uint16_t segment, std::uint16_t offset,
                                     std::uint32_t length);

  const MemoryCounters& memory_counters() const { return counters_; }
  void count_video_writes(std::uint64_t bytes) { counters_.video_writes += bytes; }

  // ---- ports ----
  std::uint8_t in_byte(std::uint16_t port);
  void out_byte(std::uint16_t port, std::uint8_t value);

  // ---- interrupts ----
  // Issues software interrupt `number`. A number with no emulated service returns with the
  // registers unchanged, as an IRET stub would. INT 19h, INT 20h and INT 21h AH=00h/4Ch end the
  // program: they throw ProgramTermination, which the caller lets propagate to the host's top.
  // INT 25h and 26h fail with carry set and AX = absolute_disk_failure.
  void interrupt(std::uint8_t number, Registers& registers);
  // Sees every software interrupt that returns, with the registers before and after (a call
  // trace); none by default.
  using InterruptObserver =
      std::function<void(std::uint8_t number, const Registers& before, const Registers& after)>;
  void set_interrupt_observer(InterruptObserver observer) {
    interrupt_observer_ = std::move(observer);
  }

  // ---- time ----
  std::uint64_t now_picoseconds() const { return now_picoseconds_; }
  std::uint64_t now_nanoseconds() const { return now_picoseconds_ / 1000; }
  double now_milliseconds() const { return static_cast<double>(now_picoseconds_) / 1e9; }
  const CpuProfile& cpu() const { return cpu_; }
  void set_cpu(const CpuProfile& profile) { cpu_ = profile; }
  // Charges `iterations` passes of a busy loop at the CPU profile's cost and advances the
  // clock by that much.
  void charge(BusyLoop loop, std::uint64_t iterations = 1);
  // Runs a busy loop whose every iteration ends by comparing the word at segment:offset with
  // `value`, until the word differs or `max_iterations` have run; returns the iterations run.
  // Each iteration is charged at the profile's cost of `loop`. The loop is charged in strides
  // up to the next moment anything could change memory (a timer tick, a scheduled event, a
  // frame offered to the front-end), so it costs the host little however long it spins.
  std::uint64_t spin_while_word_equals(BusyLoop loop, std::uint16_t segment, std::uint16_t offset,
                                       std::uint16_t value, std::uint64_t max_iterations);
  // Moves the virtual clock forward, running every scheduled event that falls due, offering the
  // front-end a frame when one is due, and (in live mode) sleeping while the virtual clock is
  // ahead of real time.
  void advance_picoseconds(std::uint64_t picoseconds);
  void advance_nanoseconds(std::uint64_t nanoseconds) { advance_picoseconds(nanoseconds * 1000); }
  // Runs `event` when the virtual clock reaches `at_nanoseconds` (at the next advance when that
  // time has passed). Events at the same time run in the order they were scheduled. An event
  // scheduled by a running event never runs in the same round, even when it is due already: it
  // runs at the next advance, so an event that schedules itself "now" cannot hold the clock.
  // Returns the event's number, for cancel_event.
  std::uint64_t schedule_at(std::uint64_t at_nanoseconds, std::function<void()> event);
  // Takes the event of that number out before it runs; false when it ran already, was
  // cancelled, or never was scheduled.
  bool cancel_event(std::uint64_t number);
  std::size_t pending_events() const { return events_.size() + deferred_events_.size(); }
  // True while scheduled events run (they run inside whatever the machine was doing).
  bool running_events() const { return running_events_; }
  // The virtual time of the earliest scheduled event, if any.
  std::optional<std::uint64_t> next_event_picoseconds() const;
  // Live mode paces the virtual clock against real time; headless mode (the default) is fully
  // deterministic and the clock moves only by what is charged or advanced.
  void set_live(bool live);
  bool live() const { return live_; }
  // An idle program catches up: in live mode the virtual clock is moved up to real time.
  void catch_up_with_real_time();
  // Pacing, the other way: while the program works, a live machine sleeps only once its
  // virtual clock is a whole frame interval ahead of real time (a sleep costs the host far more
  // than the work of a frame's routine calls), so it may run up to a frame ahead. Where that
  // lead would show, in real time, this sleeps until real time has caught up with the virtual
  // clock (to within a millisecond): every wait's beginning (wait_begins), the end of a delay,
  // and live sound while it plays. Nothing on a machine that is not live.
  void keep_pace();
  // Waits for input for at most `timeout` of virtual time: a live machine blocks in its
  // front-end; a headless one advances its clock to the next scheduled event or the timeout.
  // Either way the wait begins as wait_begins says.
  void idle(std::chrono::nanoseconds timeout);

  // ---- display ----
  // Attaches what shows the board (null: nothing). The assembled machine attaches its
  // front-end through this.
  void attach_display(BoardDisplay* display);
  bool has_display() const { return display_ != nullptr; }
  // Makes a machine that is not live catch up as a recorded live run did: at each catch-up
  // with real time (`in_idle` false: before a delay) and at each idle (`in_idle` true: the
  // live idle waits, takes the input and catches up), the planner gives the virtual time (in
  // picoseconds) the clock moves to (nothing: as usual, the idle's timeout and no catch-up). A
  // replay of a recorded live run uses it, so the run follows the live run's virtual timeline.
  using CatchUpPlanner =
      std::function<std::optional<std::uint64_t>(std::uint64_t now_picoseconds, bool in_idle)>;
  void set_catch_up_planner(CatchUpPlanner planner) { catch_up_planner_ = std::move(planner); }
  // An attached display presents the screen and takes input at the points where the virtual
  // clock advances, at most once per frame interval of virtual time. The host calls
  // end_of_host_call when a host call returns: that presents nothing, except on a live machine
  // once a frame interval of real time has passed since the last frame. wait_begins presents
  // at once: a program that starts to wait (for a key, a delay, the mouse) shows its last state.
  void end_of_host_call();
  void wait_begins();
  static constexpr std::uint64_t frame_interval_picoseconds = 16'666'667'000;  // 60 a second
  // Screen output that must not be seen half done (the host's DISPBEGIN ... DISPEND) holds the
  // presentation: while any hold is in force the display is not asked to present (it still
  // delivers input). Holds nest; releasing more than were taken does nothing. Releasing the
  // last hold presents at once when a frame was held back meanwhile.
  void hold_presentation() { ++presentation_holds_; }
  void release_presentation();
  int presentation_holds() const { return presentation_holds_; }

  // ---- what the devices set up ----
  // The time of day and the BIOS timer tick, which move with the virtual clock.
  Clock& clock() { return *clock_; }
  // The text memory decoded in the window from linear address `start`, `size` bytes of the
  // adapter's 32 KiB: the video BIOS sets it with each mode.
  void set_video_window(std::uint32_t start, std::uint32_t size);
  // The option ROM at C000:0000, read-only to programs (empty: none); the video BIOS of an
  // EGA, VGA or MCGA fills it at power-on.
  std::vector<std::uint8_t>& option_rom() { return option_rom_; }

 protected:
  Board(AdapterProfile adapter, const CpuProfile& cpu);
  ~Board();
  // Back to the state at power-on: memory (the pages written so far taken back, kept as
  // spares, the text memory cleared), time, events, counters and the clock. Only with nothing
  // attached and outside the board's own events.
  void reset_board();
  // Starts the time of day at its headless start (Clock): at power-on, once the BIOS data area
  // is set up, before the devices that read the time.
  void start_clock();
  // The ports and the software interrupts that the assembled machine decodes. A port nothing
  // decodes reads as an open bus (FFh); an interrupt with no service returns with the
  // registers unchanged.
  virtual std::uint8_t read_port(std::uint16_t port);
  virtual void write_port(std::uint16_t port, std::uint8_t value);
  virtual void dispatch_interrupt(std::uint8_t number, Registers& registers);
  bool presenting() const { return presenting_; }
  BoardDisplay* display() const { return display_; }

 private:
  // The byte at a linear address, or null where the machine has nothing. Writing through it is
  // allowed: RAM is given its page here when first written.
  std::uint8_t* locate(std::uint32_t linear);
  // The same for reading: RAM that was never written reads as 0 without taking a page.
  const std::uint8_t* locate_for_read(std::uint32_t linear) const;
  // How many of `wanted` bytes from segment:offset are plain RAM that one copy can take: within
  // one RAM page and before the segment wraps, outside the BIOS data area (whose writes are
  // counted apart); 0 when the first byte is not such RAM.
  std::size_t ram_run(std::uint16_t segment, std::uint16_t offset, std::size_t wanted) const;
  // A zeroed page for RAM written for the first time, a spare one when a reset left some.
  std::unique_ptr<std::uint8_t[]> new_ram_page();
  void run_due_events();
  void pace();
  void offer_frame();
  void present_frame();

  struct ScheduledEvent {
    std::uint64_t at_picoseconds;
    std::uint64_t sequence;
    std::function<void()> event;
  };
  struct LaterFirst {
    bool operator()(const ScheduledEvent& a, const ScheduledEvent& b) const {
      return a.at_picoseconds != b.at_picoseconds ? a.at_picoseconds > b.at_picoseconds
                                                  : a.sequence > b.sequence;
    }
  };

  AdapterProfile adapter_;
  CpuProfile cpu_;
  const CpuProfile initial_cpu_;
  // The 640 KiB of RAM in pages that are allocated, zeroed, when first written: most programs
  // touch only a few of them, and a machine is created for every test and fuzzer input.
  static constexpr std::uint32_t ram_page_bytes = 16 * 1024;
  std::array<std::unique_ptr<std::uint8_t[]>, conventional_memory_bytes / ram_page_bytes>
      ram_pages_;
  // Pages a reset took back, kept for the next first writes (cleared as they are handed out):
  // a machine reset between fuzzer inputs then allocates no memory.
  std::vector<std::unique_ptr<std::uint8_t[]>> spare_ram_pages_;
  std::vector<std::uint8_t> video_storage_;  // all of the adapter's text memory
  std::vector<std::uint8_t> option_rom_;
  std::span<std::uint8_t> video_memory_;  // the part decoded in the window now
  std::uint32_t video_window_start_ = 0;
  MemoryCounters counters_;

  std::uint64_t now_picoseconds_ = 0;
  std::uint64_t next_sequence_ = 0;
  // A heap by LaterFirst (the earliest event at the front), so that one can be taken out.
  std::vector<ScheduledEvent> events_;
  // Events that came due while events ran but were scheduled by one of them: they go back into
  // events_ when the round ends.
  std::vector<ScheduledEvent> deferred_events_;
  bool running_events_ = false;
  bool live_ = false;
  InterruptObserver interrupt_observer_;
  CatchUpPlanner catch_up_planner_;
  std::chrono::steady_clock::time_point real_origin_;
  std::uint64_t virtual_origin_picoseconds_ = 0;
  // The real time at which the virtual clock's present moment is due.
  std::chrono::steady_clock::time_point due_in_real_time() const;
  // Pacing reads the real clock again only once the virtual clock reaches this.
  std::uint64_t next_pace_picoseconds_ = 0;
  BoardDisplay* display_ = nullptr;
  std::uint64_t last_frame_picoseconds_ = 0;
  std::chrono::steady_clock::time_point last_frame_real_;  // live machines
  bool presenting_ = false;
  int presentation_holds_ = 0;
  bool frame_held_ = false;  // a frame fell due while presentation was held
  std::unique_ptr<Clock> clock_;
};

}  // namespace doslayer::pc
