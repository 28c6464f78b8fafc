#include "pc/bios/video_bios.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "pc/bios/video_rom.hpp"
#include "pc/core/bios_data_area.hpp"
#include "pc/core/board.hpp"
#include "pc/core/little_endian.hpp"

namespace doslayer::pc {

static_assert(video_rom::segment == option_rom_segment,
              "the video ROM is the option ROM at C000:0000");

namespace bda = bios_data_area;

namespace {

constexpr std::uint32_t colour_window = 0xB8000;
constexpr std::uint32_t mono_window = 0xB0000;
constexpr std::uint16_t blank_cell = 0x0720;  // a space in light grey on black

// Graphics modes each adapter's BIOS accepts. Setting one only records the mode byte: the
// emulation has no graphics planes, and text memory is left alone.
bool offers_graphics_mode(AdapterProfile profile, std::uint8_t mode) {
  switch (profile) {
    case AdapterProfile::mda:
      return false;
    case AdapterProfile::cga:
      return mode >= 4 && mode <= 6;
    case AdapterProfile::ega:
      return (mode >= 4 && mode <= 6) || (mode >= 0x0D && mode <= 0x10);
    case AdapterProfile::vga:
    case AdapterProfile::vga_mono:
      return (mode >= 4 && mode <= 6) || (mode >= 0x0D && mode <= 0x13);
    case AdapterProfile::mcga:
      return (mode >= 4 && mode <= 6) || mode == 0x11 || mode == 0x13;
  }
  return false;
}

// The CRTC mode control register value the BIOS stores at 0040:0065 for each text mode.
std::uint8_t mode_control_value(std::uint8_t mode) {
  switch (mode) {
    case 0:
      return 0x2C;
    case 1:
      return 0x28;
    case 2:
      return 0x2D;
    default:
      return 0x29;
  }
}

std::uint16_t round_up_256(std::uint32_t bytes) {
  return static_cast<std::uint16_t>((bytes + 255) & ~0xFFu);
}

}  // namespace

VideoBios::VideoBios(Board& machine, AdapterProfile adapter)
    : machine_(machine), adapter_(adapter) {}

bool VideoBios::has_ega_bios() const {
  return adapter_ == AdapterProfile::ega || has_vga_bios();
}

bool VideoBios::has_vga_bios() const {
  return adapter_ == AdapterProfile::vga || adapter_ == AdapterProfile::vga_mono;
}

bool VideoBios::has_video_rom() const {
  return has_ega_bios() || adapter_ == AdapterProfile::mcga;
}

void VideoBios::install_video_rom() {
  if (!has_video_rom()) return;
  std::vector<std::uint8_t>& rom = machine_.option_rom();
  rom.assign(video_rom::size_bytes, 0);
  rom[video_rom::signature] = 0x55;
  rom[video_rom::signature + 1] = 0xAA;
  rom[video_rom::size_blocks] = static_cast<std::uint8_t>(video_rom::size_bytes / 512);
  // The font tables stay blank until a font is installed (install_rom_font).

  // The static functionality table: the modes, scan lines and character blocks the adapter
  // has, and the functions its BIOS offers (bits as the table defines them: 0 all modes on all
  // displays, 1 grey summing, 2 font loading, 3 default palette loading, 4 cursor emulation,
  // 5 64-colour palette, 6 colour palette, 7 colour register paging, 8 light pen, 9 state save,
  // 10 blink control, 11 display combination code).
  struct Functionality {
    std::uint8_t modes[3];
    std::uint8_t scan_lines;
    std::uint8_t font_blocks;
    std::uint8_t active_blocks;
    std::uint16_t miscellaneous;
  };
  const Functionality table = has_vga_bios() ? Functionality{{0xFF, 0xE0, 0x0F}, 0x07, 8, 2, 0x0EFF}
                              : adapter_ == AdapterProfile::mcga
                                  ? Functionality{{0x7F, 0x00, 0x0A}, 0x04, 4, 1, 0x0C4E}
                                  : Functionality{{0xFF, 0xE0, 0x01}, 0x06, 4, 2, 0x0524};
  namespace at = video_rom::functionality;
  const std::uint16_t base = video_rom::static_functionality;
  for (std::uint16_t index = 0; index < 3; ++index)
    rom[base + at::modes + index] = table.modes[index];
  rom[base + at::scan_lines] = table.scan_lines;
  rom[base + at::font_blocks] = table.font_blocks;
  rom[base + at::active_blocks] = table.active_blocks;
  rom[base + at::miscellaneous] = low_byte(table.miscellaneous);
  rom[base + at::miscellaneous + 1] = high_byte(table.miscellaneous);

  // INT 1Fh points at the upper half of the 8x8 font, INT 43h at the font of the text height.
  const std::uint16_t text_font = has_vga_bios() || adapter_ == AdapterProfile::mcga
                                      ? video_rom::font_8x16
                                      : video_rom::font_8x14;
  machine_.write_word(0, 0x1F * 4, video_rom::font_8x8_upper);
  machine_.write_word(0, 0x1F * 4 + 2, video_rom::segment);
  machine_.write_word(0, 0x43 * 4, text_font);
  machine_.write_word(0, 0x43 * 4 + 2, video_rom::segment);
}

bool VideoBios::install_rom_font(int character_height, std::span<const std::uint8_t> glyphs) {
  std::vector<std::uint8_t>& rom = machine_.option_rom();
  if (rom.empty() || glyphs.size() != 256u * static_cast<std::size_t>(character_height)) {
    return false;
  }
  std::uint16_t table = 0;
  switch (character_height) {
    case 8:
      table = video_rom::font_8x8;
      break;
    case 14:
      table = video_rom::font_8x14;
      break;
    case 16:
      table = video_rom::font_8x16;
      break;
    default:
      return false;
  }
  std::copy(glyphs.begin(), glyphs.end(), rom.begin() + table);
  return true;
}

void VideoBios::record_mode_set(bool kept_memory) {
  if (!has_video_rom()) return;
  const bool mono_monitor = adapter_ == AdapterProfile::vga_mono;
  // 87h: bit 7 the no-clear bit of this mode set, bits 6-5 256 KiB of video memory, bit 1 a
  // monochrome monitor. 88h: the feature and configuration switches (enhanced colour display
  // 9, monochrome display Bh).
  write_bda_byte(bda::video_ega_info, static_cast<std::uint8_t>((kept_memory ? 0x80 : 0x00) | 0x60 |
                                                                (mono_monitor ? 0x02 : 0)));
  write_bda_byte(bda::video_ega_switches, mono_monitor ? 0x0B : 0x09);
  if (adapter_ == AdapterProfile::ega) return;  // 89h is the VGA's
  // 89h: bit 0 VGA active, bit 1 grey summing (a monochrome monitor), bit 6 display
  // switching enabled, bits 7 and 4 the scan lines of text modes (00 350, 01 400, 10 200).
  const std::uint16_t lines = scan_lines();
  const std::uint8_t line_bits = lines == 400 ? 0x10 : lines == 200 ? 0x80 : 0x00;
  write_bda_byte(bda::video_vga_flags,
                 static_cast<std::uint8_t>(0x41 | line_bits | (mono_monitor ? 0x02 : 0x00)));
}

void VideoBios::font_information(Registers& registers) {
  registers.cx = read_bda_word(bda::video_char_height);
  registers.set_dl(read_bda_byte(bda::video_rows_minus_one));
  const auto vector = [&](std::uint8_t number) {
    registers.bp = machine_.read_word(0, static_cast<std::uint16_t>(number * 4));
    registers.es = machine_.read_word(0, static_cast<std::uint16_t>(number * 4 + 2));
  };
  const auto rom = [&](std::uint16_t offset) {
    registers.es = video_rom::segment;
    registers.bp = offset;
  };
  const bool has_16_line_font = has_vga_bios() || adapter_ == AdapterProfile::mcga;
  switch (registers.bh()) {
    case 0x00:
      return vector(0x1F);
    case 0x01:
      return vector(0x43);
    case 0x02:
      return rom(video_rom::font_8x14);
    case 0x03:
      return rom(video_rom::font_8x8);
    case 0x04:
      return rom(video_rom::font_8x8_upper);
    case 0x05:
      return rom(video_rom::font_9x14_alternates);
    case 0x06:
      if (has_16_line_font) rom(video_rom::font_8x16);
      return;
    case 0x07:
      if (has_16_line_font) rom(video_rom::font_9x16_alternates);
      return;
    default:
      return;  // no such font: ES:BP as they were
  }
}

void VideoBios::state_information(Registers& registers) {
  namespace at = video_rom::state;
  std::array<std::uint8_t, at::bytes> buffer{};
  const auto put_word = [&buffer](std::uint16_t offset, std::uint16_t value) {
    buffer[offset] = low_byte(value);
    buffer[offset + 1] = high_byte(value);
  };
  put_word(at::functionality_pointer, video_rom::static_functionality);
  put_word(at::functionality_pointer + 2, video_rom::segment);
  const std::uint8_t current = mode();
  buffer[at::mode] = current;
  put_word(at::columns, columns());
  put_word(at::regen_bytes, read_bda_word(bda::video_page_size));
  put_word(at::regen_start, read_bda_word(bda::video_page_start));
  for (std::uint16_t page = 0; page < 8; ++page) {
    put_word(static_cast<std::uint16_t>(at::cursor_positions + page * 2),
             read_bda_word(static_cast<std::uint16_t>(bda::cursor_positions + page * 2)));
  }
  put_word(at::cursor_shape, read_bda_word(bda::cursor_shape));
  buffer[at::active_page] = read_bda_byte(bda::video_active_page);
  put_word(at::crtc_port, read_bda_word(bda::crtc_base_port));
  buffer[at::mode_control] = read_bda_byte(bda::crtc_mode_control);
  buffer[at::palette] = read_bda_byte(bda::crtc_palette);
  buffer[at::rows] = static_cast<std::uint8_t>(read_bda_byte(bda::video_rows_minus_one) + 1);
  put_word(at::character_height, read_bda_word(bda::video_char_height));
  buffer[at::active_display] = display_combination_code();
  buffer[at::inactive_display] = 0x00;
  std::uint16_t colours = 16;
  switch (current) {
    case 0x04:
    case 0x05:
      colours = 4;
      break;
    case 0x06:
    case 0x11:
      colours = 2;
      break;
    case 0x07:
    case 0x0F:
      colours = 0;  // monochrome
      break;
    case 0x13:
      colours = 256;
      break;
    default:
      break;
  }
  if (adapter_ == AdapterProfile::vga_mono) colours = 0;
  put_word(at::colours, colours);
  buffer[at::pages] = in_text_mode() ? page_count() : 1;
  const std::uint16_t lines = current == 0x11 || current == 0x12 ? 480 : scan_lines();
  buffer[at::scan_lines] = lines == 200 ? 0 : lines == 350 ? 1 : lines == 400 ? 2 : 3;
  buffer[at::primary_block] = 0;
  buffer[at::secondary_block] = 0;
  // Bit 5 blink (not bright background), bit 4 cursor emulation, bit 2 a monochrome display,
  // bit 1 grey summing.
  const bool mono_monitor = adapter_ == AdapterProfile::vga_mono;
  buffer[at::flags] = static_cast<std::uint8_t>((blink_enabled_ ? 0x20 : 0x00) | 0x10 |
                                                (mono_monitor ? 0x06 : 0x00));
  buffer[at::memory] = adapter_ == AdapterProfile::mcga ? 0x00 : 0x03;  // 64 or 256 KiB
  buffer[at::save_pointer_flags] = 0x00;
  machine_.write_block(registers.es, registers.di, buffer);
  registers.set_al(0x1B);
}

std::uint8_t VideoBios::read_bda_byte(std::uint16_t offset) const {
  return machine_.read_byte(bda::segment, offset);
}
std::uint16_t VideoBios::read_bda_word(std::uint16_t offset) const {
  return machine_.read_word(bda::segment, offset);
}
void VideoBios::write_bda_byte(std::uint16_t offset, std::uint8_t value) {
  machine_.write_byte(bda::segment, offset, value);
}
void VideoBios::write_bda_word(std::uint16_t offset, std::uint16_t value) {
  machine_.write_word(bda::segment, offset, value);
}

std::uint8_t VideoBios::mode() const {
  return read_bda_byte(bda::video_mode);
}
std::uint16_t VideoBios::columns() const {
  return read_bda_word(bda::video_columns);
}
bool VideoBios::in_text_mode() const {
  const std::uint8_t current = mode();
  return current <= 3 || current == 7;
}
std::uint16_t VideoBios::display_segment() const {
  return mode() == 7 ? 0xB000 : 0xB800;
}
std::uint16_t VideoBios::display_offset() const {
  return read_bda_word(bda::video_page_start);
}

void VideoBios::add_mode_set_listener(std::function<void()> listener) {
  mode_set_listeners_.push_back(std::move(listener));
}

std::uint8_t VideoBios::display_combination_code() const {
  switch (adapter_) {
    case AdapterProfile::vga:
      return 0x08;
    case AdapterProfile::vga_mono:
      return 0x07;
    case AdapterProfile::mcga:
      return 0x0C;
    default:
      return 0x00;
  }
}

std::uint16_t VideoBios::scan_lines() const {
  switch (adapter_) {
    case AdapterProfile::ega:
      return 350;
    case AdapterProfile::vga:
    case AdapterProfile::vga_mono:
      return vga_scan_lines_;
    case AdapterProfile::mcga:
      return 400;
    default:
      return 200;
  }
}

void VideoBios::power_on(std::uint8_t mode_byte, std::uint8_t rows) {
  if (!adapter_offers_text_mode(adapter_, mode_byte)) {
    throw std::invalid_argument("the " + std::string(adapter_name(adapter_)) +
                                " adapter has no text mode " + std::to_string(mode_byte));
  }
  bool rows_offered = false;
  for (const std::uint8_t choice : adapter_row_choices(adapter_)) rows_offered |= choice == rows;
  if (!rows_offered) {
    throw std::invalid_argument("the " + std::string(adapter_name(adapter_)) +
                                " adapter offers no " + std::to_string(rows) + "-row text mode");
  }
  // Equipment word: one diskette drive, one serial port, and the initial video mode in bits
  // 5-4 (11b for a monochrome display, 10b for 80-column colour); the printer ports add their
  // count in bits 15-14.
  const bool mono_display = adapter_ == AdapterProfile::mda || adapter_ == AdapterProfile::vga_mono;
  const std::uint16_t video_bits = mono_display ? 0x0030 : 0x0020;
  write_bda_word(bda::equipment_word, static_cast<std::uint16_t>(0x0201 | video_bits));
  write_bda_word(bda::memory_size_kib, 640);
  write_bda_word(bda::keyboard_buffer_head, bda::keyboard_buffer);
  write_bda_word(bda::keyboard_buffer_tail, bda::keyboard_buffer);
  write_bda_word(bda::keyboard_buffer_start, bda::keyboard_buffer);
  write_bda_word(bda::keyboard_buffer_end, bda::keyboard_buffer + 32);

  install_video_rom();
  set_text_mode(mode_byte, rows);
}

bool VideoBios::set_text_mode(std::uint8_t mode_byte, std::uint8_t rows) {
  bool rows_offered = false;
  for (const std::uint8_t choice : adapter_row_choices(adapter_)) rows_offered |= choice == rows;
  if (!rows_offered || !adapter_offers_text_mode(adapter_, mode_byte & 0x7F)) return false;
  // VGA's 43-row mode needs the 350-line setting before the mode set.
  if (has_vga_bios()) vga_scan_lines_ = rows == 43 ? 350 : 400;
  bool done = set_mode(mode_byte);
  if (done && rows == 28) done = load_font(0x11);
  if (done && (rows == 43 || rows == 50)) done = load_font(0x12);
  return done;
}

bool VideoBios::set_mode(std::uint8_t mode_byte) {
  const bool keep_memory = (mode_byte & 0x80) != 0;
  const std::uint8_t new_mode = mode_byte & 0x7F;
  const bool text = adapter_offers_text_mode(adapter_, new_mode);
  if (!text) {
    if (!offers_graphics_mode(adapter_, new_mode)) return false;
    write_bda_byte(bda::video_mode, new_mode);
    record_mode_set(keep_memory);
    for (auto& listener : mode_set_listeners_) listener();
    return true;
  }

  const bool mono = new_mode == 7;
  const std::uint16_t text_columns = new_mode <= 1 ? 40 : 80;
  // The window the adapter decodes: an EGA or VGA moves between B000 and B800 with the mode;
  // the older adapters have one fixed window.
  switch (adapter_) {
    case AdapterProfile::mda:
      machine_.set_video_window(mono_window, 4 * 1024);
      break;
    case AdapterProfile::cga:
      machine_.set_video_window(colour_window, 16 * 1024);
      break;
    case AdapterProfile::mcga:
      machine_.set_video_window(colour_window, 32 * 1024);
      break;
    default:
      machine_.set_video_window(mono ? mono_window : colour_window, 32 * 1024);
      break;
  }

  write_bda_byte(bda::video_mode, new_mode);
  write_bda_word(bda::video_columns, text_columns);
  write_bda_word(bda::video_page_size, text_columns == 40 ? 0x0800 : 0x1000);
  write_bda_word(bda::video_page_start, 0);
  for (std::uint16_t page = 0; page < 8; ++page) {
    write_bda_word(static_cast<std::uint16_t>(bda::cursor_positions + page * 2), 0);
  }
  write_bda_word(bda::cursor_shape, mono ? 0x0B0C : 0x0607);
  write_bda_byte(bda::video_active_page, 0);
  write_bda_word(bda::crtc_base_port, mono ? 0x03B4 : 0x03D4);
  write_bda_byte(bda::crtc_mode_control, mode_control_value(new_mode));
  // The colour select register's copy: 30h for every text mode, mode 7 too (only the
  // 640x200 graphics mode, which does not come here, gets 3Fh).
  write_bda_byte(bda::crtc_palette, 0x30);

  rows_ = 25;
  blink_enabled_ = true;
  if (adapter_ == AdapterProfile::mda || adapter_ == AdapterProfile::cga) {
    // These BIOSes know nothing of 0040:0084 and 0040:0085 and never write them.
    character_height_ = adapter_ == AdapterProfile::mda ? 14 : 8;
  } else {
    character_height_ = static_cast<std::uint8_t>(scan_lines() / 25);
    write_bda_byte(bda::video_rows_minus_one, 24);
    write_bda_word(bda::video_char_height, character_height_);
  }
  if (has_ega_bios()) {
    // Bits 5-4 of the equipment word follow the display the mode uses.
    const std::uint16_t equipment = read_bda_word(bda::equipment_word);
    write_bda_word(bda::equipment_word,
                   static_cast<std::uint16_t>((equipment & ~0x0030) | (mono ? 0x0030 : 0x0020)));
  }

  record_mode_set(keep_memory);
  if (!keep_memory) {
    // One blank cell, then the blanked part copied onto the rest, doubling each time.
    auto memory = machine_.video_memory();
    const std::size_t cells_bytes = memory.size() & ~std::size_t{1};
    if (cells_bytes >= 2) {
      memory[0] = static_cast<std::uint8_t>(blank_cell & 0xFF);
      memory[1] = static_cast<std::uint8_t>(blank_cell >> 8);
    }
    for (std::size_t done = 2; done < cells_bytes;) {
      const std::size_t copied = std::min(done, cells_bytes - done);
      std::memcpy(memory.data() + done, memory.data(), copied);
      done += copied;
    }
  }
  for (auto& listener : mode_set_listeners_) listener();
  return true;
}

bool VideoBios::load_font(std::uint8_t subfunction) {
  if (!has_ega_bios() || !in_text_mode()) return false;
  std::uint8_t height = 0;
  switch (subfunction & 0x0F) {
    case 0x01:
      height = 14;
      break;
    case 0x02:
      height = 8;
      break;
    case 0x04:
      if (!has_vga_bios()) return false;
      height = 16;
      break;
    default:
      return false;
  }
  character_height_ = height;
  rows_ = static_cast<std::uint8_t>(scan_lines() / height);
  write_bda_byte(bda::video_rows_minus_one, static_cast<std::uint8_t>(rows_ - 1));
  write_bda_word(bda::video_char_height, height);
  write_bda_word(bda::video_page_size,
                 round_up_256(static_cast<std::uint32_t>(rows_) * columns() * 2));
  for (auto& listener : mode_set_listeners_) listener();
  return true;
}

std::uint8_t VideoBios::page_count() const {
  const std::uint16_t page_size = read_bda_word(bda::video_page_size);
  if (page_size == 0) return 1;
  const std::size_t pages = machine_.video_memory().size() / page_size;
  return static_cast<std::uint8_t>(pages == 0 ? 1 : (pages > 8 ? 8 : pages));
}

std::uint8_t VideoBios::active_page() const {
  return read_bda_byte(bda::video_active_page);
}

std::uint8_t VideoBios::cursor_row(std::uint8_t page) const {
  return high_byte(read_bda_word(static_cast<std::uint16_t>(bda::cursor_positions + page * 2)));
}

std::uint8_t VideoBios::cursor_column(std::uint8_t page) const {
  return low_byte(read_bda_word(static_cast<std::uint16_t>(bda::cursor_positions + page * 2)));
}

void VideoBios::set_cursor_position(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
  write_bda_word(static_cast<std::uint16_t>(bda::cursor_positions + page * 2),
                 make_word(row, column));
}

std::uint16_t VideoBios::cell_offset(std::uint8_t page, std::uint16_t row,
                                     std::uint16_t column) const {
  const std::uint32_t page_start =
      static_cast<std::uint32_t>(page) * read_bda_word(bda::video_page_size);
  return static_cast<std::uint16_t>(page_start + (row * columns() + column) * 2u);
}

void VideoBios::select_page(std::uint8_t page) {
  if (page >= page_count()) return;  // the adapter has no such page: nothing changes
  write_bda_byte(bda::video_active_page, page);
  write_bda_word(bda::video_page_start,
                 static_cast<std::uint16_t>(page * read_bda_word(bda::video_page_size)));
}

void VideoBios::scroll(std::uint8_t page, bool up, std::uint8_t lines, std::uint8_t attribute,
                       std::uint8_t top, std::uint8_t left, std::uint8_t bottom,
                       std::uint8_t right) {
  const std::uint16_t last_row = static_cast<std::uint16_t>(rows_ - 1);
  const std::uint16_t last_column = static_cast<std::uint16_t>(columns() - 1);
  const std::uint16_t bottom_row = bottom > last_row ? last_row : bottom;
  const std::uint16_t right_column = right > last_column ? last_column : right;
  if (top > bottom_row || left > right_column) return;
  const std::uint16_t height = static_cast<std::uint16_t>(bottom_row - top + 1);
  const std::uint16_t shift = (lines == 0 || lines >= height) ? height : lines;
  const std::uint16_t segment = display_segment();
  for (std::uint16_t step = 0; step < height; ++step) {
    // Scrolling up fills from the top row down; scrolling down from the bottom row up, so that
    // no source row is overwritten before it is copied.
    const std::uint16_t row =
        up ? static_cast<std::uint16_t>(top + step) : static_cast<std::uint16_t>(bottom_row - step);
    const bool copies = step + shift < height;
    const std::uint16_t source_row =
        up ? static_cast<std::uint16_t>(row + shift) : static_cast<std::uint16_t>(row - shift);
    for (std::uint16_t column = left; column <= right_column; ++column) {
      const std::uint16_t target = cell_offset(page, row, column);
      if (copies) {
        machine_.write_word(segment, target,
                            machine_.read_word(segment, cell_offset(page, source_row, column)));
      } else {
        machine_.write_word(segment, target, make_word(attribute, ' '));
      }
    }
  }
}

void VideoBios::write_cells(std::uint8_t page, std::uint8_t character,
                            std::optional<std::uint8_t> attribute, std::uint16_t count) {
  const std::uint32_t page_cells = static_cast<std::uint32_t>(rows_) * columns();
  const std::uint32_t first =
      static_cast<std::uint32_t>(cursor_row(page)) * columns() + cursor_column(page);
  const std::uint16_t segment = display_segment();
  const std::uint16_t start = cell_offset(page, 0, 0);
  for (std::uint32_t cell = first; cell < page_cells && cell < first + count; ++cell) {
    const auto offset = static_cast<std::uint16_t>(start + cell * 2);
    machine_.write_byte(segment, offset, character);
    if (attribute) machine_.write_byte(segment, static_cast<std::uint16_t>(offset + 1), *attribute);
  }
}

void VideoBios::sound_bell() {
  // The BIOS beep: channel 2 at divisor 1331 (896 Hz), the speaker gated on for 31/64 second
  // while the BIOS waits, then port 61h as it was.
  constexpr std::uint16_t divisor = 1331;
  constexpr std::uint64_t duration_nanoseconds = 31'000'000'000ull / 64;
  machine_.out_byte(0x43, 0xB6);
  machine_.out_byte(0x42, low_byte(divisor));
  machine_.out_byte(0x42, high_byte(divisor));
  const std::uint8_t speaker = machine_.in_byte(0x61);
  machine_.out_byte(0x61, static_cast<std::uint8_t>(speaker | 0x03));
  machine_.advance_nanoseconds(duration_nanoseconds);
  machine_.out_byte(0x61, speaker);
}

void VideoBios::teletype(std::uint8_t page, std::uint8_t character) {
  std::uint16_t row = cursor_row(page);
  std::uint16_t column = cursor_column(page);
  switch (character) {
    case 0x07:
      sound_bell();
      return;
    case 0x08:
      if (column > 0) --column;  // back one column, nothing erased, never onto the row above
      break;
    case 0x0D:
      column = 0;
      break;
    case 0x0A:
      ++row;
      break;
    default:
      machine_.write_byte(display_segment(), cell_offset(page, row, column), character);
      if (++column >= columns()) {
        column = 0;
        ++row;
      }
      break;
  }
  if (row >= rows_) {
    // Past the last row: the page moves up one line, and the new bottom line takes the
    // attribute of the cell the cursor is on, as the BIOS reads it before scrolling.
    row = static_cast<std::uint16_t>(rows_ - 1);
    const std::uint8_t attribute = machine_.read_byte(
        display_segment(), static_cast<std::uint16_t>(cell_offset(page, row, column) + 1));
    scroll(page, true, 1, attribute, 0, 0, static_cast<std::uint8_t>(rows_ - 1),
           static_cast<std::uint8_t>(columns() - 1));
  }
  set_cursor_position(page, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column));
}

void VideoBios::int10(Registers& registers) {
  switch (registers.ah()) {
    case 0x00:
      set_mode(registers.al());
      break;
    case 0x01:
      // CH = start line (bit 5 hides the cursor), CL = end line.
      write_bda_word(bda::cursor_shape, registers.cx);
      break;
    case 0x02:
      if (registers.bh() < page_count()) {
        set_cursor_position(registers.bh(), registers.dh(), registers.dl());
      }
      break;
    case 0x03:
      if (registers.bh() < page_count()) {
        registers.set_dh(cursor_row(registers.bh()));
        registers.set_dl(cursor_column(registers.bh()));
        registers.cx = read_bda_word(bda::cursor_shape);
      }
      break;
    case 0x05:
      select_page(registers.al());
      break;
    case 0x06:
    case 0x07:
      if (in_text_mode()) {
        scroll(active_page(), registers.ah() == 0x06, registers.al(), registers.bh(),
               registers.ch(), registers.cl(), registers.dh(), registers.dl());
      }
      break;
    case 0x08:
      if (in_text_mode() && registers.bh() < page_count()) {
        const std::uint16_t offset =
            cell_offset(registers.bh(), cursor_row(registers.bh()), cursor_column(registers.bh()));
        registers.ax = machine_.read_word(display_segment(), offset);  // AL character, AH colour
      }
      break;
    case 0x09:
    case 0x0A:
      if (in_text_mode() && registers.bh() < page_count()) {
        write_cells(
            registers.bh(), registers.al(),
            registers.ah() == 0x09 ? std::optional<std::uint8_t>(registers.bl()) : std::nullopt,
            registers.cx);
      }
      break;
    case 0x0E:
      if (in_text_mode() && registers.bh() < page_count()) teletype(registers.bh(), registers.al());
      break;
    case 0x0F:
      // Bit 7 of AL: the last mode set kept video memory (0040:0087 bit 7, EGA and later).
      registers.set_al(static_cast<std::uint8_t>(
          mode() | (has_video_rom() ? (read_bda_byte(bda::video_ega_info) & 0x80) : 0x00)));
      registers.set_ah(static_cast<std::uint8_t>(columns() & 0xFF));
      registers.set_bh(read_bda_byte(bda::video_active_page));
      break;
    case 0x10:
      if (registers.al() == 0x03 && has_ega_bios()) {
        blink_enabled_ = registers.bl() != 0;
        const std::uint8_t control = read_bda_byte(bda::crtc_mode_control);
        write_bda_byte(
            bda::crtc_mode_control,
            static_cast<std::uint8_t>(blink_enabled_ ? (control | 0x20) : (control & ~0x20)));
      }
      break;
    case 0x11:
      if (registers.al() == 0x30) {
        if (has_video_rom()) font_information(registers);
      } else {
        load_font(registers.al());
      }
      break;
    case 0x12:
      if (!has_ega_bios()) break;  // no EGA BIOS: BL and CX come back as they went in
      if (registers.bl() == 0x10) {
        const bool mono_display = adapter_ == AdapterProfile::vga_mono || mode() == 7;
        registers.set_bh(mono_display ? 1 : 0);
        registers.set_bl(0x03);  // 256 KiB of video memory
        registers.cx = 0x0009;
      } else if (registers.bl() == 0x30 && has_vga_bios()) {
        static constexpr std::uint16_t lines[] = {200, 350, 400};
        if (registers.al() <= 2) {
          vga_scan_lines_ = lines[registers.al()];
          registers.set_al(0x12);
        }
      }
      break;
    case 0x1B:
      if (registers.bx == 0x0000 && (has_vga_bios() || adapter_ == AdapterProfile::mcga)) {
        state_information(registers);
      }
      break;
    case 0x1A:
      if (registers.al() == 0x00 && (has_vga_bios() || adapter_ == AdapterProfile::mcga)) {
        registers.set_al(0x1A);
        registers.set_bl(display_combination_code());
        registers.set_bh(0x00);
      }
      break;
    default:
      break;
  }
}

void VideoBios::int11(Registers& registers) {
  registers.ax = read_bda_word(bda::equipment_word);
}

void VideoBios::int12(Registers& registers) {
  registers.ax = read_bda_word(bda::memory_size_kib);
}

}  // namespace doslayer::pc
