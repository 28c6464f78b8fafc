// The video BIOS of the emulated adapter: INT 10h, the equipment word (INT 11h), the memory size
// (INT 12h) and the video part of the BIOS data area, as the BIOS of each adapter profile
// answers them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "pc/core/adapter.hpp"
#include "pc/core/registers.hpp"

namespace doslayer::pc {

class Board;

class VideoBios {
 public:
  VideoBios(Board& machine, AdapterProfile adapter);

  // Sets up the BIOS data area as the power-on self test leaves it and sets the given text mode
  // with the given rows. Throws std::invalid_argument when the adapter offers neither.
  void power_on(std::uint8_t mode, std::uint8_t rows);

  void int10(Registers& registers);  // video services
  void int11(Registers& registers);  // equipment word
  void int12(Registers& registers);  // conventional memory size in KiB

  // Attribute bit 7: blink (true after every mode set) or bright background (INT 10h AX=1003h).
  bool blink_enabled() const { return blink_enabled_; }
  std::uint8_t mode() const;
  std::uint16_t columns() const;
  std::uint8_t rows() const { return rows_; }
  std::uint8_t character_height() const { return character_height_; }
  // The text memory the display shows now: segment of video memory plus the page start.
  std::uint16_t display_segment() const;
  std::uint16_t display_offset() const;
  bool in_text_mode() const;

  // Called after every mode set (the mouse driver hides its cursor and recomputes its range).
  void add_mode_set_listener(std::function<void()> listener);

  // Sets a text mode the way INT 10h AH=00h does; false when the adapter does not offer it.
  bool set_mode(std::uint8_t mode_byte);
  // Loads a ROM font by INT 10h AH=11h subfunction; false when the adapter does not offer it.
  bool load_font(std::uint8_t subfunction);
  // Sets a text mode (bit 7: keep the memory, as for AH=00h) with the font that gives `rows`
  // rows, as a program does it: on a VGA first the scan lines (INT 10h AH=12h BL=30h: 350 for
  // 43 rows, 400 otherwise), then the mode, then the ROM font (8x14 for 28 rows, 8x8 for 43 and
  // 50). False, and nothing changed, when the adapter offers the mode or the rows not.
  bool set_text_mode(std::uint8_t mode_byte, std::uint8_t rows);

  // Puts the glyphs of a font (256 glyphs of `character_height` bytes, bit 7 leftmost) into the
  // video ROM's table for that height (8, 14 or 16), as the adapter's ROM holds its fonts. The
  // machine has no font data of its own: whoever has one (the command line loads the console
  // fonts the front-ends draw with) installs it. False, and nothing changed, without a video
  // ROM, for another height, or for a size other than 256 glyphs.
  bool install_rom_font(int character_height, std::span<const std::uint8_t> glyphs);

  // Display pages of the current mode: as many pages of the BIOS page size (0040:004C) as the
  // adapter's text memory holds, at most eight.
  std::uint8_t page_count() const;
  std::uint8_t active_page() const;
  // Cursor position of a page as the BIOS keeps it at 0040:0050 (row, column).
  std::uint8_t cursor_row(std::uint8_t page) const;
  std::uint8_t cursor_column(std::uint8_t page) const;

 private:
  std::uint8_t display_combination_code() const;
  std::uint16_t scan_lines() const;
  void write_bda_byte(std::uint16_t offset, std::uint8_t value);
  void write_bda_word(std::uint16_t offset, std::uint16_t value);
  std::uint8_t read_bda_byte(std::uint16_t offset) const;
  std::uint16_t read_bda_word(std::uint16_t offset) const;
  bool has_ega_bios() const;
  bool has_vga_bios() const;
  // EGA, VGA and MCGA: a video BIOS ROM of their own and the data area at 0040:0084-0089.
  bool has_video_rom() const;
  void install_video_rom();
  // 0040:0087-0089 after a mode set, as the BIOS keeps them.
  void record_mode_set(bool kept_memory);
  // AX=1130h: CX = character height, DL = rows - 1, ES:BP = the font BH selects.
  void font_information(Registers& registers);
  // AH=1Bh: the 64-byte state buffer at ES:DI.
  void state_information(Registers& registers);

  // INT 10h functions that work on pages, the cursor and the cells of a page.
  void set_cursor_position(std::uint8_t page, std::uint8_t row, std::uint8_t column);
  void select_page(std::uint8_t page);
  // Scrolls the window top..bottom, left..right (inclusive, clipped to the screen) of `page`
  // by `lines` lines up (AH=06h) or down (AH=07h), blanking with `attribute`; 0 lines or more
  // lines than the window has blank the whole window.
  void scroll(std::uint8_t page, bool up, std::uint8_t lines, std::uint8_t attribute,
              std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right);
  // Writes `count` cells from the cursor of `page` on, row after row, stopping at the end of the
  // page; the attribute only when `attribute` is given. The cursor does not move.
  void write_cells(std::uint8_t page, std::uint8_t character, std::optional<std::uint8_t> attribute,
                   std::uint16_t count);
  void teletype(std::uint8_t page, std::uint8_t character);
  void sound_bell();
  std::uint16_t cell_offset(std::uint8_t page, std::uint16_t row, std::uint16_t column) const;

  Board& machine_;
  AdapterProfile adapter_;
  bool blink_enabled_ = true;
  std::uint8_t rows_ = 25;
  std::uint8_t character_height_ = 16;
  std::uint16_t vga_scan_lines_ = 400;  // chosen by AH=12h BL=30h, used at the next mode set
  std::vector<std::function<void()>> mode_set_listeners_;
};

}  // namespace doslayer::pc
