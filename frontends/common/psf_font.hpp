// Console fonts in the PSF1 format (as Debian's console-data package ships them, gzip
// compressed), read at run time, and the code page 437 screen font built from them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace doslayer::frontends {

// One PSF1 font: 256 or 512 glyphs, 8 dots wide, each row one byte with bit 7 leftmost, and
// the Unicode table when the font has one.
class PsfFont {
 public:
  // Reads a PSF1 font (gzip-compressed or plain). Throws std::runtime_error when the file is
  // missing, truncated or not a PSF1 font.
  static PsfFont load(const std::string& path);

  int height() const { return height_; }
  std::size_t glyph_count() const { return glyph_count_; }
  std::span<const std::uint8_t> glyph(std::size_t index) const;
  // The glyph the Unicode table lists for a code point, if any.
  std::optional<std::size_t> glyph_for(char32_t code_point) const;

 private:
  int height_ = 0;
  std::size_t glyph_count_ = 0;
  std::vector<std::uint8_t> glyphs_;
  std::unordered_map<char32_t, std::size_t> unicode_;
};

// The glyphs a PC shows for the 256 bytes, at one character height.
struct ScreenFont {
  int height = 16;
  std::vector<std::uint8_t> rows;  // 256 glyphs of `height` rows
  std::span<const std::uint8_t> glyph(std::uint8_t byte) const {
    return std::span<const std::uint8_t>(rows).subspan(static_cast<std::size_t>(byte) * height,
                                                       static_cast<std::size_t>(height));
  }
};

// Where the console fonts are installed (the console-data package); the build may set another
// folder (DOSLAYER_CONSOLE_FONT_DIR).
#ifndef DOSLAYER_CONSOLE_FONT_DIR
#define DOSLAYER_CONSOLE_FONT_DIR "/usr/share/consolefonts"
#endif
inline constexpr const char* console_font_folder = DOSLAYER_CONSOLE_FONT_DIR;

// The code page 437 font for 16, 14 or 8 scan lines from the console fonts in `folder`:
// default8x16 (code page 437 with a Unicode table) for 16; for 14 and 8, cp865-8x14 and
// cp865-8x8 (code page 865, in byte order), whose three glyphs that differ from code page 437
// (9Bh, 9Dh, AFh) come from lat1-14 and lat1-08 through their Unicode tables. Byte 00h is
// blank, as on a VGA. Throws std::runtime_error when a font is missing.
ScreenFont load_screen_font(int character_height, const std::string& folder = console_font_folder);

}  // namespace doslayer::frontends
