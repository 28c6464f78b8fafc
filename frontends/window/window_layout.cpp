#include "frontends/window/window_layout.hpp"

#include <algorithm>
#include <array>

#include "pc/machine/machine.hpp"

namespace doslayer::frontends::window {
namespace {

constexpr std::uint64_t frame_picoseconds = pc::Machine::frame_interval_picoseconds;
constexpr std::uint64_t cursor_half_period_frames = 8;
constexpr std::uint64_t character_half_period_frames = 16;

}  // namespace

Rectangle picture_shape(int picture_width, int picture_height, int columns, Aspect aspect) {
  const int width = columns == 40 ? picture_width * 2 : picture_width;
  return {0, 0, width, aspect == Aspect::four_by_three ? width * 3 / 4 : picture_height};
}

Rectangle picture_rectangle(int window_width, int window_height, int picture_width,
                            int picture_height, int columns, Aspect aspect) {
  const Rectangle shape = picture_shape(picture_width, picture_height, columns, aspect);
  const int width = shape.width;
  const int height = shape.height;
  if (width <= 0 || height <= 0 || window_width <= 0 || window_height <= 0) return {};
  const int scale = std::min(window_width / width, window_height / height);
  Rectangle placed;
  if (scale >= 1) {
    placed.width = width * scale;
    placed.height = height * scale;
  } else if (static_cast<long long>(window_width) * height <=
             static_cast<long long>(window_height) * width) {
    placed.width = window_width;
    placed.height =
        std::max(1, static_cast<int>(static_cast<long long>(window_width) * height / width));
  } else {
    placed.height = window_height;
    placed.width =
        std::max(1, static_cast<int>(static_cast<long long>(window_height) * width / height));
  }
  placed.x = (window_width - placed.width) / 2;
  placed.y = (window_height - placed.height) / 2;
  return placed;
}

VirtualPixel virtual_pixel(int x, int y, const Rectangle& picture, int columns, int rows) {
  if (picture.width <= 0 || picture.height <= 0 || columns <= 0 || rows <= 0) return {};
  const int cell_width = columns == 40 ? 16 : 8;
  const auto along = [](int position, int start, int extent, int cells, int cell_pixels) {
    const long long within = std::clamp(position - start, 0, extent - 1);
    // The cell, and the place within it, each as the driver's virtual pixels count them.
    const long long scaled = within * cells * 8 / extent;
    const long long cell = scaled / 8;
    const long long inside = (within * cells * cell_pixels / extent) % cell_pixels;
    return static_cast<int>(cell * cell_pixels + inside);
  };
  return {along(x, picture.x, picture.width, columns, cell_width),
          along(y, picture.y, picture.height, rows, 8)};
}

bool blinking_characters_shown(std::uint64_t picoseconds) {
  return (picoseconds / frame_picoseconds / character_half_period_frames) % 2 == 0;
}

bool blinking_cursor_shown(std::uint64_t picoseconds) {
  return (picoseconds / frame_picoseconds / cursor_half_period_frames) % 2 == 0;
}

std::uint64_t next_blink_change(std::uint64_t picoseconds) {
  const std::uint64_t step = frame_picoseconds * cursor_half_period_frames;
  return (picoseconds / step + 1) * step;
}

std::optional<CursorLines> cursor_lines(std::uint16_t shape, int character_height,
                                        pc::AdapterProfile adapter) {
  int first = (shape >> 8) & 0x1F;
  int last = shape & 0x1F;
  if ((shape & 0x2000) != 0 || first > last || character_height <= 0) return std::nullopt;
  const bool emulates = adapter == pc::AdapterProfile::ega || adapter == pc::AdapterProfile::vga ||
                        adapter == pc::AdapterProfile::vga_mono ||
                        adapter == pc::AdapterProfile::mcga;
  if (emulates && character_height > 8 && last <= 7) {
    const auto scale = [character_height](int line) {
      return line <= 3 ? line : line + character_height - 9;
    };
    first = scale(first);
    last = scale(last);
  }
  if (first >= character_height) return std::nullopt;
  return CursorLines{first, std::min(last, character_height - 1)};
}

std::optional<PcKey> pc_key(SDL_Scancode scancode) {
  // Letters in SDL's order (A to Z) and the digit row (1 to 0).
  constexpr std::array<std::uint8_t, 26> letters{
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return PcKey{letters[static_cast<std::size_t>(scancode - SDL_SCANCODE_A)], false};
  }
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
    return PcKey{static_cast<std::uint8_t>(0x02 + (scancode - SDL_SCANCODE_1)), false};
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
    return PcKey{static_cast<std::uint8_t>(0x3B + (scancode - SDL_SCANCODE_F1)), false};
  }
  switch (scancode) {
    case SDL_SCANCODE_RETURN:
      return PcKey{0x1C, false};
    case SDL_SCANCODE_ESCAPE:
      return PcKey{0x01, false};
    case SDL_SCANCODE_BACKSPACE:
      return PcKey{0x0E, false};
    case SDL_SCANCODE_TAB:
      return PcKey{0x0F, false};
    case SDL_SCANCODE_SPACE:
      return PcKey{0x39, false};
    case SDL_SCANCODE_MINUS:
      return PcKey{0x0C, false};
    case SDL_SCANCODE_EQUALS:
      return PcKey{0x0D, false};
    case SDL_SCANCODE_LEFTBRACKET:
      return PcKey{0x1A, false};
    case SDL_SCANCODE_RIGHTBRACKET:
      return PcKey{0x1B, false};
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
      return PcKey{0x2B, false};
    case SDL_SCANCODE_SEMICOLON:
      return PcKey{0x27, false};
    case SDL_SCANCODE_APOSTROPHE:
      return PcKey{0x28, false};
    case SDL_SCANCODE_GRAVE:
      return PcKey{0x29, false};
    case SDL_SCANCODE_COMMA:
      return PcKey{0x33, false};
    case SDL_SCANCODE_PERIOD:
      return PcKey{0x34, false};
    case SDL_SCANCODE_SLASH:
      return PcKey{0x35, false};
    case SDL_SCANCODE_NONUSBACKSLASH:
      return PcKey{0x56, false};
    case SDL_SCANCODE_CAPSLOCK:
      return PcKey{0x3A, false};
    case SDL_SCANCODE_F11:
      return PcKey{0x57, false};
    case SDL_SCANCODE_F12:
      return PcKey{0x58, false};
    case SDL_SCANCODE_SCROLLLOCK:
      return PcKey{0x46, false};
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return PcKey{0x45, false};
    case SDL_SCANCODE_INSERT:
      return PcKey{0x52, true};
    case SDL_SCANCODE_DELETE:
      return PcKey{0x53, true};
    case SDL_SCANCODE_HOME:
      return PcKey{0x47, true};
    case SDL_SCANCODE_END:
      return PcKey{0x4F, true};
    case SDL_SCANCODE_PAGEUP:
      return PcKey{0x49, true};
    case SDL_SCANCODE_PAGEDOWN:
      return PcKey{0x51, true};
    case SDL_SCANCODE_UP:
      return PcKey{0x48, true};
    case SDL_SCANCODE_DOWN:
      return PcKey{0x50, true};
    case SDL_SCANCODE_LEFT:
      return PcKey{0x4B, true};
    case SDL_SCANCODE_RIGHT:
      return PcKey{0x4D, true};
    case SDL_SCANCODE_KP_DIVIDE:
      return PcKey{0x35, true};
    case SDL_SCANCODE_KP_MULTIPLY:
      return PcKey{0x37, false};
    case SDL_SCANCODE_KP_MINUS:
      return PcKey{0x4A, false};
    case SDL_SCANCODE_KP_PLUS:
      return PcKey{0x4E, false};
    case SDL_SCANCODE_KP_ENTER:
      return PcKey{0x1C, true};
    case SDL_SCANCODE_KP_1:
      return PcKey{0x4F, false};
    case SDL_SCANCODE_KP_2:
      return PcKey{0x50, false};
    case SDL_SCANCODE_KP_3:
      return PcKey{0x51, false};
    case SDL_SCANCODE_KP_4:
      return PcKey{0x4B, false};
    case SDL_SCANCODE_KP_5:
      return PcKey{0x4C, false};
    case SDL_SCANCODE_KP_6:
      return PcKey{0x4D, false};
    case SDL_SCANCODE_KP_7:
      return PcKey{0x47, false};
    case SDL_SCANCODE_KP_8:
      return PcKey{0x48, false};
    case SDL_SCANCODE_KP_9:
      return PcKey{0x49, false};
    case SDL_SCANCODE_KP_0:
      return PcKey{0x52, false};
    case SDL_SCANCODE_KP_PERIOD:
      return PcKey{0x53, false};
    case SDL_SCANCODE_LCTRL:
      return PcKey{0x1D, false};
    case SDL_SCANCODE_RCTRL:
      return PcKey{0x1D, true};
    case SDL_SCANCODE_LSHIFT:
      return PcKey{0x2A, false};
    case SDL_SCANCODE_RSHIFT:
      return PcKey{0x36, false};
    case SDL_SCANCODE_LALT:
      return PcKey{0x38, false};
    case SDL_SCANCODE_RALT:
      return PcKey{0x38, true};
    case SDL_SCANCODE_LGUI:
      return PcKey{0x5B, true};
    case SDL_SCANCODE_RGUI:
      return PcKey{0x5C, true};
    case SDL_SCANCODE_APPLICATION:
      return PcKey{0x5D, true};
    default:
      return std::nullopt;
  }
}

}  // namespace doslayer::frontends::window
