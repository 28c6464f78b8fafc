// Screens as pictures: a text plane (each cell's glyph) and an attribute plane (each cell's
// attribute as a letter of a legend), so that tests compare what a person would see.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/machine/machine.hpp"

namespace doslayer::testing {

// A legend names attributes with single characters, for example {{'.', 0x07}, {'#', 0x1F}}.
// An attribute missing from the legend shows as '?'.
using Legend = std::vector<std::pair<char, std::uint8_t>>;

struct Rectangle {
  int top = 0;
  int left = 0;
  int bottom = 24;
  int right = 79;
};

// The glyphs of the cells in `area` of display page 0 of the current text mode, one line per
// row joined with '\n', each byte shown as its code page 437 glyph in UTF-8.
std::string text_plane(pc::Machine& machine, Rectangle area);
// The attributes of the same cells as legend letters.
std::string attribute_plane(pc::Machine& machine, Rectangle area, const Legend& legend);
// The raw bytes of the text plane (no glyph mapping), one string per row.
std::vector<std::string> character_rows(pc::Machine& machine, Rectangle area);

// Writes a picture into display page 0: `text` rows of glyphs (UTF-8, code page 437) and
// `attributes` rows of legend letters, starting at (top, left). Rows are separated by '\n'; a
// leading newline is ignored so raw string literals read well.
void paint(pc::Machine& machine, int top, int left, std::string_view text,
           std::string_view attributes, const Legend& legend);

// Removes one leading '\n' so that pictures can start on the line after R"(.
std::string picture(std::string_view raw);

}  // namespace doslayer::testing
