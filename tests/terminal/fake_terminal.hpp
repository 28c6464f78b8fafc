// A terminal for tests: what the front-end sends is collected, what the user types is queued
// in chunks (one chunk per read), and the size and the console keyboard state are set by the
// test. A libvterm screen shows what a real terminal would show after the bytes sent.
#pragma once

#include <vterm.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "frontends/terminal/terminal_device.hpp"

namespace doslayer::frontends::terminal::testing {

class FakeTerminal final : public TerminalDevice {
 public:
  void write(std::string_view bytes) override { output.append(bytes); }
  std::string read_available() override {
    if (typed.empty()) return {};
    std::string chunk = typed.front();
    typed.pop_front();
    return chunk;
  }
  bool wait_readable(std::chrono::nanoseconds /*timeout*/) override { return !typed.empty(); }
  TerminalSize size() override { return terminal_size; }
  std::optional<ConsoleKeyboardState> console_keyboard() override { return console; }
  void set_restore_sequence(std::string_view bytes) override { restore_bytes = bytes; }
  void set_takeover_sequence(std::string_view bytes) override { takeover_bytes = bytes; }
  bool take_resumed() override { return std::exchange(resumed, false); }
  void restore() noexcept override {
    if (restored) return;
    restored = true;
    output += restore_bytes;
    ++restore_count;
    if (restores_seen) ++*restores_seen;
  }

  std::string output;
  std::deque<std::string> typed;
  TerminalSize terminal_size{25, 80};
  std::optional<ConsoleKeyboardState> console;
  std::string restore_bytes;
  std::string takeover_bytes;
  bool resumed = false;  // the test's stand-in for a stop and a continue
  bool restored = false;
  int restore_count = 0;
  std::shared_ptr<int> restores_seen;  // counts restores past the device's own life
};

// One cell as the emulated terminal shows it.
struct ShownCell {
  char32_t glyph = U' ';
  VTermColor foreground{};
  VTermColor background{};
  bool blink = false;
  bool underline = false;
};

class VirtualTerminal {
 public:
  VirtualTerminal(int rows, int columns) : terminal_(vterm_new(rows, columns)) {
    vterm_set_utf8(terminal_.get(), 1);
    screen_ = vterm_obtain_screen(terminal_.get());
    vterm_screen_enable_altscreen(screen_, 1);
    static const VTermScreenCallbacks callbacks{
        nullptr,
        nullptr,
        nullptr,
        [](VTermProp property, VTermValue* value, void* user) {
          if (property == VTERM_PROP_CURSORVISIBLE) {
            static_cast<VirtualTerminal*>(user)->cursor_visible_ = value->boolean != 0;
          }
          return 1;
        },
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  void feed(const std::string& bytes) {
    vterm_input_write(terminal_.get(), bytes.data(), bytes.size());
  }
  void resize(int rows, int columns) { vterm_set_size(terminal_.get(), rows, columns); }
  ShownCell cell(int row, int column) const {
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &raw);
    ShownCell shown;
    shown.glyph = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
    shown.foreground = raw.fg;
    shown.background = raw.bg;
    shown.blink = raw.attrs.blink != 0;
    shown.underline = raw.attrs.underline != 0;
    return shown;
  }
  VTermPos cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(terminal_.get()), &position);
    return position;
  }
  bool cursor_visible() const { return cursor_visible_; }

 private:
  struct Free {
    void operator()(VTerm* terminal) const { vterm_free(terminal); }
  };
  std::unique_ptr<VTerm, Free> terminal_;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
};

}  // namespace doslayer::frontends::terminal::testing
