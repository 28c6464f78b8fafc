#include "frontends/window/window_front_end.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "frontends/common/quiet_standard_error.hpp"
#include "frontends/common/sdl_library.hpp"
#include "pc/bios/keyboard_bios.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "pc/bios/scan_codes.hpp"
#include "pc/bios/video_bios.hpp"
#include "pc/core/bios_data_area.hpp"
#include "pc/core/program_termination.hpp"

namespace doslayer::frontends::window {
namespace {

namespace bda = pc::bios_data_area;
using pc::HeldKey;
using pc::ShiftFlag;

constexpr std::uint8_t bit(ShiftFlag flag) {
  return static_cast<std::uint8_t>(flag);
}
constexpr std::uint8_t bit(HeldKey key) {
  return static_cast<std::uint8_t>(key);
}

void set_bits(std::uint8_t& value, std::uint8_t mask, bool on) {
  value = static_cast<std::uint8_t>(on ? value | mask : value & ~mask);
}

bool any_blinking_cell(const DisplayedScreen& screen) {
  if (!screen.blink_enabled) return false;
  for (std::size_t at = 1; at < screen.cells.size(); at += 2) {
    if ((screen.cells[at] & 0x80) != 0) return true;
  }
  return false;
}

bool same_screen(const DisplayedScreen& a, const DisplayedScreen& b) {
  return a.columns == b.columns && a.rows == b.rows && a.mode == b.mode &&
         a.blink_enabled == b.blink_enabled && a.character_height == b.character_height &&
         a.nine_dot_cells == b.nine_dot_cells && a.cells == b.cells;
}

// SDL falls back on drivers that draw into memory ("offscreen", "dummy") when it finds no
// display: a window there shows nothing and takes no key. Unless SDL_VIDEODRIVER chose one of
// them on purpose, that is no window at all, and the front-end says so before the program
// starts.
void refuse_windows_nobody_sees() {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen != nullptr && *chosen != '\0') return;
  const char* driver = sdl().GetCurrentVideoDriver();
  const std::string name = driver == nullptr ? "" : driver;
  if (name != "offscreen" && name != "dummy") return;
  quit_sdl_subsystem(SDL_INIT_VIDEO);
  std::string reason = "DISPLAY and WAYLAND_DISPLAY are not set";
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      reason = std::string(variable) + "=" + value + " cannot be opened";
      break;
    }
  }
  throw std::runtime_error("cannot open a window: there is no display (" + reason +
                           "): run it on a desktop, or choose --frontend=terminal or "
                           "--frontend=headless");
}

}  // namespace

namespace {

int parse_scale(const std::string& text, const std::string& what) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value < 1 || value > 16) {
    throw std::invalid_argument(what + "=" + text + ": give a whole number from 1 to 16");
  }
  return value;
}

Aspect parse_aspect(const std::string& text, const std::string& what) {
  if (text == "4:3") return Aspect::four_by_three;
  if (text == "native") return Aspect::native;
  throw std::invalid_argument(what + "=" + text + ": choose native or 4:3");
}

}  // namespace

WindowOptions window_options(const FrontEndOptions& given) {
  WindowOptions options;
  if (const char* scale = std::getenv("DOSLAYER_WINDOW_SCALE"); scale != nullptr && *scale) {
    options.scale = parse_scale(scale, "DOSLAYER_WINDOW_SCALE");
  }
  if (const char* aspect = std::getenv("DOSLAYER_WINDOW_ASPECT"); aspect != nullptr && *aspect) {
    options.aspect = parse_aspect(aspect, "DOSLAYER_WINDOW_ASPECT");
  }
  for (const auto& [name, value] : given) {
    if (name == "scale") options.scale = parse_scale(value, name);
    if (name == "aspect") options.aspect = parse_aspect(value, name);
  }
  return options;
}

WindowFrontEnd::WindowFrontEnd(const WindowOptions& options) : options_(options) {}

WindowFrontEnd::~WindowFrontEnd() {
  if (window_ != nullptr && machine_ != nullptr) close(*machine_);
}

void WindowFrontEnd::open(pc::Machine& machine) {
  std::string unloaded;
  if (sdl_functions(&unloaded) == nullptr) {
    throw std::runtime_error("cannot open a window: " + unloaded);
  }
  // Ctrl-C in the terminal that started the program keeps its usual meaning; SDL would turn it
  // into a request to close the window.
  sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl().SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  {
    const QuietStandardError quiet;  // the display protocols SDL tries complain there
    if (sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
      throw std::runtime_error(std::string("cannot open a window: ") + sdl().GetError());
    }
  }
  refuse_windows_nobody_sees();
  const DisplayedScreen screen = capture_screen(machine);
  const int cell_width = screen.nine_dot_cells ? 9 : 8;
  const Rectangle shape =
      picture_shape(screen.columns * cell_width, screen.rows * screen.character_height,
                    screen.columns, options_.aspect);
  const int width = std::max(1, shape.width);
  const int height = std::max(1, shape.height);
  int scale = options_.scale;
  if (scale == 0) {
    SDL_Rect usable{0, 0, width, height};
    sdl().GetDisplayUsableBounds(0, &usable);
    scale = std::max(1, std::min(usable.w * 9 / 10 / width, usable.h * 9 / 10 / height));
  }
  window_ =
      sdl().CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         width * scale, height * scale, SDL_WINDOW_RESIZABLE);
  if (window_ != nullptr) renderer_ = sdl().CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) {
    const std::string reason = sdl().GetError();
    if (window_ != nullptr) sdl().DestroyWindow(window_);
    window_ = nullptr;
    quit_sdl_subsystem(SDL_INIT_VIDEO);
    throw std::runtime_error("cannot open a window: " + reason);
  }
  sdl().StopTextInput();
  machine_ = &machine;
  redraw_ = true;
  machine.attach(this);
  if (options_.live) machine.set_live(true);
  take_keyboard_state(machine);
  present(machine);
}

void WindowFrontEnd::close(pc::Machine& machine) noexcept {
  if (machine.front_end() == this) machine.attach(nullptr);
  if (window_ == nullptr) return;
  if (texture_ != nullptr) sdl().DestroyTexture(texture_);
  sdl().DestroyRenderer(renderer_);
  sdl().DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  shown_screen_.reset();
  quit_sdl_subsystem(SDL_INIT_VIDEO);
}

void WindowFrontEnd::present(pc::Machine& machine) {
  if (window_ == nullptr) return;
  DisplayedScreen screen = capture_screen(machine);
  pc::VideoBios& video = machine.video_bios();
  const std::uint64_t now = machine.now_picoseconds();
  DisplayPhase phase;
  phase.blinking_characters_shown = blinking_characters_shown(now);
  const std::optional<CursorLines> lines =
      cursor_lines(machine.read_word(bda::segment, bda::cursor_shape), screen.character_height,
                   machine.adapter());
  const std::uint8_t page = video.active_page();
  const bool cursor_on_screen =
      lines && video.cursor_row(page) < screen.rows && video.cursor_column(page) < screen.columns;
  if (cursor_on_screen && blinking_cursor_shown(now)) {
    phase.cursor =
        DrawnCursor{video.cursor_row(page), video.cursor_column(page), lines->first, lines->last};
  }
  const bool blinking_cells = any_blinking_cell(screen);
  blinks_ = cursor_on_screen || blinking_cells;
  // A phase nothing on the screen shows is no change of the picture.
  if (!blinking_cells) phase.blinking_characters_shown = true;

  if (pc::MouseDriver* mouse = machine.mouse_driver()) {
    // The system's pointer hides while the driver's own cursor shows.
    const bool shown = mouse->hide_count() > 0;
    if (pointer_shown_ != shown) {
      sdl().ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
      pointer_shown_ = shown;
    }
  }

  if (!redraw_ && shown_screen_ && same_screen(*shown_screen_, screen) && shown_phase_ == phase) {
    return;
  }
  const IndexedImage image = render_screen(screen, screen_font_for(screen.character_height), phase);
  if (texture_ == nullptr || image.width != texture_width_ || image.height != texture_height_) {
    if (texture_ != nullptr) sdl().DestroyTexture(texture_);
    texture_ = sdl().CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   image.width, image.height);
    if (texture_ == nullptr) {
      throw std::runtime_error(std::string("cannot draw the window: ") + sdl().GetError());
    }
    texture_width_ = image.width;
    texture_height_ = image.height;
  }
  const std::uint8_t(&palette)[16][3] = text_palette();
  pixels_.resize(image.pixels.size());
  for (std::size_t index = 0; index < image.pixels.size(); ++index) {
    const std::uint8_t* rgb = palette[image.pixels[index] & 0x0F];
    pixels_[index] = 0xFF000000u | (static_cast<std::uint32_t>(rgb[0]) << 16) |
                     (static_cast<std::uint32_t>(rgb[1]) << 8) | rgb[2];
  }
  sdl().UpdateTexture(texture_, nullptr, pixels_.data(),
                      image.width * static_cast<int>(sizeof(std::uint32_t)));
  int output_width = 0;
  int output_height = 0;
  sdl().GetRendererOutputSize(renderer_, &output_width, &output_height);
  picture_ = picture_rectangle(output_width, output_height, image.width, image.height,
                               screen.columns, options_.aspect);
  sdl().SetRenderDrawColor(renderer_, 0, 0, 0, 0xFF);
  sdl().RenderClear(renderer_);
  const SDL_Rect target{picture_.x, picture_.y, picture_.width, picture_.height};
  sdl().RenderCopy(renderer_, texture_, nullptr, &target);
  sdl().RenderPresent(renderer_);
  ++frames_drawn_;
  shown_screen_ = std::move(screen);
  shown_phase_ = phase;
  redraw_ = false;
}

void WindowFrontEnd::deliver_input(pc::Machine& machine) {
  if (window_ == nullptr) return;
  // The machine offers input at the end of every host call; asking the display more often
  // than every millisecond costs system calls and brings nothing a person could type.
  const std::uint64_t now = sdl().GetTicks64();
  if (now == last_input_ticks_) return;
  last_input_ticks_ = now;
  SDL_Event event;
  while (sdl().PollEvent(&event) != 0) handle(machine, event);
  if (close_requested_) {
    close_requested_ = false;
    std::fputs("doslayer: the window was closed: the program ends (exit status 0)\n", stderr);
    throw pc::ProgramTermination(0);
  }
}

void WindowFrontEnd::wait_for_input(pc::Machine& machine, std::chrono::nanoseconds timeout) {
  if (window_ == nullptr) return;
  if (blinks_) {
    const std::uint64_t now = machine.now_picoseconds();
    const auto until_change =
        std::chrono::nanoseconds(static_cast<std::int64_t>((next_blink_change(now) - now) / 1000));
    timeout = std::min(timeout, until_change);
  }
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
  sdl().WaitEventTimeout(nullptr,
                         static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, 1000)));
  last_input_ticks_ = 0;  // what woke the wait is taken at once
}

void WindowFrontEnd::handle(pc::Machine& machine, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      close_requested_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          close_requested_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          take_keyboard_state(machine);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          redraw_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      key(machine, event.key);
      break;
    case SDL_MOUSEMOTION:
      move_pointer(machine, event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      move_pointer(machine, event.button.x, event.button.y);
      std::uint8_t button = 0;
      if (event.button.button == SDL_BUTTON_LEFT) button = 0x01;
      if (event.button.button == SDL_BUTTON_RIGHT) button = 0x02;
      if (event.button.button == SDL_BUTTON_MIDDLE) button = 0x04;
      set_bits(buttons_, button, event.type == SDL_MOUSEBUTTONDOWN);
      if (pc::MouseDriver* mouse = machine.mouse_driver()) mouse->set_buttons(buttons_);
      break;
    }
    case SDL_MOUSEWHEEL: {
      // SDL counts notches away from the user as positive, the driver towards; a flipped
      // wheel (natural scrolling) reports them the other way round.
      const int away =
          event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      if (pc::MouseDriver* mouse = machine.mouse_driver()) mouse->wheel(-away);
      break;
    }
    default:
      break;
  }
}

void WindowFrontEnd::key(pc::Machine& machine, const SDL_KeyboardEvent& event) {
  const bool pressed = event.type == SDL_KEYDOWN;
  const SDL_Scancode scancode = event.keysym.scancode;
  const bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
  if (enter && pressed && event.repeat == 0 && (event.keysym.mod & KMOD_ALT) != 0) {
    toggle_full_screen();
    swallowed_ = scancode;
    return;
  }
  if (swallowed_ == scancode) {
    if (!pressed) swallowed_.reset();
    return;
  }
  const std::uint8_t flags = machine.keyboard().shift_flags();
  if (scancode == SDL_SCANCODE_PRINTSCREEN) {
    // With Alt the key is SysRq (54h); otherwise Print Screen (E0h 37h).
    if (pressed && !print_screen_) {
      print_screen_ = (flags & bit(ShiftFlag::alt)) != 0
                          ? pc::Key{pc::scan_code::system_request}
                          : pc::Key{pc::scan_code::keypad_star, true};
    }
    if (print_screen_) pc::send_key(machine.keyboard(), *print_screen_, pressed);
    if (!pressed) print_screen_.reset();
    return;
  }
  if (scancode == SDL_SCANCODE_PAUSE) {
    // The key sends its whole sequence when it goes down and nothing when it comes up; with
    // Ctrl it is Break.
    if (!pressed) return;
    if ((flags & bit(ShiftFlag::control)) != 0) {
      constexpr pc::Key break_key{pc::scan_code::scroll_lock, true};
      pc::send_key(machine.keyboard(), break_key, true);
      pc::send_key(machine.keyboard(), break_key, false);
    } else {
      constexpr std::uint8_t pause_sequence[] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
      for (const std::uint8_t code : pause_sequence) machine.keyboard().receive_scan_code(code);
    }
    return;
  }
  if (const std::optional<pc::Key> pc = pc_key(scancode)) {
    pc::send_key(machine.keyboard(), *pc, pressed);
  }
}

// The modifiers held and the lock keys' states as the system has them, when the window gets
// the keyboard: keys pressed or toggled while another window had it count from now on.
void WindowFrontEnd::take_keyboard_state(pc::Machine& machine) {
  const SDL_Keymod mod = sdl().GetModState();
  const auto on = [mod](int mask) { return (mod & mask) != 0; };
  pc::KeyboardBios& keyboard = machine.keyboard();
  std::uint8_t flags = keyboard.shift_flags();
  set_bits(flags, bit(ShiftFlag::left_shift), on(KMOD_LSHIFT));
  set_bits(flags, bit(ShiftFlag::right_shift), on(KMOD_RSHIFT));
  set_bits(flags, bit(ShiftFlag::control), on(KMOD_CTRL));
  set_bits(flags, bit(ShiftFlag::alt), on(KMOD_ALT));
  set_bits(flags, bit(ShiftFlag::caps_lock), on(KMOD_CAPS));
  set_bits(flags, bit(ShiftFlag::num_lock), on(KMOD_NUM));
  set_bits(flags, bit(ShiftFlag::scroll_lock), on(KMOD_SCROLL));
  keyboard.set_shift_flags(flags);
  std::uint8_t held = keyboard.held_keys();
  set_bits(held, bit(HeldKey::left_control), on(KMOD_LCTRL));
  set_bits(held, bit(HeldKey::left_alt), on(KMOD_LALT));
  keyboard.set_held_keys(held);
  keyboard.set_right_keys(on(KMOD_RCTRL), on(KMOD_RALT));
}

void WindowFrontEnd::move_pointer(pc::Machine& machine, int x, int y) {
  pc::MouseDriver* mouse = machine.mouse_driver();
  if (mouse == nullptr || !shown_screen_) return;
  const VirtualPixel target =
      virtual_pixel(x, y, picture_, shown_screen_->columns, shown_screen_->rows);
  // The driver moves one pixel per horizontal mickey and per two vertical ones.
  mouse->move_by_mickeys(target.x - mouse->x(), (target.y - mouse->y()) * 2);
}

bool WindowFrontEnd::has_keyboard_focus() const {
  return window_ != nullptr && (sdl().GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool WindowFrontEnd::full_screen() const {
  return window_ != nullptr && (sdl().GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                                   SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void WindowFrontEnd::toggle_full_screen() {
  sdl().SetWindowFullscreen(window_, full_screen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redraw_ = true;
}

}  // namespace doslayer::frontends::window
