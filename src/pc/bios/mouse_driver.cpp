#include "pc/bios/mouse_driver.hpp"

#include <algorithm>

#include "pc/bios/video_bios.hpp"
#include "pc/core/board.hpp"

namespace doslayer::pc {

namespace {

constexpr std::uint16_t driver_installed = 0xFFFF;
constexpr std::uint16_t virtual_width_pixels = 640;
constexpr std::uint16_t cell_height_pixels = 8;

// Rows of virtual pixels in a graphics mode (the layer never uses one; the range still follows).
std::uint16_t graphics_virtual_height(std::uint8_t mode) {
  switch (mode) {
    case 0x0F:
    case 0x10:
      return 350;
    case 0x11:
    case 0x12:
      return 480;
    default:
      return 200;
  }
}

std::int16_t clip(int value, PixelRange range) {
  return static_cast<std::int16_t>(std::clamp<int>(value, range.minimum, range.maximum));
}

std::int16_t signed_word(std::uint16_t value) {
  return static_cast<std::int16_t>(value);
}

std::int16_t add_saturated(std::int16_t counter, long long mickeys) {
  return static_cast<std::int16_t>(std::clamp<long long>(counter + mickeys, -32768, 32767));
}

}  // namespace

MouseDriver::MouseDriver(Board& machine, VideoBios& video_bios, int buttons)
    : machine_(machine), video_bios_(video_bios), button_count_(buttons) {
  video_bios_.add_mode_set_listener([this] { on_mode_set(); });
  reset();
}

std::uint16_t MouseDriver::x_granularity_mask() const {
  const VideoBios& bios = video_bios_;
  if (!bios.in_text_mode()) return 0xFFFF;
  return bios.columns() == 40 ? 0xFFF0 : 0xFFF8;
}

std::uint16_t MouseDriver::y_granularity_mask() const {
  return video_bios_.in_text_mode() ? 0xFFF8 : 0xFFFF;
}

void MouseDriver::full_range_for_mode() {
  const VideoBios& bios = video_bios_;
  const std::uint16_t height = bios.in_text_mode()
                                   ? static_cast<std::uint16_t>(cell_height_pixels * bios.rows())
                                   : graphics_virtual_height(bios.mode());
  horizontal_ = {0, virtual_width_pixels - 1};
  vertical_ = {0, static_cast<std::int16_t>(height - 1)};
}

void MouseDriver::clip_position() {
  x_ = clip(x_, horizontal_);
  y_ = clip(y_, vertical_);
}

void MouseDriver::reset() {
  erase_cursor();
  hide_count_ = 1;
  full_range_for_mode();
  x_ = static_cast<std::int16_t>((horizontal_.maximum + 1) / 2);
  y_ = static_cast<std::int16_t>((vertical_.maximum + 1) / 2);
  masks_ = {};
  presses_ = {};
  releases_ = {};
  horizontal_mickeys_ = 0;
  vertical_mickeys_ = 0;
  vertical_mickeys_left_ = 0;
  sensitivity_ = {};
  wheel_steps_ = 0;
}

void MouseDriver::on_mode_set() {
  // The mode set may have cleared video memory or moved the window: the saved cell is put back
  // only where the cursor is still what the driver drew, so a cleared screen stays clear.
  if (drawn_) {
    if (machine_.is_video_memory(drawn_segment_, drawn_offset_) &&
        machine_.is_video_memory(drawn_segment_, static_cast<std::uint16_t>(drawn_offset_ + 1)) &&
        machine_.read_word(drawn_segment_, drawn_offset_) == drawn_cell_) {
      machine_.write_word(drawn_segment_, drawn_offset_, saved_cell_);
    }
    drawn_ = false;
  }
  hide_count_ = 1;
  full_range_for_mode();
  clip_position();
}

void MouseDriver::draw_cursor() {
  if (drawn_ || hide_count_ != 0) return;
  VideoBios& bios = video_bios_;
  if (!bios.in_text_mode()) return;  // the graphics cursor is not emulated
  const std::uint16_t columns = bios.columns();
  const std::uint16_t cell_width_pixels = columns == 40 ? 16 : 8;
  // A range may reach past the screen (below 0 too): there the cursor is not drawn.
  if (x_ < 0 || y_ < 0) return;
  const auto row = static_cast<std::uint16_t>(y_ / cell_height_pixels);
  const auto column = static_cast<std::uint16_t>(x_ / cell_width_pixels);
  if (row >= bios.rows() || column >= columns) return;
  const std::uint16_t segment = bios.display_segment();
  const auto offset =
      static_cast<std::uint16_t>(bios.display_offset() + row * columns * 2 + column * 2);
  if (!machine_.is_video_memory(segment, offset) ||
      !machine_.is_video_memory(segment, static_cast<std::uint16_t>(offset + 1))) {
    return;
  }
  saved_cell_ = machine_.read_word(segment, offset);
  drawn_cell_ = static_cast<std::uint16_t>((saved_cell_ & masks_.screen_mask) ^ masks_.cursor_mask);
  machine_.write_word(segment, offset, drawn_cell_);
  drawn_segment_ = segment;
  drawn_offset_ = offset;
  drawn_ = true;
}

void MouseDriver::erase_cursor() {
  if (!drawn_) return;
  // Whatever was written into the cell meanwhile is lost: the cell as it was before the cursor
  // came is put back. This is why writers hide the cursor first.
  if (machine_.is_video_memory(drawn_segment_, drawn_offset_) &&
      machine_.is_video_memory(drawn_segment_, static_cast<std::uint16_t>(drawn_offset_ + 1))) {
    machine_.write_word(drawn_segment_, drawn_offset_, saved_cell_);
  }
  drawn_ = false;
}

void MouseDriver::set_position(int x, int y) {
  horizontal_mickeys_ = add_saturated(
      horizontal_mickeys_, (static_cast<long long>(x) - x_) * horizontal_mickeys_per_8_pixels / 8);
  vertical_mickeys_ = add_saturated(
      vertical_mickeys_, (static_cast<long long>(y) - y_) * vertical_mickeys_per_8_pixels / 8);
  const std::int16_t new_x = clip(x, horizontal_);
  const std::int16_t new_y = clip(y, vertical_);
  if (new_x == x_ && new_y == y_) return;
  erase_cursor();
  x_ = new_x;
  y_ = new_y;
  draw_cursor();
}

void MouseDriver::move_by_mickeys(int horizontal_mickeys, int vertical_mickeys) {
  static_assert(horizontal_mickeys_per_8_pixels == 8 && vertical_mickeys_per_8_pixels == 16);
  const int vertical = vertical_mickeys_left_ + vertical_mickeys;
  vertical_mickeys_left_ = vertical % 2;
  // set_position counts the whole pixels' mickeys; the half pixel kept is counted here.
  set_position(x_ + horizontal_mickeys, y_ + vertical / 2);
  vertical_mickeys_ = add_saturated(vertical_mickeys_, vertical_mickeys - (vertical / 2) * 2);
}

void MouseDriver::set_buttons(std::uint8_t buttons) {
  const std::uint8_t fitted = static_cast<std::uint8_t>(buttons & ((1u << button_count_) - 1));
  for (std::size_t index = 0; index < presses_.size(); ++index) {
    const auto bit = static_cast<std::uint8_t>(1u << index);
    const bool was_down = (buttons_ & bit) != 0;
    const bool is_down = (fitted & bit) != 0;
    if (was_down == is_down) continue;
    ButtonEvents& events = is_down ? presses_[index] : releases_[index];
    if (events.count != 0xFFFF) ++events.count;
    events.x = x_;
    events.y = y_;
  }
  buttons_ = fitted;
}

void MouseDriver::wheel(int steps) {
  if (!wheel_enabled_) return;
  wheel_steps_ = static_cast<std::int8_t>(
      std::clamp<long long>(static_cast<long long>(wheel_steps_) + steps, -128, 127));
}

void MouseDriver::schedule_position(std::uint64_t at_nanoseconds, int x, int y) {
  machine_.schedule_at(at_nanoseconds, [this, x, y] { set_position(x, y); });
}

void MouseDriver::schedule_buttons(std::uint64_t at_nanoseconds, std::uint8_t buttons) {
  machine_.schedule_at(at_nanoseconds, [this, buttons] { set_buttons(buttons); });
}

void MouseDriver::button_information(Registers& registers, std::array<ButtonEvents, 3>& events) {
  const std::uint16_t index = registers.bx;
  registers.ax = buttons_;
  if (index >= button_count_) {
    // No such button: nothing counted, and the position of now.
    registers.bx = 0;
    registers.cx = static_cast<std::uint16_t>(x_ & x_granularity_mask());
    registers.dx = static_cast<std::uint16_t>(y_ & y_granularity_mask());
    return;
  }
  ButtonEvents& button = events[index];
  registers.bx = button.count;
  registers.cx = static_cast<std::uint16_t>(button.x & x_granularity_mask());
  registers.dx = static_cast<std::uint16_t>(button.y & y_granularity_mask());
  button.count = 0;
}

void MouseDriver::int33(Registers& registers) {
  machine_.charge(BusyLoop::mouse_driver_call);
  switch (static_cast<MouseFunction>(registers.ax)) {
    case MouseFunction::reset:
    case MouseFunction::software_reset:
      // 21h resets the driver's state as 0 does; only the mouse itself (which the emulation
      // has no state of) is left alone.
      reset();
      registers.ax = driver_installed;
      registers.bx = static_cast<std::uint16_t>(button_count_);
      break;
    case MouseFunction::show_cursor:
      if (hide_count_ > 0) --hide_count_;
      draw_cursor();
      break;
    case MouseFunction::hide_cursor:
      ++hide_count_;
      erase_cursor();
      break;
    case MouseFunction::position_and_buttons:
      // BH is the wheel's count since the last call once the wheel is enabled, 0 before (as
      // drivers without the extension leave it).
      registers.set_bl(buttons_);
      registers.set_bh(static_cast<std::uint8_t>(wheel_steps_));
      wheel_steps_ = 0;
      registers.cx = static_cast<std::uint16_t>(x_ & x_granularity_mask());
      registers.dx = static_cast<std::uint16_t>(y_ & y_granularity_mask());
      break;
    case MouseFunction::set_position: {
      const std::int16_t new_x = clip(signed_word(registers.cx), horizontal_);
      const std::int16_t new_y = clip(signed_word(registers.dx), vertical_);
      erase_cursor();
      x_ = new_x;
      y_ = new_y;
      draw_cursor();
      break;
    }
    case MouseFunction::press_information:
      button_information(registers, presses_);
      break;
    case MouseFunction::release_information:
      button_information(registers, releases_);
      break;
    case MouseFunction::horizontal_range:
    case MouseFunction::vertical_range: {
      // A range given backwards is taken the right way round, as drivers do.
      const std::int16_t first = signed_word(registers.cx);
      const std::int16_t second = signed_word(registers.dx);
      const PixelRange range{std::min(first, second), std::max(first, second)};
      if (static_cast<MouseFunction>(registers.ax) == MouseFunction::horizontal_range) {
        horizontal_ = range;
      } else {
        vertical_ = range;
      }
      erase_cursor();
      clip_position();
      draw_cursor();
      break;
    }
    case MouseFunction::text_cursor:
      // BX = 0 selects the software cursor with CX = screen mask, DX = cursor mask; the
      // hardware cursor (BX = 1) is not emulated and leaves the cursor as it is.
      if (registers.bx == 0) {
        erase_cursor();
        masks_ = {registers.cx, registers.dx};
        draw_cursor();
      }
      break;
    case MouseFunction::motion_counters:
      registers.cx = static_cast<std::uint16_t>(horizontal_mickeys_);
      registers.dx = static_cast<std::uint16_t>(vertical_mickeys_);
      horizontal_mickeys_ = 0;
      vertical_mickeys_ = 0;
      break;
    case MouseFunction::wheel_support:
      wheel_enabled_ = true;
      wheel_steps_ = 0;
      registers.ax = wheel_extension_signature;
      registers.bx = 0;  // no capabilities defined in BX
      registers.cx = wheel_capability_present;
      break;
    case MouseFunction::set_sensitivity:
      sensitivity_ = {registers.bx, registers.cx, registers.dx};
      break;
    case MouseFunction::get_sensitivity:
      registers.bx = sensitivity_.horizontal;
      registers.cx = sensitivity_.vertical;
      registers.dx = sensitivity_.double_speed_threshold;
      break;
    case MouseFunction::version:
      registers.bx = mouse_driver_version;
      registers.set_ch(mouse_type_ps2);
      registers.set_cl(0);
      break;
    default:
      break;  // not served: the registers come back unchanged
  }
}

}  // namespace doslayer::pc
