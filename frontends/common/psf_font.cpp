#include "frontends/common/psf_font.hpp"

#include <zlib.h>

#include <stdexcept>

#include "pc/core/code_page_437.hpp"
#include "pc/core/little_endian.hpp"

namespace doslayer::frontends {
namespace {

// PSF1 header: magic 36h 04h, mode byte, character height.
constexpr std::uint8_t psf1_magic_0 = 0x36;
constexpr std::uint8_t psf1_magic_1 = 0x04;
constexpr std::uint8_t psf1_mode_512 = 0x01;
constexpr std::uint8_t psf1_mode_has_table = 0x02;
constexpr std::uint8_t psf1_mode_sequences = 0x04;
constexpr std::size_t psf1_header_bytes = 4;
constexpr std::uint16_t psf1_separator = 0xFFFF;
constexpr std::uint16_t psf1_sequence_start = 0xFFFE;

std::vector<std::uint8_t> read_gzip_file(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open the font " + path);
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[8192];
  for (;;) {
    const int read = gzread(file, buffer, sizeof buffer);
    if (read < 0) {
      gzclose(file);
      throw std::runtime_error("cannot read the font " + path);
    }
    if (read == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + read);
    if (bytes.size() > (1U << 22)) {
      gzclose(file);
      throw std::runtime_error(path + " is too large for a console font");
    }
  }
  gzclose(file);
  return bytes;
}

}  // namespace

PsfFont PsfFont::load(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_gzip_file(path);
  if (bytes.size() < psf1_header_bytes || bytes[0] != psf1_magic_0 || bytes[1] != psf1_magic_1) {
    throw std::runtime_error(path + " is not a PSF1 console font");
  }
  PsfFont font;
  const std::uint8_t mode = bytes[2];
  font.height_ = bytes[3];
  font.glyph_count_ = (mode & psf1_mode_512) != 0 ? 512 : 256;
  const std::size_t glyph_bytes = font.glyph_count_ * static_cast<std::size_t>(font.height_);
  if (font.height_ == 0 || bytes.size() < psf1_header_bytes + glyph_bytes) {
    throw std::runtime_error(path + " is a truncated PSF1 font");
  }
  font.glyphs_.assign(bytes.begin() + psf1_header_bytes,
                      bytes.begin() + static_cast<std::ptrdiff_t>(psf1_header_bytes + glyph_bytes));
  if ((mode & (psf1_mode_has_table | psf1_mode_sequences)) != 0) {
    std::size_t position = psf1_header_bytes + glyph_bytes;
    std::size_t glyph = 0;
    bool in_sequence = false;
    while (glyph < font.glyph_count_ && position + 2 <= bytes.size()) {
      const std::uint16_t code = pc::load_le16(&bytes[position]);
      position += 2;
      if (code == psf1_separator) {
        ++glyph;
        in_sequence = false;
      } else if (code == psf1_sequence_start) {
        in_sequence = true;  // combining sequences are not single code points
      } else if (!in_sequence) {
        font.unicode_.emplace(static_cast<char32_t>(code), glyph);
      }
    }
  }
  return font;
}

std::span<const std::uint8_t> PsfFont::glyph(std::size_t index) const {
  if (index >= glyph_count_) throw std::out_of_range("no such glyph in the font");
  return std::span<const std::uint8_t>(glyphs_).subspan(index * static_cast<std::size_t>(height_),
                                                        static_cast<std::size_t>(height_));
}

std::optional<std::size_t> PsfFont::glyph_for(char32_t code_point) const {
  const auto found = unicode_.find(code_point);
  if (found == unicode_.end()) return std::nullopt;
  return found->second;
}

ScreenFont load_screen_font(int character_height, const std::string& folder) {
  ScreenFont screen_font;
  screen_font.height = character_height;
  screen_font.rows.assign(256 * static_cast<std::size_t>(character_height), 0);
  const auto put = [&](std::uint8_t byte, std::span<const std::uint8_t> rows) {
    std::copy(rows.begin(), rows.end(),
              screen_font.rows.begin() + static_cast<std::ptrdiff_t>(byte) * character_height);
  };
  const auto check_height = [&](const PsfFont& font, const std::string& path) {
    if (font.height() != character_height) {
      throw std::runtime_error(path + " does not have " + std::to_string(character_height) +
                               " scan lines");
    }
  };
  if (character_height == 16) {
    const std::string path = folder + "/default8x16.psf.gz";
    const PsfFont font = PsfFont::load(path);
    check_height(font, path);
    for (int byte = 1; byte < 256; ++byte) {
      const char32_t code_point = pc::code_page_437_code_point(static_cast<std::uint8_t>(byte));
      put(static_cast<std::uint8_t>(byte),
          font.glyph(font.glyph_for(code_point).value_or(static_cast<std::size_t>(byte))));
    }
    return screen_font;
  }
  if (character_height != 14 && character_height != 8) {
    throw std::runtime_error("no console font has " + std::to_string(character_height) +
                             " scan lines");
  }
  const std::string suffix = character_height == 14 ? "8x14" : "8x8";
  const std::string base_path = folder + "/cp865-" + suffix + ".psf.gz";
  const std::string patch_path =
      folder + (character_height == 14 ? "/lat1-14.psf.gz" : "/lat1-08.psf.gz");
  const PsfFont base = PsfFont::load(base_path);
  const PsfFont patch = PsfFont::load(patch_path);
  check_height(base, base_path);
  check_height(patch, patch_path);
  for (int byte = 1; byte < 256; ++byte)
    put(static_cast<std::uint8_t>(byte), base.glyph(static_cast<std::size_t>(byte)));
  for (const std::uint8_t byte : {std::uint8_t{0x9B}, std::uint8_t{0x9D}, std::uint8_t{0xAF}}) {
    const std::optional<std::size_t> glyph = patch.glyph_for(pc::code_page_437_code_point(byte));
    if (!glyph) throw std::runtime_error(patch_path + " lacks a glyph of code page 437");
    put(byte, patch.glyph(*glyph));
  }
  return screen_font;
}

}  // namespace doslayer::frontends
