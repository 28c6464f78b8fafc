// The video BIOS ROM's fonts, built from the console fonts when the program is built
// (embed_rom_fonts.cpp): the glyphs of 256 characters at each height the build host had fonts
// for.
#pragma once

#include <cstddef>
#include <span>

namespace doslayer::app {

struct RomFont {
  int height;                 // scan lines: 8, 14 or 16
  const unsigned char* rows;  // 256 glyphs of `height` rows
  std::size_t size_bytes;
};

std::span<const RomFont> rom_fonts();

}  // namespace doslayer::app
