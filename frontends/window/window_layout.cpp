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

namespace {

namespace scan_code = pc::scan_code;
constexpr bool extended = true;

struct PositionKey {
  SDL_Scancode position;
  pc::Key key;
};

// The keys of an enhanced keyboard by SDL key position, in SDL's order. SDL's key for the
// backslash of ISO keyboards (NONUSHASH) is the US keyboard's backslash key; its key left of Z
// (NONUSBACKSLASH) is the 102nd key.
constexpr std::array<PositionKey, 104> position_keys{{
    {SDL_SCANCODE_A, {scan_code::a}},
    {SDL_SCANCODE_B, {scan_code::b}},
    {SDL_SCANCODE_C, {scan_code::c}},
    {SDL_SCANCODE_D, {scan_code::d}},
    {SDL_SCANCODE_E, {scan_code::e}},
    {SDL_SCANCODE_F, {scan_code::f}},
    {SDL_SCANCODE_G, {scan_code::g}},
    {SDL_SCANCODE_H, {scan_code::h}},
    {SDL_SCANCODE_I, {scan_code::i}},
    {SDL_SCANCODE_J, {scan_code::j}},
    {SDL_SCANCODE_K, {scan_code::k}},
    {SDL_SCANCODE_L, {scan_code::l}},
    {SDL_SCANCODE_M, {scan_code::m}},
    {SDL_SCANCODE_N, {scan_code::n}},
    {SDL_SCANCODE_O, {scan_code::o}},
    {SDL_SCANCODE_P, {scan_code::p}},
    {SDL_SCANCODE_Q, {scan_code::q}},
    {SDL_SCANCODE_R, {scan_code::r}},
    {SDL_SCANCODE_S, {scan_code::s}},
    {SDL_SCANCODE_T, {scan_code::t}},
    {SDL_SCANCODE_U, {scan_code::u}},
    {SDL_SCANCODE_V, {scan_code::v}},
    {SDL_SCANCODE_W, {scan_code::w}},
    {SDL_SCANCODE_X, {scan_code::x}},
    {SDL_SCANCODE_Y, {scan_code::y}},
    {SDL_SCANCODE_Z, {scan_code::z}},
    {SDL_SCANCODE_1, {scan_code::digit_1}},
    {SDL_SCANCODE_2, {scan_code::digit_2}},
    {SDL_SCANCODE_3, {scan_code::digit_3}},
    {SDL_SCANCODE_4, {scan_code::digit_4}},
    {SDL_SCANCODE_5, {scan_code::digit_5}},
    {SDL_SCANCODE_6, {scan_code::digit_6}},
    {SDL_SCANCODE_7, {scan_code::digit_7}},
    {SDL_SCANCODE_8, {scan_code::digit_8}},
    {SDL_SCANCODE_9, {scan_code::digit_9}},
    {SDL_SCANCODE_0, {scan_code::digit_0}},
    {SDL_SCANCODE_RETURN, {scan_code::enter}},
    {SDL_SCANCODE_ESCAPE, {scan_code::escape}},
    {SDL_SCANCODE_BACKSPACE, {scan_code::backspace}},
    {SDL_SCANCODE_TAB, {scan_code::tab}},
    {SDL_SCANCODE_SPACE, {scan_code::space}},
    {SDL_SCANCODE_MINUS, {scan_code::minus}},
    {SDL_SCANCODE_EQUALS, {scan_code::equals}},
    {SDL_SCANCODE_LEFTBRACKET, {scan_code::left_bracket}},
    {SDL_SCANCODE_RIGHTBRACKET, {scan_code::right_bracket}},
    {SDL_SCANCODE_BACKSLASH, {scan_code::backslash}},
    {SDL_SCANCODE_NONUSHASH, {scan_code::backslash}},
    {SDL_SCANCODE_SEMICOLON, {scan_code::semicolon}},
    {SDL_SCANCODE_APOSTROPHE, {scan_code::apostrophe}},
    {SDL_SCANCODE_GRAVE, {scan_code::grave}},
    {SDL_SCANCODE_COMMA, {scan_code::comma}},
    {SDL_SCANCODE_PERIOD, {scan_code::period}},
    {SDL_SCANCODE_SLASH, {scan_code::slash}},
    {SDL_SCANCODE_CAPSLOCK, {scan_code::caps_lock}},
    {SDL_SCANCODE_F1, {scan_code::f1}},
    {SDL_SCANCODE_F2, {scan_code::f2}},
    {SDL_SCANCODE_F3, {scan_code::f3}},
    {SDL_SCANCODE_F4, {scan_code::f4}},
    {SDL_SCANCODE_F5, {scan_code::f5}},
    {SDL_SCANCODE_F6, {scan_code::f6}},
    {SDL_SCANCODE_F7, {scan_code::f7}},
    {SDL_SCANCODE_F8, {scan_code::f8}},
    {SDL_SCANCODE_F9, {scan_code::f9}},
    {SDL_SCANCODE_F10, {scan_code::f10}},
    {SDL_SCANCODE_F11, {scan_code::f11}},
    {SDL_SCANCODE_F12, {scan_code::f12}},
    {SDL_SCANCODE_SCROLLLOCK, {scan_code::scroll_lock}},
    {SDL_SCANCODE_INSERT, {scan_code::insert, extended}},
    {SDL_SCANCODE_HOME, {scan_code::home, extended}},
    {SDL_SCANCODE_PAGEUP, {scan_code::page_up, extended}},
    {SDL_SCANCODE_DELETE, {scan_code::delete_key, extended}},
    {SDL_SCANCODE_END, {scan_code::end, extended}},
    {SDL_SCANCODE_PAGEDOWN, {scan_code::page_down, extended}},
    {SDL_SCANCODE_RIGHT, {scan_code::right, extended}},
    {SDL_SCANCODE_LEFT, {scan_code::left, extended}},
    {SDL_SCANCODE_DOWN, {scan_code::down, extended}},
    {SDL_SCANCODE_UP, {scan_code::up, extended}},
    {SDL_SCANCODE_NUMLOCKCLEAR, {scan_code::num_lock}},
    {SDL_SCANCODE_KP_DIVIDE, {scan_code::slash, extended}},
    {SDL_SCANCODE_KP_MULTIPLY, {scan_code::keypad_star}},
    {SDL_SCANCODE_KP_MINUS, {scan_code::keypad_minus}},
    {SDL_SCANCODE_KP_PLUS, {scan_code::keypad_plus}},
    {SDL_SCANCODE_KP_ENTER, {scan_code::enter, extended}},
    {SDL_SCANCODE_KP_1, {scan_code::end}},
    {SDL_SCANCODE_KP_2, {scan_code::down}},
    {SDL_SCANCODE_KP_3, {scan_code::page_down}},
    {SDL_SCANCODE_KP_4, {scan_code::left}},
    {SDL_SCANCODE_KP_5, {scan_code::keypad_5}},
    {SDL_SCANCODE_KP_6, {scan_code::right}},
    {SDL_SCANCODE_KP_7, {scan_code::home}},
    {SDL_SCANCODE_KP_8, {scan_code::up}},
    {SDL_SCANCODE_KP_9, {scan_code::page_up}},
    {SDL_SCANCODE_KP_0, {scan_code::insert}},
    {SDL_SCANCODE_KP_PERIOD, {scan_code::delete_key}},
    {SDL_SCANCODE_NONUSBACKSLASH, {scan_code::key_102}},
    {SDL_SCANCODE_APPLICATION, {scan_code::application, extended}},
    {SDL_SCANCODE_LCTRL, {scan_code::control}},
    {SDL_SCANCODE_LSHIFT, {scan_code::left_shift}},
    {SDL_SCANCODE_LALT, {scan_code::alt}},
    {SDL_SCANCODE_LGUI, {scan_code::left_gui, extended}},
    {SDL_SCANCODE_RCTRL, {scan_code::control, extended}},
    {SDL_SCANCODE_RSHIFT, {scan_code::right_shift}},
    {SDL_SCANCODE_RALT, {scan_code::alt, extended}},
    {SDL_SCANCODE_RGUI, {scan_code::right_gui, extended}},
}};

}  // namespace

std::optional<pc::Key> pc_key(SDL_Scancode scancode) {
  const auto* found =
      std::find_if(position_keys.begin(), position_keys.end(),
                   [scancode](const PositionKey& row) { return row.position == scancode; });
  if (found == position_keys.end()) return std::nullopt;
  return found->key;
}

}  // namespace doslayer::frontends::window
