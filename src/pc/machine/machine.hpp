// The assembled PC: the board (memory, ports, interrupts, the virtual clock, src/pc/core) with
// its devices (the video BIOS, the keyboard BIOS, the mouse driver, the timer and speaker, the
// DOS kernel), and the attachment point of a front-end. The native layer talks to the machine
// only through this interface, in the machine's own terms.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/core/board.hpp"

namespace doslayer::pc {

class Machine;
class DosKernel;
class KeyboardBios;
class MouseDriver;
class Printer;
class PrinterOutput;
class Speaker;
class VideoBios;

// A DOS drive mapped onto a host folder.
struct DriveMapping {
  char letter = 'C';
  std::filesystem::path folder;
};

struct MachineConfig {
  AdapterProfile adapter = AdapterProfile::vga;
  std::optional<std::uint8_t> mode;  // default: adapter_default_mode(adapter)
  std::uint8_t rows = 25;            // 25, 28, 43 or 50 where the adapter offers them
  int mouse_buttons = 2;             // 2 or 3; 0: no mouse driver is installed
  std::optional<CpuProfile> cpu;     // default: default_cpu_profile()
  std::vector<DriveMapping> drives;  // DOS drives; none mapped by default (see map_drive)
  // The program's DOS environment beyond COMSPEC and PATH, as "NAME=VALUE" strings; a machine
  // whose strings do not fit DOS's 256-byte block is refused (std::invalid_argument).
  std::vector<std::string> environment;
};

// A front-end shows the machine's screen and feeds it input. The machine calls it on its own
// thread: during busy work at most once per frame interval of virtual time, and at the end of
// every host call. deliver_input may end the program by throwing ProgramTermination (a window
// that was closed); it propagates to the host's top like INT 21h AH=4Ch.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  virtual void present(Machine& machine) = 0;
  virtual void deliver_input(Machine& machine) = 0;
  // Blocks for at most `timeout` or until input is pending (live front-ends wait in the
  // kernel). The default waits nothing; headless machines only move the virtual clock.
  virtual void wait_for_input(Machine& machine, std::chrono::nanoseconds timeout);
  // A live machine caught its clock up with real time (in an idle, or before a delay), from
  // `from_picoseconds` to its time now (the same when it was not behind). A recording of the
  // run keeps every one; the default does nothing.
  virtual void caught_up(Machine& machine, std::uint64_t from_picoseconds);
};

class Machine final : public Board {
 public:
  explicit Machine(const MachineConfig& config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  // Back to the state the machine had when it was built, as if built again from its
  // configuration (drives mapped since then included: they are gone). Only with no front-end
  // attached and outside the machine's own events; what was obtained from the machine's
  // services before (references to its devices) is no longer valid.
  void reset();

  const MachineConfig& config() const { return config_; }

  // Runs `event` when the virtual clock reaches `at_nanoseconds` (at once, at the next advance,
  // when that time has passed), with this machine. Events at the same time run in the order
  // they were scheduled.
  void schedule_at(std::uint64_t at_nanoseconds, std::function<void(Machine&)> event);
  using Board::schedule_at;

  // ---- front-end ----
  // Attaches the front-end that presents the screen and takes input (null: none), as the
  // board's display.
  void attach(FrontEnd* front_end);
  FrontEnd* front_end() const { return front_end_; }

  // ---- services ----
  VideoBios& video_bios() { return *video_bios_; }
  KeyboardBios& keyboard() { return *keyboard_; }
  DosKernel& dos() { return *dos_; }
  // The mouse driver, or null when none is installed (INT 33h then has no service).
  MouseDriver* mouse_driver() { return mouse_driver_.get(); }
  // Timer channel 2, port 61h and the record of what the speaker did.
  Speaker& speaker() { return *speaker_; }
  const Speaker& speaker() const { return *speaker_; }
  // The printer ports LPT1 to LPT3 and INT 17h.
  Printer& printer() { return *printer_; }
  // Attaches what port `port` (0 is LPT1) prints to (null: nothing), as a front-end is
  // attached: the attachment outlives a reset.
  void attach_printer(int port, PrinterOutput* output);
  // Maps DOS drive `letter` onto a host folder. A folder that does not exist (or is not a
  // folder) is refused with std::invalid_argument. C: is the current drive at start; while the
  // current drive is not mapped, a drive that gets mapped becomes current.
  void map_drive(char letter, const std::filesystem::path& folder);

 protected:
  std::uint8_t read_port(std::uint16_t port) override;
  void write_port(std::uint16_t port, std::uint8_t value) override;
  void dispatch_interrupt(std::uint8_t number, Registers& registers) override;

 private:
  void power_on();

  // The front-end as the board's display.
  class FrontEndDisplay final : public BoardDisplay {
   public:
    explicit FrontEndDisplay(Machine& machine) : machine_(machine) {}
    void present() override;
    void deliver_input() override;
    void wait_for_input(std::chrono::nanoseconds timeout) override;
    void caught_up(std::uint64_t from_picoseconds) override;

   private:
    Machine& machine_;
  };

  MachineConfig config_;
  FrontEnd* front_end_ = nullptr;
  FrontEndDisplay front_end_display_{*this};
  std::unique_ptr<VideoBios> video_bios_;
  std::unique_ptr<KeyboardBios> keyboard_;
  std::unique_ptr<DosKernel> dos_;
  std::unique_ptr<MouseDriver> mouse_driver_;
  std::unique_ptr<Speaker> speaker_;
  std::unique_ptr<Printer> printer_;
  std::array<PrinterOutput*, 3> printer_outputs_{};
};

// The machine's speaker record from its start up to the machine's current virtual time, as a
// WAV file (write_speaker_wav of src/pc/bios/speaker_audio.hpp).
bool write_speaker_wav(const Machine& machine, const std::filesystem::path& path,
                       std::string* error = nullptr);

}  // namespace doslayer::pc
