// The terminal front-end: the emulated text screen, keyboard and mouse in the user's terminal.
// It draws the displayed page of the current mode on the alternate screen, types the keys the
// terminal sends on the emulated keyboard (as scan codes into the BIOS's keyboard interrupt,
// pc_keyboard.hpp), moves the mouse driver's pointer with the terminal's mouse, and keeps the
// BIOS shift and lock flags as far as the terminal tells them.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "frontends/terminal/input_decoder.hpp"
#include "frontends/terminal/screen_renderer.hpp"
#include "frontends/terminal/terminal_device.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::frontends::terminal {

struct TerminalOptions {
  // Nothing: true colour when COLORTERM says "truecolor" or "24bit", else sixteen colours.
  std::optional<ColourDepth> colour_depth;
  // Switch the machine to live mode (pacing against real time) when the front-end opens.
  bool live = true;
  // Three Ctrl-C keys in a row, with no other key between, end the program as SIGINT does (a
  // way out of a program that never ends). Each Ctrl-C is still typed as the key 2E03h.
  bool three_ctrl_c_interrupt = true;
  // Three Ctrl-Z keys in a row stop the program as SIGTSTP does (the terminal is given back
  // until the shell continues it). Each Ctrl-Z is still typed as the key 2C1Ah.
  bool three_ctrl_z_stop = true;
};

// The colour depth COLORTERM asks for (nullptr: not set).
ColourDepth colour_depth_from_environment(const char* colorterm);

class TerminalFrontEnd final : public pc::FrontEnd {
 public:
  TerminalFrontEnd(std::unique_ptr<TerminalDevice> device, const TerminalOptions& options);
  ~TerminalFrontEnd() override;
  TerminalFrontEnd(const TerminalFrontEnd&) = delete;
  TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

  // Attaches to the machine (live when the options say so) and takes over the terminal:
  // the alternate screen, no line wrap, mouse tracking, the keyboard protocol query.
  void open(pc::Machine& machine);
  // Detaches and gives the terminal back. Never throws; the destructor does it too.
  void close(pc::Machine& machine) noexcept;

  void present(pc::Machine& machine) override;
  // Reads what the terminal sent and types its keys into the BIOS buffer as far as it has
  // room; the rest wait here, in order, and follow as the program takes keys (a paste longer
  // than the BIOS's 15 keys loses none). Mouse reports and the keyboard state apply at once.
  void deliver_input(pc::Machine& machine) override;
  // Returns at once while keys wait here and the BIOS buffer has room for them.
  void wait_for_input(pc::Machine& machine, std::chrono::nanoseconds timeout) override;

  // The keys read from the terminal that wait for room in the BIOS buffer.
  std::size_t waiting_keys() const { return waiting_.size(); }
  // The most keys that wait; a key read beyond them is dropped.
  static constexpr std::size_t most_waiting_keys = 65536;

  ColourDepth colour_depth() const { return renderer_.depth(); }
  // The terminal's size now.
  TerminalSize terminal_size() { return device_->size(); }
  // True once the terminal answered the kitty keyboard protocol query and it was enabled.
  bool keyboard_protocol_enabled() const { return keyboard_protocol_; }

  // The frame the machine's display shows now: the displayed page of the current mode, the
  // BIOS cursor of the active page (hidden when its shape disables it).
  static ScreenFrame capture_frame(pc::Machine& machine);

  // The bytes that take the terminal over and the ones that give it back.
  static constexpr std::string_view enter_sequence =
      "\x1B[?1049h\x1B[?7l\x1B[?25l\x1B[?1000h\x1B[?1003h\x1B[?1006h\x1B[?u";
  std::string restore_sequence() const;
  // What takes the terminal over again after a stop: the enter sequence, and the keyboard
  // protocol when it was enabled.
  std::string takeover_sequence() const;

 private:
  void apply(pc::Machine& machine, const InputEvent& event);
  // Counts the Ctrl-C and Ctrl-Z keys in a row as they are read (not as they are typed, so
  // that they end or stop a program that takes no keys) and acts on the third.
  void count_interrupt_keys(pc::Machine& machine, const KeyPress& key);
  // Types the waiting keys while the BIOS buffer has room for the keystroke each stores.
  void type_waiting_keys(pc::Machine& machine);
  void update_keyboard_flags(pc::Machine& machine);

  std::unique_ptr<TerminalDevice> device_;
  TerminalOptions options_;
  ScreenRenderer renderer_;
  InputDecoder decoder_;
  std::string output_;
  // What the terminal shows now, as last presented.
  ScreenFrame presented_frame_;
  TerminalSize presented_size_;
  bool presented_ = false;
  pc::Machine* machine_ = nullptr;
  bool open_ = false;
  bool keyboard_protocol_ = false;
  int ctrl_c_in_a_row_ = 0;
  int ctrl_z_in_a_row_ = 0;
  std::deque<KeyPress> waiting_;

  // What the terminal has told of the keyboard: the modifiers of the last event, the kitty
  // protocol's held modifier keys and lock states.
  std::uint8_t last_modifiers_ = 0;
  std::uint8_t held_modifiers_ = 0;
  std::optional<bool> caps_lock_;
  std::optional<bool> num_lock_;
  std::optional<bool> scroll_lock_;
  bool keyboard_state_changed_ = false;
  std::optional<ConsoleKeyboardState> last_console_state_;
};

// The terminal front-end on the controlling terminal (/dev/tty). Throws std::runtime_error
// when there is none.
std::unique_ptr<TerminalFrontEnd> make_terminal_front_end(const TerminalOptions& options);

}  // namespace doslayer::frontends::terminal
