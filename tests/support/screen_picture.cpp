#include "support/screen_picture.hpp"

#include <stdexcept>

#include "pc/bios/video_bios.hpp"
#include "pc/core/bios_data_area.hpp"
#include "pc/core/code_page_437.hpp"

namespace doslayer::testing {

namespace {

namespace bda = pc::bios_data_area;

std::uint16_t cell_offset(pc::Machine& machine, int row, int column) {
  const std::uint16_t columns = machine.read_word(bda::segment, bda::video_columns);
  return static_cast<std::uint16_t>((row * columns + column) * 2);
}

std::vector<std::string> split_rows(std::string_view text) {
  if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  std::vector<std::string> rows;
  std::string row;
  for (const char character : text) {
    if (character == '\n') {
      rows.push_back(row);
      row.clear();
    } else {
      row += character;
    }
  }
  if (!row.empty()) rows.push_back(row);
  return rows;
}

// Decodes one UTF-8 sequence at `position`, advancing it.
char32_t next_code_point(const std::string& text, std::size_t& position) {
  const auto lead = static_cast<unsigned char>(text[position++]);
  if (lead < 0x80) return lead;
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t point = lead & (0x3F >> extra);
  while (extra-- > 0 && position < text.size()) {
    point = (point << 6) | (static_cast<unsigned char>(text[position++]) & 0x3F);
  }
  return point;
}

}  // namespace

std::string picture(std::string_view raw) {
  if (!raw.empty() && raw.front() == '\n') raw.remove_prefix(1);
  return std::string(raw);
}

std::vector<std::string> character_rows(pc::Machine& machine, Rectangle area) {
  const std::uint16_t segment = machine.video_bios().display_segment();
  std::vector<std::string> rows;
  for (int row = area.top; row <= area.bottom; ++row) {
    std::string line;
    for (int column = area.left; column <= area.right; ++column) {
      line += static_cast<char>(machine.read_byte(segment, cell_offset(machine, row, column)));
    }
    rows.push_back(line);
  }
  return rows;
}

std::string text_plane(pc::Machine& machine, Rectangle area) {
  std::string plane;
  for (const std::string& row : character_rows(machine, area)) {
    plane += pc::code_page_437_to_utf8(row);
    plane += '\n';
  }
  return plane;
}

std::string attribute_plane(pc::Machine& machine, Rectangle area, const Legend& legend) {
  const std::uint16_t segment = machine.video_bios().display_segment();
  std::string plane;
  for (int row = area.top; row <= area.bottom; ++row) {
    for (int column = area.left; column <= area.right; ++column) {
      const std::uint8_t attribute = machine.read_byte(
          segment, static_cast<std::uint16_t>(cell_offset(machine, row, column) + 1));
      char letter = '?';
      for (const auto& [name, value] : legend) {
        if (value == attribute) {
          letter = name;
          break;
        }
      }
      plane += letter;
    }
    plane += '\n';
  }
  return plane;
}

void paint(pc::Machine& machine, int top, int left, std::string_view text,
           std::string_view attributes, const Legend& legend) {
  const std::uint16_t segment = machine.video_bios().display_segment();
  const auto text_rows = split_rows(text);
  const auto attribute_rows = split_rows(attributes);
  for (std::size_t row = 0; row < text_rows.size(); ++row) {
    std::size_t position = 0;
    int column = left;
    while (position < text_rows[row].size()) {
      const int byte = pc::code_page_437_from_code_point(next_code_point(text_rows[row], position));
      if (byte < 0) throw std::invalid_argument("paint: a glyph that code page 437 lacks");
      machine.write_byte(segment, cell_offset(machine, top + static_cast<int>(row), column),
                         static_cast<std::uint8_t>(byte));
      ++column;
    }
  }
  for (std::size_t row = 0; row < attribute_rows.size(); ++row) {
    for (std::size_t index = 0; index < attribute_rows[row].size(); ++index) {
      std::uint8_t value = 0;
      bool found = false;
      for (const auto& [name, attribute] : legend) {
        if (name == attribute_rows[row][index]) {
          value = attribute;
          found = true;
          break;
        }
      }
      if (!found) throw std::invalid_argument("paint: a letter missing from the legend");
      machine.write_byte(
          segment,
          static_cast<std::uint16_t>(
              cell_offset(machine, top + static_cast<int>(row), left + static_cast<int>(index)) +
              1),
          value);
    }
  }
}

}  // namespace doslayer::testing
