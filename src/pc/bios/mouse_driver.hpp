// The resident mouse driver of the emulated PC: INT 33h functions 0 to 8, 0Ah, 0Bh, 11h (the
// wheel extension), 1Ah, 1Bh, 21h and 24h in text modes, with the software text cursor drawn into
// video memory as a real driver draws it. Positions and ranges are signed 16-bit values, as the
// driver keeps them. The machine's input side (tests, scripts, live front-ends) moves the pointer
// and presses the buttons; programs read them through INT 33h.
#pragma once

#include <array>
#include <cstdint>

#include "pc/core/registers.hpp"

namespace doslayer::pc {

class Board;
class VideoBios;

// Bits of the button-state word (INT 33h function 3 BX, functions 5 and 6 AX).
enum class MouseButton : std::uint8_t {
  left = 0x01,
  right = 0x02,
  middle = 0x04,
};

// The INT 33h functions the driver serves, by their number in AX.
enum class MouseFunction : std::uint16_t {
  reset = 0x00,
  show_cursor = 0x01,
  hide_cursor = 0x02,
  position_and_buttons = 0x03,
  set_position = 0x04,
  press_information = 0x05,
  release_information = 0x06,
  horizontal_range = 0x07,
  vertical_range = 0x08,
  text_cursor = 0x0A,
  motion_counters = 0x0B,
  wheel_support = 0x11,
  set_sensitivity = 0x1A,
  get_sensitivity = 0x1B,
  software_reset = 0x21,
  version = 0x24,
};

// What function 24h reports: driver version 8.05 (BH major, BL minor in BCD), a PS/2 mouse
// (CH = 4), which has no IRQ of its own to report (CL = 0).
inline constexpr std::uint16_t mouse_driver_version = 0x0805;
inline constexpr std::uint8_t mouse_type_ps2 = 4;

// What function 11h answers: AX = 574Dh ("WM") says the driver has the wheel extension, and
// bit 0 of CX that the mouse has a wheel.
inline constexpr std::uint16_t wheel_extension_signature = 0x574D;
inline constexpr std::uint16_t wheel_capability_present = 0x0001;

// Mickeys the mouse moves per 8 virtual pixels, as the driver's default ratios have them.
inline constexpr int horizontal_mickeys_per_8_pixels = 8;
inline constexpr int vertical_mickeys_per_8_pixels = 16;

// Function 1Ah/1Bh: the sensitivity percentages, kept and reported back (the input side moves
// the pointer in pixels, so they do not scale it).
struct MouseSensitivity {
  std::uint16_t horizontal = 50;
  std::uint16_t vertical = 50;
  std::uint16_t double_speed_threshold = 50;
  bool operator==(const MouseSensitivity&) const = default;
};

// The text cursor: the cell under the pointer becomes (cell AND screen mask) XOR cursor mask,
// both as attribute x 256 + character words.
struct TextCursorMasks {
  std::uint16_t screen_mask = 0x77FF;
  std::uint16_t cursor_mask = 0x7700;
  bool operator==(const TextCursorMasks&) const = default;
};

// A range of virtual pixels on one axis, both ends included.
struct PixelRange {
  std::int16_t minimum = 0;
  std::int16_t maximum = 0;
  bool operator==(const PixelRange&) const = default;
};

class MouseDriver {
 public:
  // Installs a driver for a mouse with `buttons` buttons (2 or 3) and resets it, as loading the
  // driver does. It follows mode sets through the video BIOS.
  // The driver follows the video BIOS's mode sets (its pointer limits and cursor).
  MouseDriver(Board& machine, VideoBios& video_bios, int buttons);

  // INT 33h. Every call charges one BusyLoop::mouse_driver_call to the virtual clock before it
  // is served, so scheduled input that falls due arrives first. Functions the driver does not
  // serve return with the registers unchanged.
  void int33(Registers& registers);

  // ---- input side ----
  // Moves the pointer to (x, y) in virtual pixels, clipped to the current range, and moves the
  // drawn cursor with it. The motion counters (function 0Bh) count the move from where the
  // pointer is to (x, y) as asked, in mickeys, also where the range stops the pointer.
  void set_position(int x, int y);
  // Moves the pointer by a motion the mouse reported, in mickeys, at the default ratios (a
  // vertical mickey that makes no whole pixel is kept for the next motion). The motion
  // counters count the mickeys as reported.
  void move_by_mickeys(int horizontal_mickeys, int vertical_mickeys);
  // Sets which buttons are down (MouseButton bits; bits of buttons the mouse lacks are
  // dropped). Each button that goes down counts a press, each that goes up a release, at the
  // pointer's position of that moment.
  void set_buttons(std::uint8_t buttons);
  // Turns the wheel by `steps` notches, positive towards the user (down the page), negative
  // away. The driver counts them only once a program has asked for the wheel (function 11h);
  // until then a wheel is ignored, as a driver without the extension ignores it. The count
  // saturates at the limits of the signed byte function 3 reports it in.
  void wheel(int steps);
  // The same at a virtual time, through Machine::schedule_at.
  void schedule_position(std::uint64_t at_nanoseconds, int x, int y);
  void schedule_buttons(std::uint64_t at_nanoseconds, std::uint8_t buttons);

  // ---- state, as the driver keeps it ----
  int button_count() const { return button_count_; }
  std::int16_t x() const { return x_; }  // unmasked virtual pixels
  std::int16_t y() const { return y_; }
  std::uint8_t buttons() const { return buttons_; }
  // Hidden while above 0; function 1 lowers it (never below 0), function 2 raises it.
  int hide_count() const { return hide_count_; }
  bool cursor_drawn() const { return drawn_; }
  PixelRange horizontal_range() const { return horizontal_; }
  PixelRange vertical_range() const { return vertical_; }
  TextCursorMasks masks() const { return masks_; }
  MouseSensitivity sensitivity() const { return sensitivity_; }
  bool wheel_enabled() const { return wheel_enabled_; }
  // Notches turned since function 3 last reported them.
  int wheel_steps() const { return wheel_steps_; }
  // The masks applied to reported coordinates: the low bits of the cell size are cleared.
  std::uint16_t x_granularity_mask() const;
  std::uint16_t y_granularity_mask() const;

 private:
  struct ButtonEvents {
    std::uint16_t count = 0;  // since the last function 5 or 6 for this button; saturates
    std::int16_t x = 0;
    std::int16_t y = 0;
  };

  void reset();
  void on_mode_set();
  void full_range_for_mode();
  void clip_position();
  void draw_cursor();
  void erase_cursor();
  void button_information(Registers& registers, std::array<ButtonEvents, 3>& events);

  Board& machine_;
  VideoBios& video_bios_;
  int button_count_;
  std::int16_t x_ = 0;
  std::int16_t y_ = 0;
  // Mickeys moved since the last function 0Bh (saturating at the 16-bit limits).
  std::int16_t horizontal_mickeys_ = 0;
  std::int16_t vertical_mickeys_ = 0;
  int vertical_mickeys_left_ = 0;  // of move_by_mickeys, less than one pixel's worth
  MouseSensitivity sensitivity_;
  // Set by function 11h and kept across resets (a program that asked once keeps the wheel).
  bool wheel_enabled_ = false;
  std::int8_t wheel_steps_ = 0;
  std::uint8_t buttons_ = 0;
  int hide_count_ = 1;
  PixelRange horizontal_;
  PixelRange vertical_;
  TextCursorMasks masks_;
  std::array<ButtonEvents, 3> presses_{};
  std::array<ButtonEvents, 3> releases_{};

  // The cell the cursor is drawn on: its address, its contents before, and what was drawn.
  bool drawn_ = false;
  std::uint16_t drawn_segment_ = 0;
  std::uint16_t drawn_offset_ = 0;
  std::uint16_t saved_cell_ = 0;
  std::uint16_t drawn_cell_ = 0;
};

}  // namespace doslayer::pc
