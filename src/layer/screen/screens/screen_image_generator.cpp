// Build tool: turns the readable stored screens of this folder into the C++ source of their
// 4000-byte images. Each screen is a text plane (25 lines of 80 glyphs in UTF-8, each glyph one
// of code page 437) and a colour plane (25 lines of 80 letters of the legend); the legend file
// gives each letter its attribute as two hexadecimal digits. Any malformed input stops the build
// with a message naming the file and line.
//
//   screen_image_generator OUTPUT.cpp LEGEND NAME TEXT COLOURS [NAME TEXT COLOURS]...
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/core/code_page_437.hpp"

namespace {

constexpr int rows = 25;
constexpr int columns = 80;

[[noreturn]] void fail(const std::string& file, int line, const std::string& what) {
  throw std::runtime_error(file + ":" + std::to_string(line) + ": " + what);
}

std::vector<std::string> read_lines(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail(file, 0, "cannot be read");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Letter -> attribute, from lines "<letter> <two hex digits> [description]".
std::map<char, std::uint8_t> read_legend(const std::string& file) {
  std::map<char, std::uint8_t> legend;
  int number = 0;
  for (const std::string& line : read_lines(file)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string letter;
    std::string value;
    fields >> letter >> value;
    if (letter.size() != 1 || value.size() != 2) fail(file, number, "expected: letter hex");
    std::size_t used = 0;
    const unsigned long attribute = std::stoul(value, &used, 16);
    if (used != 2) fail(file, number, "bad attribute " + value);
    if (!legend.emplace(letter[0], static_cast<std::uint8_t>(attribute)).second) {
      fail(file, number, "letter given twice");
    }
  }
  return legend;
}

// The code points of one UTF-8 line.
std::vector<char32_t> decode(const std::string& file, int number, const std::string& line) {
  std::vector<char32_t> points;
  for (std::size_t at = 0; at < line.size();) {
    const auto lead = static_cast<unsigned char>(line[at++]);
    int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0) fail(file, number, "not UTF-8");
    char32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
    for (; extra > 0; --extra) {
      if (at >= line.size()) fail(file, number, "cut UTF-8 sequence");
      point = (point << 6) | (static_cast<unsigned char>(line[at++]) & 0x3F);
    }
    points.push_back(point);
  }
  return points;
}

std::array<std::uint8_t, rows * columns * 2> make_image(const std::map<char, std::uint8_t>& legend,
                                                        const std::string& text_file,
                                                        const std::string& colour_file) {
  const std::vector<std::string> text = read_lines(text_file);
  const std::vector<std::string> colours = read_lines(colour_file);
  if (text.size() != rows) fail(text_file, 0, "needs exactly 25 lines");
  if (colours.size() != rows) fail(colour_file, 0, "needs exactly 25 lines");
  std::array<std::uint8_t, rows * columns * 2> image{};
  for (int row = 0; row < rows; ++row) {
    const std::vector<char32_t> glyphs = decode(text_file, row + 1, text[row]);
    if (glyphs.size() != columns) fail(text_file, row + 1, "needs exactly 80 glyphs");
    if (colours[row].size() != columns) fail(colour_file, row + 1, "needs exactly 80 letters");
    for (int column = 0; column < columns; ++column) {
      const int byte = doslayer::pc::code_page_437_from_code_point(glyphs[column]);
      if (byte < 0) fail(text_file, row + 1, "a glyph code page 437 does not have");
      const auto found = legend.find(colours[row][column]);
      if (found == legend.end()) {
        fail(colour_file, row + 1,
             std::string("letter not in the legend: ") + colours[row][column]);
      }
      image[(row * columns + column) * 2] = static_cast<std::uint8_t>(byte);
      image[(row * columns + column) * 2 + 1] = found->second;
    }
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 6 || (argc - 3) % 3 != 0) {
      std::cerr << "usage: screen_image_generator OUTPUT LEGEND NAME TEXT COLOURS...\n";
      return 2;
    }
    const std::map<char, std::uint8_t> legend = read_legend(argv[2]);
    std::ostringstream out;
    out << "// Made at build time by screen_image_generator from src/layer/screen/screens/.\n"
        << "#include \"layer/screen/regions.hpp\"\n\nnamespace doslayer::screen {\n";
    for (int at = 3; at + 2 < argc; at += 3) {
      const auto image = make_image(legend, argv[at + 1], argv[at + 2]);
      out << "\nconst ScreenImage " << argv[at] << "_screen_image{{";
      for (std::size_t index = 0; index < image.size(); ++index) {
        if (index % 16 == 0) out << "\n   ";
        char hex[8];
        std::snprintf(hex, sizeof hex, " 0x%02X,", image[index]);
        out << hex;
      }
      out << "\n}};\n";
    }
    out << "\n}  // namespace doslayer::screen\n";
    std::ofstream file(argv[1], std::ios::binary);
    file << out.str();
    if (!file) throw std::runtime_error(std::string(argv[1]) + ": cannot be written");
  } catch (const std::exception& error) {
    std::cerr << "screen_image_generator: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
