#include "pc/machine/machine.hpp"

#include <stdexcept>
#include <string>

#include "pc/bios/keyboard_bios.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "pc/bios/printer.hpp"
#include "pc/bios/speaker.hpp"
#include "pc/bios/speaker_audio.hpp"
#include "pc/bios/video_bios.hpp"
#include "pc/core/clock.hpp"
#include "pc/dos/dos_kernel.hpp"

namespace doslayer::pc {

void FrontEnd::wait_for_input(Machine& /*machine*/, std::chrono::nanoseconds /*timeout*/) {}

void FrontEnd::caught_up(Machine& /*machine*/, std::uint64_t /*from_picoseconds*/) {}

void Machine::FrontEndDisplay::present() {
  machine_.front_end_->present(machine_);
}

void Machine::FrontEndDisplay::deliver_input() {
  machine_.front_end_->deliver_input(machine_);
}

void Machine::FrontEndDisplay::wait_for_input(std::chrono::nanoseconds timeout) {
  machine_.front_end_->wait_for_input(machine_, timeout);
}

void Machine::FrontEndDisplay::caught_up(std::uint64_t from_picoseconds) {
  machine_.front_end_->caught_up(machine_, from_picoseconds);
}

Machine::Machine(const MachineConfig& config)
    : Board(config.adapter, config.cpu.value_or(default_cpu_profile())), config_(config) {
  if (config.mouse_buttons != 0 && config.mouse_buttons != 2 && config.mouse_buttons != 3) {
    throw std::invalid_argument("a mouse has 2 or 3 buttons, not " +
                                std::to_string(config.mouse_buttons));
  }
  power_on();
}

Machine::~Machine() = default;

void Machine::power_on() {
  video_bios_ = std::make_unique<VideoBios>(*this, config_.adapter);
  video_bios_->power_on(config_.mode.value_or(adapter_default_mode(config_.adapter)), config_.rows);
  start_clock();
  keyboard_ = std::make_unique<KeyboardBios>(*this);
  dos_ = std::make_unique<DosKernel>(*this, *keyboard_);
  if (!config_.environment.empty()) dos_->set_environment(config_.environment);
  mouse_driver_.reset();
  if (config_.mouse_buttons != 0) {
    mouse_driver_ = std::make_unique<MouseDriver>(*this, *video_bios_, config_.mouse_buttons);
  }
  speaker_ = std::make_unique<Speaker>(*this);
  printer_ = std::make_unique<Printer>(*this);
  for (int port = 0; port < Printer::port_count; ++port) {
    printer_->attach(port, printer_outputs_[static_cast<std::size_t>(port)]);
  }
  for (const DriveMapping& drive : config_.drives) map_drive(drive.letter, drive.folder);
}

void Machine::reset() {
  if (front_end_ != nullptr || running_events() || presenting()) {
    throw std::logic_error(
        "a machine is reset only with no front-end attached and no event running");
  }
  // Everything the machine was built with goes back to its state at power-on: the board
  // (memory, time, events, counters; the text memory's storage is kept) and every device and
  // service. The devices refer to one another while they go: the old ones go before the new
  // come.
  printer_.reset();
  speaker_.reset();
  mouse_driver_.reset();
  dos_.reset();
  keyboard_.reset();
  video_bios_.reset();
  reset_board();
  power_on();
}

void Machine::map_drive(char letter, const std::filesystem::path& folder) {
  dos_->file_system().map_drive(letter, folder);
}

void Machine::attach_printer(int port, PrinterOutput* output) {
  if (port < 0 || port >= Printer::port_count) return;
  printer_outputs_[static_cast<std::size_t>(port)] = output;
  printer_->attach(port, output);
}

void Machine::schedule_at(std::uint64_t at_nanoseconds, std::function<void(Machine&)> event) {
  Board::schedule_at(at_nanoseconds, [this, event = std::move(event)] { event(*this); });
}

void Machine::attach(FrontEnd* front_end) {
  front_end_ = front_end;
  attach_display(front_end == nullptr ? nullptr : &front_end_display_);
}

std::uint8_t Machine::read_port(std::uint16_t port) {
  switch (port) {
    case pit_channel_2_port:
    case pit_control_port:
    case system_control_port:
      return speaker_->read_port(port);
    default:
      return Board::read_port(port);
  }
}

void Machine::write_port(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case pit_channel_2_port:
    case pit_control_port:
    case system_control_port:
      speaker_->write_port(port, value);
      break;
    default:
      break;  // nothing decodes the port
  }
}

void Machine::dispatch_interrupt(std::uint8_t number, Registers& registers) {
  switch (number) {
    case 0x10:
      video_bios_->int10(registers);
      break;
    case 0x11:
      video_bios_->int11(registers);
      break;
    case 0x12:
      video_bios_->int12(registers);
      break;
    case 0x16:
      keyboard_->int16(registers);
      break;
    case 0x17:
      printer_->int17(registers);
      break;
    case 0x1A:
      clock().int1a(registers);
      break;
    case 0x19:  // bootstrap loader: a reboot would end the program, so it ends it
    case 0x20:  // terminate program
      throw ProgramTermination(0);
    case 0x21:
      dos_->int21(registers);
      break;
    case 0x25:
    case 0x26:
      // Absolute disk read and write: the emulation has no sectors to give and never reaches
      // a host device. The call fails as with a drive that does not answer: carry set, AH = 80h
      // (attachment failed to respond), AL = 02h (drive not ready).
      registers.ax = absolute_disk_failure;
      registers.set_flag(Flag::carry, true);
      break;
    case 0x33:
      if (mouse_driver_) mouse_driver_->int33(registers);
      break;
    default:
      break;  // no service: an IRET stub leaves every register as it was
  }
}

bool write_speaker_wav(const Machine& machine, const std::filesystem::path& path,
                       std::string* error) {
  return write_speaker_wav(machine.speaker().record(), machine.now_picoseconds(), path, error);
}

}  // namespace doslayer::pc
