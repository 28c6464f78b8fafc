// The window front-end: the emulated adapter's picture in an SDL2 window at its native size
// (the pixels a PNG screenshot has, with blinking and the cursor), its keyboard as PC scan
// codes into the keyboard BIOS, its mouse as motion in mickeys and buttons into the driver.
// It reads the machine only through the platform interface, like the terminal front-end.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontends/common/front_end_registry.hpp"
#include "frontends/common/screenshot.hpp"
#include "frontends/window/window_layout.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::frontends::window {

struct WindowOptions {
  // The window's first size as a multiple of the picture; 0: the largest that fits nine tenths
  // of the desktop.
  int scale = 0;
  Aspect aspect = Aspect::native;
  // Switch the machine to live mode (pacing against real time) when the window opens.
  bool live = true;
  std::string title = "doslayer";
};

// The options asked for: the front-end options scale (a whole number from 1 to 16) and aspect
// (native or 4:3), or else DOSLAYER_WINDOW_SCALE and DOSLAYER_WINDOW_ASPECT. A value that is
// neither is refused with std::invalid_argument.
WindowOptions window_options(const FrontEndOptions& given = {});

class WindowFrontEnd final : public SessionFrontEnd {
 public:
  explicit WindowFrontEnd(const WindowOptions& options);
  ~WindowFrontEnd() override;
  WindowFrontEnd(const WindowFrontEnd&) = delete;
  WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

  // Opens the window (std::runtime_error when there is no display), attaches to the machine
  // and takes the lock keys' state from the system.
  void open(pc::Machine& machine) override;
  // Closes the window. Never throws; the destructor does it too.
  void close(pc::Machine& machine) noexcept override;

  // Draws the screen when it, the blink phase or the cursor changed since the last frame, or
  // the window needs it (exposed, resized).
  void present(pc::Machine& machine) override;
  // Handles the window's events: keys, mouse, focus, size. When the window was closed it
  // says so on standard error and ends the program as INT 21h AH=4Ch with code 0 would
  // (throws ProgramTermination).
  void deliver_input(pc::Machine& machine) override;
  // Waits for an event, at most until the timeout or the next blink change of what shows.
  void wait_for_input(pc::Machine& machine, std::chrono::nanoseconds timeout) override;

  // Frames drawn so far (a frame whose picture did not change is not drawn).
  std::uint64_t frames_drawn() const { return frames_drawn_; }
  // True while the window has the keyboard.
  bool has_keyboard_focus() const;
  // True while the window is switched to full screen (Alt+Enter).
  bool full_screen() const;

 private:
  void handle(pc::Machine& machine, const SDL_Event& event);
  void key(pc::Machine& machine, const SDL_KeyboardEvent& event);
  void take_keyboard_state(pc::Machine& machine);
  void move_pointer(pc::Machine& machine, int x, int y);
  void toggle_full_screen();

  WindowOptions options_;
  pc::Machine* machine_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0;
  int texture_height_ = 0;
  std::vector<std::uint32_t> pixels_;
  Rectangle picture_;

  // What the window shows, to draw only what changed.
  std::optional<DisplayedScreen> shown_screen_;
  DisplayPhase shown_phase_;
  bool redraw_ = true;
  bool blinks_ = false;  // a blinking character or the cursor is on the screen
  std::uint64_t frames_drawn_ = 0;

  std::optional<SDL_Scancode> swallowed_;  // the Enter of Alt+Enter, until it goes up
  std::optional<pc::Key> print_screen_;    // what Print Screen sent when it went down
  std::uint8_t buttons_ = 0;
  std::optional<bool> pointer_shown_;
  bool close_requested_ = false;
  std::uint64_t last_input_ticks_ = 0;  // SDL_GetTicks64 at the last look for events
};

}  // namespace doslayer::frontends::window
