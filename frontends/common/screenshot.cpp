#include "frontends/common/screenshot.hpp"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "pc/bios/video_bios.hpp"
#include "pc/core/code_page_437.hpp"
#include "system/shared_library.hpp"

namespace doslayer::frontends {
namespace {

constexpr std::uint8_t palette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

struct CellColours {
  std::uint8_t foreground;
  std::uint8_t background;
  bool underline;
};

CellColours colour_cell(std::uint8_t attribute, bool blink_enabled) {
  const std::uint8_t background = blink_enabled ? (attribute >> 4) & 0x07 : attribute >> 4;
  return {static_cast<std::uint8_t>(attribute & 0x0F), background, false};
}

CellColours monochrome_cell(std::uint8_t attribute, bool blink_enabled) {
  const bool bright_background = !blink_enabled && (attribute & 0x80) != 0;
  const std::uint8_t background_grey = bright_background ? 15 : 7;
  switch (attribute & 0x77) {
    case 0x00:
      return {static_cast<std::uint8_t>(bright_background ? 8 : 0),
              static_cast<std::uint8_t>(bright_background ? 8 : 0), false};
    case 0x70:
      return {0, background_grey, false};
    default:
      break;
  }
  const std::uint8_t foreground = (attribute & 0x08) != 0 ? 15 : 7;
  return {foreground, static_cast<std::uint8_t>(bright_background ? 8 : 0),
          (attribute & 0x07) == 0x01};
}

std::string lower_extension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

const std::uint8_t (&text_palette())[16][3] {
  return palette;
}

DisplayedScreen capture_screen(pc::Machine& machine) {
  pc::VideoBios& video = machine.video_bios();
  DisplayedScreen screen;
  screen.columns = video.columns();
  screen.rows = video.rows();
  screen.mode = video.mode();
  screen.blink_enabled = video.blink_enabled();
  screen.character_height = video.character_height();
  const pc::AdapterProfile adapter = machine.adapter();
  screen.nine_dot_cells = adapter == pc::AdapterProfile::vga ||
                          adapter == pc::AdapterProfile::vga_mono ||
                          adapter == pc::AdapterProfile::mda;
  screen.cells.resize(static_cast<std::size_t>(screen.columns) * screen.rows * 2);
  // Straight from the video window when the page lies in it (a live front-end captures at
  // every frame); byte by byte through the machine's memory otherwise.
  const std::span<const std::uint8_t> window = std::as_const(machine).video_memory();
  const std::uint32_t start =
      pc::linear_address(video.display_segment(), 0) + video.display_offset();
  const std::uint32_t window_start = machine.video_window_start();
  if (start >= window_start && start - window_start + screen.cells.size() <= window.size() &&
      video.display_offset() + screen.cells.size() <= 0x10000) {
    std::copy_n(window.begin() + (start - window_start), screen.cells.size(), screen.cells.begin());
  } else {
    machine.read_block(video.display_segment(), video.display_offset(), screen.cells);
  }
  return screen;
}

std::string screen_text(const DisplayedScreen& screen) {
  std::string text;
  std::string row(static_cast<std::size_t>(screen.columns), ' ');
  for (int r = 0; r < screen.rows; ++r) {
    for (int c = 0; c < screen.columns; ++c) {
      row[static_cast<std::size_t>(c)] =
          static_cast<char>(screen.cells[(static_cast<std::size_t>(r) * screen.columns + c) * 2]);
    }
    text += pc::code_page_437_to_utf8(row);
    text += '\n';
  }
  return text;
}

IndexedImage render_screen(const DisplayedScreen& screen, const ScreenFont& font,
                           const DisplayPhase& phase) {
  const int cell_width = screen.nine_dot_cells ? 9 : 8;
  const int cell_height = font.height;
  IndexedImage image;
  image.width = screen.columns * cell_width;
  image.height = screen.rows * cell_height;
  image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  const bool monochrome = screen.mode == 7;
  for (int r = 0; r < screen.rows; ++r) {
    for (int c = 0; c < screen.columns; ++c) {
      const std::size_t cell = (static_cast<std::size_t>(r) * screen.columns + c) * 2;
      const std::uint8_t character = screen.cells[cell];
      const std::uint8_t attribute = screen.cells[cell + 1];
      const CellColours colours = monochrome ? monochrome_cell(attribute, screen.blink_enabled)
                                             : colour_cell(attribute, screen.blink_enabled);
      const std::span<const std::uint8_t> glyph = font.glyph(character);
      const bool line_drawing = character >= 0xC0 && character <= 0xDF;
      const bool hidden =
          screen.blink_enabled && (attribute & 0x80) != 0 && !phase.blinking_characters_shown;
      const bool cursor_cell = phase.cursor && phase.cursor->row == r && phase.cursor->column == c;
      for (int y = 0; y < cell_height; ++y) {
        std::uint8_t bits = hidden ? 0 : glyph[static_cast<std::size_t>(y)];
        if (colours.underline && !hidden && y == cell_height - 2) bits = 0xFF;
        const bool cursor_line =
            cursor_cell && y >= phase.cursor->first_line && y <= phase.cursor->last_line;
        std::uint8_t* line =
            &image.pixels[static_cast<std::size_t>(r * cell_height + y) * image.width +
                          static_cast<std::size_t>(c * cell_width)];
        if (cursor_line) {
          // The cursor covers the whole width of the cell in the foreground colour.
          std::fill(line, line + cell_width, colours.foreground);
          continue;
        }
        for (int x = 0; x < 8; ++x) {
          line[x] = (bits & (0x80 >> x)) != 0 ? colours.foreground : colours.background;
        }
        if (cell_width == 9) {
          line[8] = line_drawing && (bits & 0x01) != 0 ? colours.foreground : colours.background;
        }
      }
    }
  }
  return image;
}

namespace {

// libpng, opened when the first picture is written (system/shared_library.hpp): a run that
// writes none never loads it.
struct LoadedPng {
  LoadedPng() : library{"libpng16.so.16"} {
    library.find("png_image_write_to_file", write_to_file);
    library.find("png_image_free", image_free);
  }
  system::SharedLibrary library;
  decltype(&::png_image_write_to_file) write_to_file = nullptr;
  decltype(&::png_image_free) image_free = nullptr;
};

}  // namespace

void write_png(const IndexedImage& image, const std::string& path) {
  static const LoadedPng loaded;
  if (!loaded.library.usable()) {
    throw std::runtime_error("cannot write the screenshot " + path +
                             ": libpng cannot be loaded: " + loaded.library.error());
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB_COLORMAP;
  png.colormap_entries = 16;
  if (loaded.write_to_file(&png, path.c_str(), 0, image.pixels.data(), image.width, palette) == 0) {
    const std::string message = png.message;
    loaded.image_free(&png);
    throw std::runtime_error("cannot write the screenshot " + path + ": " + message);
  }
}

const ScreenFont& screen_font_for(int character_height) {
  // Fonts are read once per character height, for the whole process: programs on other threads
  // take screenshots too, so the cache is looked at and filled under a lock. A font is never
  // changed once read, and a map's entries stay where they are, so what is returned may be read
  // without it.
  static std::mutex fonts_lock;
  static std::map<int, ScreenFont> fonts;
  const std::lock_guard<std::mutex> locked(fonts_lock);
  auto found = fonts.find(character_height);
  if (found == fonts.end()) {
    found = fonts.emplace(character_height, load_screen_font(character_height)).first;
  }
  return found->second;
}

void write_screenshot(pc::Machine& machine, const std::string& path) {
  const std::string extension = lower_extension(path);
  const DisplayedScreen screen = capture_screen(machine);
  if (extension == "txt") {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string text = screen_text(screen);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file.flush()) throw std::runtime_error("cannot write the screenshot " + path);
    return;
  }
  if (extension == "png") {
    write_png(render_screen(screen, screen_font_for(screen.character_height)), path);
    return;
  }
  throw std::runtime_error("a screenshot is a .png or a .txt file, not " + path);
}

}  // namespace doslayer::frontends
